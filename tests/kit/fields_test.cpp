/*
 * Drives text and search fields through their inner editors and checks outline, height, text and
 * callbacks. A test usually puts a field on a page with a chosen palette, shows the page and only
 * then sets focus, because keyboard focus needs an active window. Typed keys go to the editor, and
 * the results are read from the field and from vectors its callbacks fill. Where the outcome may
 * depend on queued events, the test runs the event loop once before reading.
 */
#include "app/theme/palette_builders.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_search_field.h"
#include "desktop_qn/dt_text_field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qn {
namespace {

// A window with a palette and a vertical layout. Widgets added to the layout become children of
// scope and are deleted with it, which is why the tests create them with a bare new.
struct FieldPage {
    explicit FieldPage(const ThemePalette &palette) {
        scope.setThemePalette(palette);
        layout = new QVBoxLayout(&scope);
        scope.resize(320, 240);
    }
    void show() {
        scope.show();
        scope.activateWindow();
        // A failure is recorded here but does not stop the test, so tests that depend on focus
        // assert it themselves or fail on the missing keys.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&scope));
    }
    QnScope scope;
    QVBoxLayout *layout;
};

TEST(TextField, ErrorTurnsTheOutlineToTextAndClearingRestoresIt) {
    FieldPage page(standardLightPalette());
    auto *field = new DtTextField;
    page.layout->addWidget(field);
    // Gives the focus somewhere else to sit. A focused field has an outline of width 2, which
    // would hide the plain width of 1 checked here.
    auto *other = new QLineEdit;
    page.layout->addWidget(other);
    page.show();
    other->setFocus();
    ASSERT_FALSE(field->editor()->hasFocus());
    const ThemePalette &p = standardLightPalette();
    EXPECT_EQ(field->outlineColour(), p.controlBorder());
    EXPECT_EQ(field->outlineWidth(), 1.0);
    const int plainHeight = field->heightForWidth(300);
    field->setErrorText(QStringLiteral("This tag already exists."));
    EXPECT_EQ(field->outlineColour(), p.text);
    EXPECT_EQ(field->outlineWidth(), 1.5);
    // The error line adds at least 20 to the height. With the smallest plain height allowed below,
    // 32, that makes 52 or more.
    EXPECT_GE(field->heightForWidth(300), plainHeight + 4 + 16);
    // The error is removed with nullopt, and both colour and height must return to their earlier
    // values.
    field->setErrorText(std::nullopt);
    EXPECT_EQ(field->outlineColour(), p.controlBorder());
    EXPECT_EQ(field->heightForWidth(300), plainHeight);
    EXPECT_GE(plainHeight, 32);
}

TEST(TextField, FocusedOutlineIsAccentAndTextInHighContrast) {
    for (const ThemePalette *palette : {&standardLightPalette(), &highContrastPalette()}) {
        // Each palette gets its own page, destroyed at the end of the turn, so the second window
        // is activated afresh.
        FieldPage page(*palette);
        auto *field = new DtTextField;
        page.layout->addWidget(field);
        page.show();
        field->editor()->setFocus();
        ASSERT_TRUE(field->editor()->hasFocus());
        EXPECT_EQ(field->outlineWidth(), 2.0);
        // The width is the same for both palettes. Only the colour depends on the high contrast
        // flag.
        EXPECT_EQ(field->outlineColour(), palette->highContrast ? palette->text : palette->accent);
    }
}

TEST(TextField, DisabledOutlineAtHalfAlphaAndKeyboardTypes) {
    FieldPage page(standardLightPalette());
    auto *field = new DtTextField;
    field->setTextEnabled(false);
    page.layout->addWidget(field);
    page.show();
    // Half the alpha is rounded, not cut off: 255 would give 127.5 and so 128.
    EXPECT_EQ(field->outlineColour().alpha(),
              qRound(standardLightPalette().controlBorder().alpha() * 0.5));
    EXPECT_EQ(field->keyboardType(), DtTextField::KeyboardType::text);
    // The line counts alone make the default type multiline, and a type set explicitly then
    // replaces it. No window is needed for this.
    DtTextField multi(nullptr, 3, 1);
    EXPECT_EQ(multi.keyboardType(), DtTextField::KeyboardType::multiline);
    multi.setKeyboardType(DtTextField::KeyboardType::text);
    EXPECT_EQ(multi.keyboardType(), DtTextField::KeyboardType::text);
}

TEST(TextField, ThreeLineFieldGrowsFromOneToThree) {
    FieldPage page(standardLightPalette());
    // The numbers bound the visible lines: the field starts one line high and stops growing at
    // three.
    auto *field = new DtTextField(nullptr, 3, 1);
    page.layout->addWidget(field);
    page.show();
    const int one = field->heightForWidth(300);
    field->setText(QStringLiteral("a\nb"));
    // Lets queued events run, so a layout update posted by the new text is done before the height
    // is read.
    QTest::qWait(0);
    const int two = field->heightForWidth(300);
    field->setText(QStringLiteral("a\nb\nc\nd\ne"));
    QTest::qWait(0);
    const int many = field->heightForWidth(300);
    EXPECT_GT(two, one);
    EXPECT_GT(many, two);
    // Three lines must be as high as the five before them, which places the limit at exactly three
    // and not just somewhere above two.
    field->setText(QStringLiteral("a\nb\nc"));
    QTest::qWait(0);
    EXPECT_EQ(field->heightForWidth(300), many);
    EXPECT_EQ(field->visibleLineCount(), 3);
}

TEST(TextField, ChangesSubmitAndMaxLength) {
    FieldPage page(standardLightPalette());
    auto *field = new DtTextField;
    std::vector<QString> changes, submits;
    field->setOnChanged([&](const QString &t) { changes.push_back(t); });
    field->setOnSubmitted([&](const QString &t) { submits.push_back(t); });
    field->setMaxLength(5);
    page.layout->addWidget(field);
    page.show();
    field->editor()->setFocus();
    // Seven letters against a limit of five: f and g are dropped, and the last reported text is
    // the shortened one.
    QTest::keyClicks(field->editor(), QStringLiteral("abcdefg"));
    EXPECT_EQ(field->text(), "abcde");
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), "abcde");
    // In a field of one line, Return submits the current text.
    QTest::keyClick(field->editor(), Qt::Key_Return);
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(submits[0], "abcde");
    field->setSemanticLabel(QStringLiteral("Name"));
    EXPECT_EQ(field->editor()->accessibleName(), "Name");
}

