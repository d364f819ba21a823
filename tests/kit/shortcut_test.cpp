/*
 * Checks how shortcuts are written for the Mac and for other desktops, and which key events an
 * activator accepts. A pair holds one activator for each side, and the flag given to shortcutLabel
 * picks the side, so both spellings are tested on whatever machine runs this. The words for keys
 * come from the translators installed at the moment of the call, so the tests that expect English
 * need none to be installed.
 */
#include "desktop_qn/shortcut_label.h"
#include "desktop_qn/shortcut_pair.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <gtest/gtest.h>

namespace qn {
namespace {

// Lets the tables write activators as bare braces. After the key the flags stand for Control,
// Shift, Alt and Meta in that order, and those left out are false: {Qt::Key_PageUp, true} is
// Ctrl+PgUp.
ShortcutPair pair(ShortcutActivator mac, ShortcutActivator other) {
    return {mac, other};
}

TEST(ShortcutLabel, BothPlatforms) {
    struct Row {
        ShortcutPair pair;
        const char16_t *mac;
        const char16_t *other;
    };
    // Mac labels join glyphs without a separator, the others join words with a plus. The order of
    // modifiers is fixed, as the last row shows with all four set: ⌃⌥⇧⌘ against
    // Ctrl+Alt+Shift+Win. The minus key is written as U+2212, not as the ASCII hyphen.
    const Row rows[] = {
        {primaryPair(Qt::Key_N), u"⌘N", u"Ctrl+N"},
        {primaryPair(Qt::Key_I, true), u"⇧⌘I", u"Ctrl+Shift+I"},
        {optionPair(Qt::Key_3), u"⌥⌘3", u"Ctrl+Shift+3"},
        {pair({Qt::Key_W, false, true, false, true}, {Qt::Key_F4, false, false, true, false}),
         u"⇧⌘W", u"Alt+F4"},
        {pair({Qt::Key_Backspace, false, false, false, true}, {Qt::Key_Delete}), u"⌘⌫", u"Del"},
        {pair({Qt::Key_BracketLeft, false, false, false, true}, {Qt::Key_PageUp, true}), u"⌘[",
         u"Ctrl+PgUp"},
        {primaryPair(Qt::Key_Minus), u"⌘\u2212", u"Ctrl+\u2212"},
        {pair({Qt::Key_F, true, false, false, true}, {Qt::Key_F11}), u"⌃⌘F", u"F11"},
        {pair({Qt::Key_L, true, false, false, true}, {Qt::Key_L, true, true}), u"⌃⌘L",
         u"Ctrl+Shift+L"},
        {primaryPair(Qt::Key_Backslash), u"⌘\\", u"Ctrl+\\"},
        {primaryPair(Qt::Key_Comma), u"⌘,", u"Ctrl+,"},
        {pair({Qt::Key_A, true, true, true, true}, {Qt::Key_A, true, true, true, true}), u"⌃⌥⇧⌘A",
         u"Ctrl+Alt+Shift+Win+A"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(shortcutLabel(r.pair, true), QString::fromUtf16(r.mac));
        EXPECT_EQ(shortcutLabel(r.pair, false), QString::fromUtf16(r.other));
    }
}

TEST(ShortcutLabel, KeyNames) {
    EXPECT_EQ(keyName(Qt::Key_Escape, true), QString::fromUtf16(u"⎋"));
    EXPECT_EQ(keyName(Qt::Key_Escape, false), "Esc");
    EXPECT_EQ(keyName(Qt::Key_Home, true), QString::fromUtf16(u"↖"));
    EXPECT_EQ(keyName(Qt::Key_Enter, false, true), "Enter");
    EXPECT_EQ(keyName(Qt::Key_Minus, false, true), QString::fromUtf16(u"\u2212"));
    EXPECT_EQ(keyName(Qt::Key_QuoteLeft, false), "`");
    EXPECT_EQ(keyName(Qt::Key_1, false), "1");
    EXPECT_EQ(keyName(Qt::Key_F4, false), "F4");
}

// With Qt's translations of a language installed, the labels use the desktop's own
// words for the keys; glyph keys stay as they are.
TEST(ShortcutLabel, KeyWordsAreTheDesktopsOwnInTheInterfaceLanguage) {
    // A language may translate some words and keep others: French has Maj for Shift but leaves
    // Ctrl. In the last column the modifier is a word while the arrow remains a glyph.
    const struct {
        const char *language;
        const char16_t *ctrlShiftI;
        const char16_t *del;
        const char16_t *ctrlPgUp;
        const char16_t *altUp;
    } rows[] = {
        {"de", u"Strg+Umschalt+I", u"Entf", u"Strg+Bild aufwärts", u"Alt+↑"},
        {"fr", u"Ctrl+Maj+I", u"Suppr", u"Ctrl+Page préc", u"Alt+↑"},
        {"es", u"Control+Mayúsculas+I", u"Suprimir", u"Control+Re Pág", u"Alt+↑"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.language);
        QTranslator translator;
        // Needs Qt's own qtbase translations on the machine; where they are absent the test fails
        // here, before anything is installed.
        ASSERT_TRUE(translator.load(QLocale(QString::fromLatin1(row.language)), "qtbase", "_",
                                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        QCoreApplication::installTranslator(&translator);
        EXPECT_EQ(shortcutLabel(primaryPair(Qt::Key_I, true), false),
                  QString::fromUtf16(row.ctrlShiftI));
        // The Mac half is just a filler in these pairs, since the false flag selects the second
        // activator.
        EXPECT_EQ(shortcutLabel(pair({Qt::Key_Backspace}, {Qt::Key_Delete}), false),
                  QString::fromUtf16(row.del));
        EXPECT_EQ(shortcutLabel(pair({Qt::Key_BracketLeft}, {Qt::Key_PageUp, true}), false),
                  QString::fromUtf16(row.ctrlPgUp));
        EXPECT_EQ(shortcutLabel(pair({Qt::Key_Up}, {Qt::Key_Up, false, false, true}), false),
                  QString::fromUtf16(row.altUp));
        // Takes the language out again, so the next one and the English check after the loop start
        // without it.
        QCoreApplication::removeTranslator(&translator);
    }
    // Without a translation English keeps its own short words.
    EXPECT_EQ(shortcutLabel(pair({Qt::Key_Backspace}, {Qt::Key_PageDown, true}), false),
              "Ctrl+PgDn");
}

TEST(ShortcutPair, ActivatorMatchesExactlyItsModifiers) {
    const ShortcutActivator ctrlShiftI{Qt::Key_I, true, true};
    struct Row {
        Qt::KeyboardModifiers mods;
        bool matches;
    };
    const Row rows[] = {
        {Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier, true},
        {Qt::ControlModifier, false},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, false},
        {Qt::NoModifier, false},
    };
    for (const auto &r : rows) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_I, r.mods);
        EXPECT_EQ(ctrlShiftI.matches(&event), r.matches) << int(r.mods);
    }
    // The last argument marks the event as an auto-repeat. A held shortcut therefore goes on
    // matching, and code that wants to act once per press has to check isAutoRepeat() itself.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier,
                     QString(), true);
    EXPECT_TRUE(ctrlShiftI.matches(&repeat));
    // Same key and modifiers, but a release never matches, so pressing and letting go counts once.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(ctrlShiftI.matches(&release));
}

} // namespace
} // namespace qn
