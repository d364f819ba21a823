/*
 * Checks the rows of the "more" section and the two dialogs for credits and release notes. A
 * recording launcher stands between the rows and the desktop, so activating a row leaves an
 * address or a path to compare, and its answer decides whether opening succeeded. Failures are
 * read back as toasts from the shared toast service, which is why the first test clears what it
 * caused. The dialogs need a shown, active window, since their focus is part of the check.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "app/features/about/about_build.h"
#include "app/features/about/credits.h"
#include "app/features/about/more_section.h"
#include "app/features/about/release_notes.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_delegates.h"
#include "app/platform/platform_services.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_list_row.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_toast.h"
#include "tests/support/wait.h"

#include <QApplication>

namespace qn {
namespace {

// Records each request before answering, so a refused one can still be checked. One answer serves
// links and folders alike.
struct RecordingLauncher final : Launcher {
    bool answer = true;
    QStringList opened;
    QStringList revealed;
    bool openLink(const QString &address) override {
        opened << address;
        return answer;
    }
    bool revealFolder(const QString &path) override {
        revealed << path;
        return answer;
    }
};

QStringList toasts() {
    QStringList out;
    for (const DtToast &t : toastService().visibleToasts())
        out << t.message;
    return out;
}

// The rows in their order, with the version beside About, the addresses beside the links,
// and each link through the launcher; a folder that does not open gives the toast.
TEST(MoreSection, RowsShowTheirAddressesAndOpenThroughTheLauncher) {
    QWidget root;
    installLocalization(&root, LocaleId{QStringLiteral("en"), QString()});
    RecordingLauncher launcher;
    // The explicit return type makes the lambda yield launcher itself; a deduced one would be a
    // RecordingLauncher by value, and requests to a copy would not reach the lists checked below.
    auto *view =
        new MoreSectionView({.launcher = [&]() -> Launcher & { return launcher; },
                             .dataFolder = [] { return QStringLiteral("/data/quillnest"); }},
                            nullptr, &root);
    QStringList keys;
    for (DtListRow *row : view->findChildren<DtListRow *>())
        keys << row->objectName();
    // Compares the whole list, so a row that is added, missing or moved fails here.
    EXPECT_EQ(
        keys,
        (QStringList{"settings-more-about", "settings-more-release-notes", "settings-more-credits",
                     "settings-more-licenses", "settings-more-contact", "settings-more-report",
                     "settings-more-reddit", "settings-more-site", "settings-more-data-folder"}));
    EXPECT_EQ(view->row("settings-more-about")->subtitle(),
              QStringLiteral("Version: %1 (%2)").arg(appVersion(), appBuildNumber()));
    EXPECT_EQ(view->row("settings-more-contact")->subtitle(), aboutLinks().contactAddress);
    EXPECT_EQ(view->row("settings-more-reddit")->subtitle(),
              linkWithoutScheme(aboutLinks().community));
    // A web address keeps a colon after its scheme, so this catches a scheme left in the row even
    // if linkWithoutScheme, used on the expected side above, did nothing.
    EXPECT_FALSE(view->row("settings-more-reddit")->subtitle()->contains(u':'));
    EXPECT_EQ(linkWithoutScheme(QStringLiteral("https://www.reddit.com/r/harbolin")),
              QStringLiteral("www.reddit.com/r/harbolin"));

    // Activated in a different order from the one on screen; the expected list below follows this
    // order, with the report mail first.
    view->row("settings-more-report")->activate();
    view->row("settings-more-contact")->activate();
    view->row("settings-more-site")->activate();
    view->row("settings-more-reddit")->activate();
    EXPECT_EQ(launcher.opened,
              (QStringList{mailLink(aboutLinks().contactAddress,
                                    QStringLiteral("Report an issue on version ") + appVersion()),
                           mailLink(aboutLinks().contactAddress), aboutLinks().website,
                           aboutLinks().community}));
    // The expected address above is itself built by mailLink, so the encoding of the spaces is
    // checked here on its own.
    EXPECT_TRUE(launcher.opened[0].contains(QStringLiteral("%20")));

    // Refusal starts only now, so the single toast expected below belongs to the data folder.
    launcher.answer = false;
    view->row("settings-more-data-folder")->activate();
    EXPECT_EQ(launcher.revealed, QStringList{QStringLiteral("/data/quillnest")});
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Couldn't open the data folder.")});
    // Walks a copy, so dismissing a toast cannot disturb the loop. The service does not belong to
    // root, and a toast left behind could show up in another test.
    for (const DtToast &t : std::vector<DtToast>(toastService().visibleToasts()))
        toastService().dismissToast(t.id);
}

} // namespace
} // namespace qn

namespace qn {
namespace {

// The credits and release-notes dialogs show their views whole, with Close focused first.
TEST(MoreSectionDialogs, CreditsAndReleaseNotesOpenWholeWithCloseFocused) {
    QWidget window;
    installLocalization(&window, LocaleId{QStringLiteral("en"), QString()});
    window.resize(1000, 800);
    // The dialogs are opened from a pane that fills the window, but are looked up by name from the
    // window, so it does not matter which of its descendants holds them.
    auto *pane = new QWidget(&window);
    pane->setGeometry(window.rect());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    RecordingLauncher launcher;
    for (const QString &name :
         {QStringLiteral("credits-dialog"), QStringLiteral("release-notes-dialog")}) {
        if (name == QLatin1String("credits-dialog"))
            showCreditsDialog(pane, launcher);
        else
            showReleaseNotesDialog(pane);
        // Set anew on each poll, since the dialog may not exist yet when the wait begins. The
        // conditions run left to right, so the button list is asked for its front only when it has
        // one.
        DtDialog *dialog = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            dialog = window.findChild<DtDialog *>(name);
            return dialog && dialog->isVisible() && !dialog->actionButtons().empty() &&
                   dialog->actionButtons().front()->hasFocus();
        })) << name.toStdString();
        if (name == QLatin1String("credits-dialog")) {
            EXPECT_NE(dialog->findChild<DtListRow *>(QStringLiteral("credit-qt6-base")), nullptr);
            EXPECT_NE(dialog->findChild<DtListRow *>(QStringLiteral("credits-icons")), nullptr);
        } else {
            auto *view = dialog->findChild<ReleaseNotesView *>();
            ASSERT_TRUE(view);
            // The notes load after the view is built, so the versions mean something only once
            // loading has ended.
            ASSERT_TRUE(test::waitUntil([&] { return view->isLoaded(); }));
            // Expects exactly one release, the one with this build's version: a second shown
            // release fails here, and so does a new version without notes.
            EXPECT_EQ(view->shownVersions(), QStringList{appVersion()});
        }
        dialog->dismiss();
        // Waits until the dialog has left the object tree, not just the screen, so nothing of it
        // remains when the next one opens or the launcher goes.
        ASSERT_TRUE(test::waitUntil([&] { return !window.findChild<DtDialog *>(name); }));
    }
}

} // namespace
} // namespace qn