// Enter keeps its meaning per field: a line break in a field of more lines
// (also past its visible lines, where it scrolls), a submit where the field's
// action says so.
TEST(TextField, EnterBreaksTheLineOrSubmitsByAction) {
    FieldPage page(standardLightPalette());
    auto *notes = new DtTextField(nullptr, 3, 1);
    auto *form = new DtTextField(nullptr, 3, 1);
    // Both fields have the same line counts, so the action is the only setting that can make
    // Return behave differently.
    form->setTextInputAction(DtTextField::TextInputAction::done);
    std::vector<QString> noteSubmits, formSubmits;
    int completes = 0;
    notes->setOnSubmitted([&](const QString &t) { noteSubmits.push_back(t); });
    form->setOnSubmitted([&](const QString &t) { formSubmits.push_back(t); });
    form->setOnEditingComplete([&] { ++completes; });
    page.layout->addWidget(notes);
    page.layout->addWidget(form);
    page.show();

    EXPECT_EQ(notes->textInputAction(), DtTextField::TextInputAction::newline);
    notes->editor()->setFocus();
    for (const char *line : {"one", "two", "three", "four"}) {
        QTest::keyClicks(notes->editor(), QString::fromLatin1(line));
        // No Return follows the last word, so four lines hold three breaks, and the fourth line
        // goes past the three visible ones.
        if (QByteArray(line) != "four")
            QTest::keyClick(notes->editor(), Qt::Key_Return);
    }
    EXPECT_EQ(notes->text(), "one\ntwo\nthree\nfour");
    EXPECT_TRUE(noteSubmits.empty());

    form->editor()->setFocus();
    QTest::keyClicks(form->editor(), QStringLiteral("three"));
    QTest::keyClick(form->editor(), Qt::Key_Return);
    // The final true marks an automatic repeat, as from a held key, which keyClick does not
    // produce. It must neither submit again nor break the line, so the text becomes "threefour"
    // with one submit.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(form->editor(), &repeat);
    QTest::keyClicks(form->editor(), QStringLiteral("four"));
    EXPECT_EQ(form->text(), "threefour");
    ASSERT_EQ(formSubmits.size(), 1u);
    EXPECT_EQ(formSubmits[0], "three");
    EXPECT_GE(completes, 1);
}

