/*
 * Asks the quit question over a real window in English and German and answers it both ways. Each
 * answer arrives as a pending task, so the test starts the question, waits for the dialog, presses
 * a button and only then reads the result: false keeps editing, true quits.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "app/l10n/localization_delegates.h"
#include "app/quit_without_saving.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_text_block.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// The question says why in the window's language; Keep Editing holds the focus, so
// Enter keeps the text, and only the other button quits.
TEST(QuitWithoutSaving, SaysWhyAndOnlyItsOwnButtonQuits) {
    struct Case {
        const char *language;
        QString title, quit, keep;
    };
    const Case cases[] = {
        {"en", "Your latest changes couldn't be saved", "Quit Without Saving", "Keep Editing"},
        {"de", "Die letzten Änderungen konnten nicht gespeichert werden", "Ohne Speichern beenden",
         "Weiter bearbeiten"},
    };
    // The texts are installed on the window before the question is asked over it. Button 0 quits
    // and button 1 keeps editing.
    for (const Case &c : cases) {
        QWidget window;
        installLocalization(&window, LocaleId{QString::fromLatin1(c.language), QString()});
        window.resize(900, 640);
        window.show();
        auto keep = askQuitWithoutSaving(&window);
        DtDialog *dialog = nullptr;
        // Waits for the focus too, because Enter goes to the focused widget; pressed too early it
        // would not reach Keep Editing.
        ASSERT_TRUE(test::waitUntil([&] {
            dialog = window.findChild<DtDialog *>("quit-without-saving");
            return dialog && dialog->isVisible() && dialog->actionButtons().size() == 2 &&
                   dialog->actionButtons()[1]->hasFocus();
        })) << c.language;
        EXPECT_EQ(dialog->title(), c.title);
        EXPECT_FALSE(dialog->messageBlock()->text().isEmpty());
        EXPECT_EQ(dialog->actionButtons()[0]->label(), c.quit);
        EXPECT_EQ(dialog->actionButtons()[1]->label(), c.keep);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(test::waitFor(std::move(keep))) << "Enter keeps editing";

        auto quit = askQuitWithoutSaving(&window);
        // The dialog is looked up again, since the earlier pointer belongs to the question already
        // answered. The mouse needs no focus, so that condition is dropped.
        ASSERT_TRUE(test::waitUntil([&] {
            dialog = window.findChild<DtDialog *>("quit-without-saving");
            return dialog && dialog->isVisible() && dialog->actionButtons().size() == 2;
        }));
        QTest::mouseClick(dialog->actionButtons()[0], Qt::LeftButton);
        EXPECT_TRUE(test::waitFor(std::move(quit)));
    }
}

} // namespace
} // namespace qn
