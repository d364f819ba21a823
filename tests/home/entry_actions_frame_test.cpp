/*
 * Drives the home window's copy and delete commands against a real journal and checks the outcome
 * in the table, the clipboard and the window's signal. The fixture builds the window from
 * factories that create the load and delete steps over the journal, and records flushes in a list.
 * Delete goes from flush to dialog to answer, and the window then emits one ended signal with the
 * entry's id and whether it was deleted.
 */
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/home/home_window.h"
#include "app/l10n/localization_delegates.h"
#include "app/store/entry_use_cases.h"
#include "app/store/photo_file_deleter.h"
#include "app/store/replan_requester.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_overlay_host.h"
#include "tests/home/home_fixture.h"
#include "tests/store/journal_fixture.h"

namespace qn {
namespace {

// The frame's entry actions over a real journal, with the kit's own dialog.
struct FrameActions : test::JournalFixture {
    test::TempSettings settings;
    RecordedReplanRequests replans;
    PhotosFolderDeleter files{dir.filePath(QStringLiteral("photos"))};
    QWidget root;
    // Owned by `root`. That member is destroyed before `files`, `replans` and `settings`, which
    // are declared above it, so they outlive the window.
    HomeWindow *home = nullptr;
    QStringList calls;

    void SetUp() override {
        DtInteractive::setApplePlatformOverride(false);
        // Installed before the window is built, and in English, because the tests find buttons by
        // the words "Cancel" and "Delete".
        installLocalization(&root, LocaleId{"en", {}});
        root.resize(1200, 800);
        HomeWindowParts deps;
        deps.settings = settings.store();
        deps.flushEditor = [this] { calls << "flush"; };
        deps.loadEntry = [this] { return std::make_unique<LoadEntry>(entries); };
        deps.deleteEntry = [this] {
            return std::make_unique<DeleteEntry>(entries, files, replans);
        };
        home = new HomeWindow(std::move(deps), &root);
        home->setGeometry(root.rect());
        root.show();
        root.activateWindow();
        // Without an active window the application has no focus widget, and the focus check and
        // key press in the delete test would have nothing to work on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    }
    // The override is static and would otherwise carry over into later tests.
    void TearDown() override { DtInteractive::setApplePlatformOverride(std::nullopt); }

    // Null when there is no overlay host, no layer, or a top layer that holds something else, so
    // the tests use it to wait for both opening and closing.
    DtDialog *openDialog() {
        DtOverlayHost *host = DtOverlayHost::existing(DtOverlayHost::rootOf(home));
        if (!host || !host->topFocusLayer())
            return nullptr;
        return qobject_cast<DtDialog *>(host->topFocusLayer()->content());
    }
    DtButton *button(DtDialog *dialog, const QString &label) {
        for (DtButton *b : dialog->actionButtons())
            if (b->label() == label)
                return b;
        return nullptr;
    }
};

TEST_F(FrameActions, DeleteAsksFirstAndEnterNeverDeletes) {
    const std::int64_t id = newEntry(QStringLiteral("kept"));
    QSignalSpy ended(home, &HomeWindow::deleteEntryEnded);
    home->homeActions().requestDeleteEntry(home, id);
    // Checked before any wait, so the flush has to happen within the request call itself.
    EXPECT_EQ(calls, QStringList{"flush"}) << "pending text is saved before the dialog opens";
    ASSERT_TRUE(test::waitUntil([&] { return openDialog() != nullptr; }));
    DtDialog *dialog = openDialog();
    DtButton *cancel = button(dialog, "Cancel");
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(button(dialog, "Delete"));
    // The key goes to whichever widget has focus, so Return waits until Cancel has it.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == cancel; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return openDialog() == nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return ended.count() == 1; }));
    // The signal's first argument is the entry's id, the second whether it was deleted.
    EXPECT_EQ(ended.at(0).at(0).toLongLong(), id);
    EXPECT_FALSE(ended.at(0).at(1).toBool()) << "Enter chose Cancel";
    EXPECT_EQ(count("entry_model"), 1);

    home->homeActions().requestDeleteEntry(home, id);
    ASSERT_TRUE(test::waitUntil([&] { return openDialog() != nullptr; }));
    // The second request shows that a cancelled one does not block the next. The row must be gone
    // by the time the second signal is seen.
    QTest::mouseClick(button(openDialog(), "Delete"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return ended.count() == 2; }));
    EXPECT_TRUE(ended.at(1).at(1).toBool());
    EXPECT_EQ(count("entry_model"), 0);
}

TEST_F(FrameActions, CopyPutsTheStoredEntryOnTheClipboard) {
    const std::int64_t id = newEntry(QStringLiteral("A title"));
    // Cleared so that the wait for non-empty text ends on the copied entry.
    QGuiApplication::clipboard()->clear();
    home->homeActions().copyEntry(home, id);
    ASSERT_TRUE(test::waitUntil([] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("A title"))
        << QGuiApplication::clipboard()->text().toStdString();
}

} // namespace
} // namespace qn