TEST(SearchField, ClearButtonAndShortcutHintSwap) {
    FieldPage page(standardLightPalette());
    auto *search = new DtSearchField;
    search->setSearchHint(QStringLiteral("Search"));
    search->setClearTooltip(QStringLiteral("Clear search"));
    search->setShortcutHint(primaryPair(Qt::Key_F));
    std::vector<QString> changes;
    search->setOnChanged([&](const QString &t) { changes.push_back(t); });
    page.layout->addWidget(search);
    page.show();
    EXPECT_EQ(search->editor()->accessibleName(), "Search");
    // The hint and the clear button take turns: the hint is there while the field is empty, the
    // button while it has text. The accessor of the absent one returns null, so both are asked
    // again after each change.
    EXPECT_NE(search->shortcutHintView(), nullptr);
    EXPECT_EQ(search->clearButton(), nullptr);

    search->editor()->setFocus();
    QTest::keyClick(search->editor(), Qt::Key_B);
    QTest::qWait(0);
    EXPECT_EQ(search->shortcutHintView(), nullptr);
    ASSERT_NE(search->clearButton(), nullptr);
    EXPECT_EQ(search->clearButton()->tooltip(), "Clear search");
    EXPECT_EQ(search->clearButton()->sizeHint(), QSize(24, 24));

    QTest::keyClick(search->editor(), Qt::Key_Backspace);
    QTest::qWait(0);
    EXPECT_NE(search->shortcutHintView(), nullptr);
    EXPECT_EQ(search->clearButton(), nullptr);
    // Typing and deleting each report once, and the deletion reports the empty text.
    EXPECT_EQ(changes, (std::vector<QString>{"b", ""}));
}

TEST(SearchField, ClearButtonEmptiesAndReportsOnce) {
    FieldPage page(standardLightPalette());
    auto *search = new DtSearchField;
    std::vector<QString> changes;
    search->setOnChanged([&](const QString &t) { changes.push_back(t); });
    page.layout->addWidget(search);
    page.show();
    // Text set from code is not reported. The list checked at the end holds only the empty text
    // from the clear button.
    search->setText(QStringLiteral("beach"));
    QTest::qWait(0);
    ASSERT_NE(search->clearButton(), nullptr);
    search->clearButton()->activate();
    EXPECT_EQ(search->text(), "");
    EXPECT_EQ(changes, std::vector<QString>{""});
}

TEST(SearchField, EscapeClearsThenPassesOn) {
    // The enclosing view sees the second Escape.
    class Catcher : public QWidget {
    public:
        int escapes = 0;

    protected:
        // A key the focused editor and the search field leave unhandled travels up to this parent,
        // so the counter shows which Escapes were let through.
        void keyPressEvent(QKeyEvent *e) override {
            if (e->key() == Qt::Key_Escape)
                ++escapes;
        }
    };
    QnScope scope;
    scope.setThemePalette(standardLightPalette());
    auto *catcher = new Catcher;
    auto *layout = new QVBoxLayout(&scope);
    layout->addWidget(catcher);
    auto *inner = new QVBoxLayout(catcher);
    auto *search = new DtSearchField;
    inner->addWidget(search);
    std::vector<QString> changes;
    search->setOnChanged([&](const QString &t) { changes.push_back(t); });
    scope.show();
    scope.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scope));
    search->setText(QStringLiteral("sea"));
    search->editor()->setFocus();
    // With text present, Escape is used up by clearing, so the catcher counts nothing.
    QTest::keyClick(search->editor(), Qt::Key_Escape);
    EXPECT_EQ(search->text(), "");
    EXPECT_EQ(changes, std::vector<QString>{""});
    EXPECT_EQ(catcher->escapes, 0);
    // The field is now empty, so the same key goes on to the catcher and no second change is
    // reported.
    QTest::keyClick(search->editor(), Qt::Key_Escape);
    EXPECT_EQ(catcher->escapes, 1);
    EXPECT_EQ(changes.size(), 1u);
}

} // namespace
} // namespace qn
