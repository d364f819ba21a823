/*
 * Turns a keyboard shortcut into the text shown to the user, as joined symbols on Apple platforms
 * and as words with plus signs elsewhere. shortcutLabel picks the platform's half of a
 * ShortcutPair and passes it to the matching formatter, which writes the modifiers and then asks
 * keyName for the key. keyName reads a fixed table first and falls back to Qt's own naming.
 */
#include "desktop_qn/shortcut_label.h"

#include "desktop_qn/dt_interactive.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <array>

namespace qn {

namespace {
struct KeyNameRow {
    Qt::Key key;
    bool keypad;
    const char16_t *mac;
    const char16_t *other;
    // The word in Qt's own key-name translations, where the key has one.
    const char *qtWord = nullptr;
};

// The size is written out, so it has to grow with the rows: too many rows fail to compile, while
// too few leave empty rows with null texts. qtWord is the text to look up and may differ from the
// English shown, as with "PgDown" and "PgDn".
constexpr std::array<KeyNameRow, 30> kKeyNames{{
    {Qt::Key_Return, false, u"⏎", u"Enter", "Enter"},
    {Qt::Key_Enter, true, u"⏎", u"Enter", "Enter"},
    {Qt::Key_Escape, false, u"⎋", u"Esc", "Esc"},
    {Qt::Key_Tab, false, u"⇥", u"Tab", "Tab"},
    {Qt::Key_Backspace, false, u"⌫", u"Backspace", "Backspace"},
    {Qt::Key_Delete, false, u"⌦", u"Del", "Del"},
    {Qt::Key_Space, false, u"Space", u"Space", "Space"},
    {Qt::Key_Up, false, u"↑", u"↑"},
    {Qt::Key_Down, false, u"↓", u"↓"},
    {Qt::Key_Left, false, u"←", u"←"},
    {Qt::Key_Right, false, u"→", u"→"},
    {Qt::Key_Home, false, u"↖", u"Home", "Home"},
    {Qt::Key_End, false, u"↘", u"End", "End"},
    {Qt::Key_PageUp, false, u"⇞", u"PgUp", "PgUp"},
    {Qt::Key_PageDown, false, u"⇟", u"PgDn", "PgDown"},
    {Qt::Key_Menu, false, u"Menu", u"Menu", "Menu"},
    {Qt::Key_Plus, false, u"+", u"+"},
    {Qt::Key_Equal, false, u"=", u"="},
    {Qt::Key_Minus, false, u"\u2212", u"\u2212"},
    {Qt::Key_Plus, true, u"+", u"+"},
    {Qt::Key_Minus, true, u"\u2212", u"\u2212"},
    {Qt::Key_Comma, false, u",", u","},
    {Qt::Key_Period, false, u".", u"."},
    {Qt::Key_Slash, false, u"/", u"/"},
    {Qt::Key_Backslash, false, u"\\", u"\\"},
    {Qt::Key_BracketLeft, false, u"[", u"["},
    {Qt::Key_BracketRight, false, u"]", u"]"},
    {Qt::Key_Semicolon, false, u";", u";"},
    {Qt::Key_QuoteDbl, false, u"'", u"'"},
    {Qt::Key_QuoteLeft, false, u"`", u"`"},
}};
// The desktop's word for a key in the interface language, from Qt's own
// translations (installed with the language); English where it has none.
QString desktopWord(const char *qtWord, const char16_t *english) {
    // translate returns its source text when it finds no translation, so an unchanged result means
    // falling back to the table's English: "PgDown" coming back as it was gives "PgDn".
    const QString translated = QCoreApplication::translate("QShortcut", qtWord);
    return translated == QLatin1String(qtWord) ? QString::fromUtf16(english) : translated;
}
} // namespace

// The second pass ignores the keypad flag, so a key listed in only one form is still found:
// Key_Enter without the flag misses in the first pass and gets its keypad row in the second.
QString keyName(Qt::Key key, bool glyphs, bool keypad) {
    // The numpad's own rows first, then the main keys.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto &row : kKeyNames)
            if (row.key == key && (pass == 1 || row.keypad == keypad)) {
                if (glyphs)
                    return QString::fromUtf16(row.mac);
                return row.qtWord ? desktopWord(row.qtWord, row.other)
                                  : QString::fromUtf16(row.other);
            }
    // Keys outside the table, such as letters, digits and function keys, get Qt's portable name,
    // which does not depend on the language: "A" or "F5".
    QString label = QKeySequence(key).toString(QKeySequence::PortableText);
    if (label.size() == 1)
        label = label.toUpper();
    return label;
}

// The modifiers come in the usual macOS order, Control, Option, Shift, Command, with nothing
// between them, so meta with Backspace gives "⌘⌫".
QString macShortcutLabel(const ShortcutActivator &a) {
    QString out;
    if (a.control)
        out += QChar(0x2303);
    if (a.alt)
        out += QChar(0x2325);
    if (a.shift)
        out += QChar(0x21E7);
    if (a.meta)
        out += QChar(0x2318);
    return out + keyName(a.key, true, a.keypad);
}

// Control, Shift and the plus key give "Ctrl+Shift++": the last plus is the key itself. "Win" is
// not looked up for translation.
QString textShortcutLabel(const ShortcutActivator &a) {
    QStringList parts;
    if (a.control)
        parts << desktopWord("Ctrl", u"Ctrl");
    if (a.alt)
        parts << desktopWord("Alt", u"Alt");
    if (a.shift)
        parts << desktopWord("Shift", u"Shift");
    if (a.meta)
        parts << QStringLiteral("Win");
    parts << keyName(a.key, false, a.keypad);
    return parts.join(QLatin1Char('+'));
}

// Takes the platform as an argument, so either form can be produced on any machine; the overload
// below asks for the current one.
QString shortcutLabel(const ShortcutPair &pair, bool isApple) {
    return isApple ? macShortcutLabel(pair.mac) : textShortcutLabel(pair.other);
}

QString shortcutLabel(const ShortcutPair &pair) {
    return shortcutLabel(pair, DtInteractive::isApplePlatform(nullptr));
}

} // namespace qn
