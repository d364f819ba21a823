/*
 * Compares the about dialog with what the built program prints, and drives the dialog in a shown
 * window to check its size and its keys. The Window fixture gives an English window with a pane to
 * open from. Each dialog opened there is awaited by a small coroutine that sets a flag once the
 * dialog has closed. The tests poll for visibility, focus and that flag, because all of it runs on
 * the test's own event loop.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include "app/features/about/about_build.h"
#include "app/features/about/about_dialog.h"
#include "app/l10n/localization_delegates.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_line_breaks.h"
#include "desktop_qn/dt_overlay_host.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

QString labelText(QWidget *dialog, const char *name) {
    auto *label = dialog->findChild<QLabel *>(QString::fromLatin1(name));
    // As read: without the invisible joiners that keep Japanese phrases on one line.
    return label ? dtWithoutPhraseJoiners(label->text()) : QString();
}

// The version shown is the one the program was built with: what `quillnest --version`
// prints, in every language's own words.
TEST(AboutDialog, ShowsTheVersionTheProgramPrints) {
    QProcess program;
    program.start(QStringLiteral(QN_HOST_PROGRAM_FILE), {QStringLiteral("--version")});
    ASSERT_TRUE(program.waitForFinished(30000));
    const QString printed = QString::fromUtf8(program.readAllStandardOutput()).trimmed();
    EXPECT_EQ(printed, QStringLiteral("Quillnest %1 (%2)").arg(appVersion(), appBuildNumber()));
    // Each language has its own pattern, down to the full-width brackets in Japanese, so the
    // dialog is compared with the pattern and not with the printed line.
    for (const auto &[language, expected] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("en"), QStringLiteral("Version %1 (%2)")},
             {QStringLiteral("ja"), QStringLiteral("バージョン %1（%2）")}}) {
        QWidget root;
        installLocalization(&root, LocaleId{language, QString()});
        DtDialog *dialog = buildAboutDialog(&root);
        EXPECT_EQ(labelText(dialog, "about-version"), expected.arg(appVersion(), appBuildNumber()));
        EXPECT_EQ(QStringLiteral("Quillnest ") + appVersion() + QStringLiteral(" (") +
                      appBuildNumber() + u')',
                  printed);
        EXPECT_EQ(labelText(dialog, "about-detail"),
                  QStringLiteral("DesktopQn 1.18.0 · ComponentQn 2.16.1"));
        EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Quillnest"));
        delete dialog;
    }
}

// The pane has no layout, so size sets its geometry by hand, and shown returns null while no about
// dialog exists.
struct Window : ::testing::Test {
    QWidget window;
    QWidget *pane = nullptr;
    void SetUp() override {
        installLocalization(&window, LocaleId{QStringLiteral("en"), QString()});
        pane = new QWidget(&window);
        window.show();
        // Without an active window no widget holds the keyboard focus, and the focus checks would
        // fail.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void size(int w, int h) {
        window.resize(w, h);
        pane->setGeometry(window.rect());
        QCoreApplication::processEvents();
    }
    DtDialog *shown() const {
        return window.findChild<DtDialog *>(QStringLiteral("DtAboutDialog"));
    }
};

// 400 wide in a wide window; in a window of 400 it fits inside the margins.
TEST_F(Window, TheDialogFitsANarrowWindow) {
    // At 400 the dialog gives up 48 pixels of its width, 400 - 352.
    for (const auto &[w, expected] : std::vector<std::pair<int, int>>{{1000, 400}, {400, 352}}) {
        size(w, 700);
        bool done = false;
        // The lambda takes its values as parameters because those are copied into the coroutine's
        // frame; captures would die with the temporary lambda at the first suspension.
        [](QWidget *pane, bool *done) -> QCoro::Task<> {
            co_await showAboutDialog(pane);
            *done = true;
        }(pane, &done);
        ASSERT_TRUE(test::waitUntil([&] { return shown() && shown()->isVisible(); }));
        EXPECT_EQ(shown()->width(), expected);
        EXPECT_LE(shown()->height(), 700 - DtDialog::kWindowMargin);
        shown()->dismiss();
        // The coroutine writes through a pointer to this round's done, so it has to finish before
        // the round ends.
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
        QCoreApplication::processEvents();
    }
}

// Enter closes the dialog without a click; with the caret in a text field it does not.
TEST_F(Window, EnterClosesUnlessInATextField) {
    size(1000, 700);
    bool done = false;
    [](QWidget *pane, bool *done) -> QCoro::Task<> {
        co_await showAboutDialog(pane);
        *done = true;
    }(pane, &done);
    ASSERT_TRUE(test::waitUntil([&] { return shown() && shown()->isVisible(); }));
    // The focus may arrive after the dialog is visible, and may sit on the dialog or on a widget
    // inside it.
    ASSERT_TRUE(test::waitUntil([&] {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == shown() || shown()->isAncestorOf(focus));
    })) << "the dialog has the focus without a click";
    auto *field = new QLineEdit(shown());
    // A child added to a parent that is already visible stays hidden until shown, and a hidden
    // field cannot take the focus.
    field->show();
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    ASSERT_FALSE(done);
    QTest::keyClick(field, Qt::Key_Return);
    // Lets a close set off by the key take effect, so that the check below would notice it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    // The field goes first, so the second Return is sent with no text field in the dialog from
    // this test.
    delete field;
    shown()->setFocus();
    QTest::keyClick(shown(), Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return done; }));
}

} // namespace
} // namespace qn
