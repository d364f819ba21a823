/*
 * Drives the desktop root, its home window, the editor and the lock screen over a journal in a
 * temporary folder, with an authenticator whose answer each test sets. The suite's set-up
 * redirects storage first and registers the services afterwards. Window and tests then meet in the
 * process-wide registry: a test sets an outcome, acts on the lock controller or the widgets, and
 * reads back lock state, prompt counts, preferences or database rows. Since those singletons
 * outlive a test, checks count prompts and entries from a starting value where earlier work may
 * have added some, and changed outcomes are mostly put back to pass.
 */
#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/desktop_app.h"
#include "app/dev/test_authenticator.h"
#include "app/editor/editor_page.h"
#include "app/editor/editor_screen.h"
#include "app/editor/editor_text_field.h"
#include "app/editor/entry_editor_controller.h"
#include "app/editor/photo_viewer_page.h"
#include "app/features/backup/backup_service.h"
#include "app/features/lock/app_lock_controller.h"
#include "app/features/lock/lock_screen.h"
#include "app/home/home_screen.h"
#include "app/home/home_window.h"
#include "app/register_services.h"
#include "app/settings/preferences_access.h"
#include "app/shell/window_controller.h"
#include "app/start_application.h"
#include "app/store/journal_database.h"
#include "core/log.h"
#include "core/service_registry.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_drop_zone.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_styled_label.h"
#include "desktop_qn/dt_toast.h"
#include "engine/binary_messenger.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// The whole window over a journal of its own, with the test authenticator.
class LockedWindow : public ::testing::Test {
protected:
    // The folder is a function static, so it lasts until the process ends and is removed then.
    // Storage is redirected before registration, so a service created later finds the temporary
    // paths and preference file.
    static void SetUpTestSuite() {
        // Each test runs in a process of its own, side by side: each has its own data.
        static QTemporaryDir home;
        // QStandardPaths takes its data and cache locations from these two variables on Linux and
        // other XDG systems, so they have to be set before a path is asked for.
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
        PreferenceStore::useFileForProcess(home.filePath("prefs.ini"));
        auto &r = ServiceRegistry::instance();
        registerServices(r);
        r.withReassignment([&r] {
            r.registerLazySingleton<SystemAuthenticator>(
                [] { return std::make_unique<TestAuthenticator>(DevLockOutcome::pass); });
        });
    }
    // Log lines are dropped for the length of the test; TearDown replaces this sink with an empty
    // one.
    void SetUp() override {
        setLogSink([](const QString &) {});
    }
    void TearDown() override { setLogSink({}); }

    static AppLockController &lock() {
        return ServiceRegistry::instance().locateService<AppLockController>();
    }
    // The cast to a reference throws std::bad_cast if another authenticator is registered, so a
    // test stops there instead of going on without control of the answer.
    static TestAuthenticator &auth() {
        return dynamic_cast<TestAuthenticator &>(
            ServiceRegistry::instance().locateService<SystemAuthenticator>());
    }
    // Gives nullopt for an empty table. The query names no entry and no order, so the answer is
    // only definite while the journal holds a single row.
    static std::optional<QString> storedContent() {
        auto &db = ServiceRegistry::instance().locateService<JournalDatabase>();
        return test::waitFor(db.run([](db::Connection &c) -> std::optional<QString> {
            const auto row = c.queryOne(QStringLiteral("SELECT content FROM entry_model"));
            return row ? std::optional<QString>(row->text(QStringLiteral("content")))
                       : std::nullopt;
        }));
    }
    // COUNT(*) yields one row even over an empty table, which is why the result is read without a
    // check.
    static qint64 entryCount() {
        auto &db = ServiceRegistry::instance().locateService<JournalDatabase>();
        return test::waitFor(db.run([](db::Connection &c) {
            return c.queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM entry_model"))
                ->integer(QStringLiteral("n"));
        }));
    }
    // Looks the screen up afresh on each call. The search also finds hidden children, so null
    // means that the root has no lock screen at all, which is how the tests wait for its removal.
    LockScreen *lockScreen(QWidget &root) { return root.findChild<LockScreen *>(); }

    // Stands before the controller that is constructed with it: members are built in this order
    // and destroyed in reverse.
    BinaryMessenger messenger;
    WindowController window{[]() -> NativeWindow * { return nullptr; }, messenger};
};

// A journal that opens locked asks by itself once; a cancelled prompt leaves the lock
// screen without an error line, a failed one shows it, and the next try may pass.
TEST_F(LockedWindow, OpensLockedPromptsOnceAndShowsTheErrorLineOnlyAfterAFailure) {
    // The stored setting is what loadAppLock reads, so it is written first, as the text "true".
    // The outcome is also set before the window exists, because the automatic prompt comes without
    // a press.
    PreferencesAccess().writePreference("app_lock_enabled", "true");
    auth().setOutcome(DevLockOutcome::cancel);
    lock().loadAppLock();
    lock().startAppLock();
    DesktopAppRoot root(DesktopApp{StartupSeeds{}, DtWindowLayout{}, &window, nullptr},
                        []() -> QCoro::Task<> { co_await prepareJournalSteps(); });
    // Checked before show and before any pass of the event loop, so the lock screen has to be
    // there from construction on.
    ASSERT_NE(lockScreen(root), nullptr) << "the first frame already shows the lock screen";
    root.resize(1000, 700);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    // The call count rises when the prompt is asked, while isBusy falls when its answer has been
    // dealt with. Both are needed, or the key press below could meet a screen still waiting for
    // the first answer.
    ASSERT_TRUE(
        test::waitUntil([&] { return auth().calls() == 1 && !lockScreen(root)->isBusy(); }));
    LockScreen *screen = lockScreen(root);
    EXPECT_TRUE(lock().state().locked());
    EXPECT_FALSE(screen->errorLine()->isVisible()) << "a cancel shows no error";
    EXPECT_TRUE(screen->unlockButton()->hasFocus());

    auth().setOutcome(DevLockOutcome::lockedOut);
    // Space presses the button that holds the focus, so this try covers the keyboard and the last
    // one the mouse.
    QTest::keyClick(screen->unlockButton(), Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return auth().calls() == 2 && !screen->isBusy(); }));
    EXPECT_TRUE(screen->errorLine()->isVisible());
    EXPECT_EQ(screen->errorLine()->text(), "Couldn't unlock. Try again in a moment.");

    auth().setOutcome(DevLockOutcome::pass);
    QTest::mouseClick(screen->unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !lock().state().locked(); }));
    // One automatic prompt, one from Space and one from the click make three; a higher count would
    // mean that the screen asked again by itself.
    EXPECT_EQ(auth().calls(), 3);
    // The lock state changes first. Removing the screen and finishing start-up may take further
    // passes of the event loop, so each has its own wait.
    EXPECT_TRUE(test::waitUntil([&] { return lockScreen(root) == nullptr; }));
    EXPECT_TRUE(test::waitUntil([&] { return root.status() == DesktopAppStatus::ready; }));
}

// While locked, nothing of the keyboard, the pointer, a drop, a paste, a shortcut, a
// menu command or a toast reaches the journal; the half-written entry is kept, gets
// its focus back at the unlock and is saved.
TEST_F(LockedWindow, NothingReachesTheJournalAndTheHalfWrittenEntryIsKeptAndSaved) {
    lock().startAppLock();
    // Turning the lock on does not lock the journal: it is enabled and still open, which lets the
    // window start up and take text first.
    ASSERT_EQ(test::waitFor(lock().setLockEnabled(true, "on")), LockAuthOutcome::done);
    ASSERT_FALSE(lock().state().locked());
    DesktopAppRoot root(DesktopApp{StartupSeeds{}, DtWindowLayout{}, &window, nullptr},
                        []() -> QCoro::Task<> { co_await prepareJournalSteps(); });
    root.resize(1100, 700);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    ASSERT_TRUE(test::waitUntil([&] { return root.status() == DesktopAppStatus::ready; }));
    auto *home = root.findChild<HomeWindow *>();
    ASSERT_NE(home, nullptr);
    // Later checks expect exactly one row more than this, whatever the journal holds at the start.
    const qint64 before = entryCount();
    home->newEntry();
    EditorScreen *editor = nullptr;
    // The editor may appear only on a later pass, so the pointer is looked up and assigned inside
    // the wait. It is used only after the text field is visible, since hidden widgets cannot take
    // the focus.
    ASSERT_TRUE(test::waitUntil([&] {
        editor = root.findChild<EditorScreen *>();
        return editor && editor->page()->textField()->isVisible();
    }));
    EditorTextField *text = editor->page()->textField();
    text->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return text->hasFocus(); }));
    QTest::keyClicks(text, "Half a thought");
    ASSERT_EQ(text->toPlainText(), "Half a thought");

    // A dialog of the content is open when the lock comes.
    auto asked = confirmDialog(home, {.title = "Really?", .message = {}, .confirmLabel = "Yes"});
    // The pending answer is kept and not waited for here, as nobody presses a button. The lock has
    // to close the dialog, which then completes this task.
    DtOverlayHost *host = DtOverlayHost::existing(root.window());
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->layers().size(), 1u);

    // A view over the whole window beside the root, as the photo viewer is.
    auto *viewer = new QWidget(root.window());
    // Its parent is the top-level window and not the home window, so hiding the home window alone
    // would leave it in sight.
    viewer->setObjectName("photo-viewer");
    viewer->setGeometry(root.window()->rect());
    viewer->show();
    viewer->raise();

    // Enabling the lock may already have prompted, so the later checks compare with this count and
    // not with zero.
    const int callsBefore = auth().calls();
    auto *homeScreen = dynamic_cast<HomeScreen *>(home->screen());
    ASSERT_NE(homeScreen, nullptr);
    // These two preconditions give the check after lockApp its meaning: there is text to save and
    // nothing queued yet, so a pending write right after the call comes from the lock.
    ASSERT_TRUE(homeScreen->editor().hasUnsavedText());
    ASSERT_EQ(homeScreen->editor().queuePending(), 0) << "the autosave is still to come";
    // The write, the hidden views and the lock screen are checked straight after this call, with
    // no event loop in between, so they must happen inside it. Only the dialog's answer and the
    // new focus may come later.
    lock().lockApp(LockReason::now);
    // The lock writes the text at once, before its autosave would.
    EXPECT_GT(homeScreen->editor().queuePending(), 0);
    EXPECT_FALSE(viewer->isVisible()) << "no view of the journal stands over the lock screen";
    LockScreen *screen = lockScreen(root);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_FALSE(home->isVisible()) << "the content is out of sight and of assistive technology";
    EXPECT_TRUE(test::waitUntil([&] { return asked.isReady(); })) << "the dialog was closed";
    EXPECT_TRUE(host->layers().empty());
    EXPECT_FALSE(text->hasFocus());
    ASSERT_TRUE(test::waitUntil([&] { return screen->unlockButton()->hasFocus(); }));
    EXPECT_EQ(auth().calls(), callsBefore) << "Lock now waits for a press";

    // Every kind of input, at the window (no blank: it would press Unlock).
    QWidget *target = QApplication::focusWidget();
    // The keys go to the widget that has the focus, which is the Unlock button by now, and not to
    // the text field. This is the path real typing would take.
    QTest::keyClicks(target, "typedwhilelocked");
    QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Backspace);
    // The point is the middle of the text field in root coordinates. childAt skips hidden widgets,
    // so the clicks land on whatever covers that spot now, as a user's would.
    const QPoint where = text->mapTo(&root, text->rect().center());
    QWidget *under = root.childAt(where);
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&root, where));
    QTest::mouseDClick(under, Qt::LeftButton, {}, under->mapFrom(&root, where));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QDir::temp().filePath("photo.jpg"))});
    const QPoint zonePoint = home->dropZone()->rect().center();
    // Both events are sent straight to the drop zone, past the hit test that would not find a
    // hidden widget, so the zone itself has to turn the photo away.
    QDragEnterEvent enter(zonePoint, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(home->dropZone(), &enter);
    QDropEvent drop(QPointF(zonePoint), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(home->dropZone(), &drop);
    // The commands are built anew while locked; none of these seven may be offered, or a menu or
    // shortcut could still act on the journal.
    const HomeCommandPresence present = presenceOf(home->buildHomeCommands());
    EXPECT_FALSE(present.newEntry || present.paste || present.addPhotos || present.deleteEntry ||
                 present.settings || present.lockNow || present.exportBackup);
    showToast(home, "Saved elsewhere", DtToastKind::info);
    // That something does not happen cannot be waited for, so a few passes give queued events and
    // the toast their chance to show up.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(host->layers().empty()) << "a toast of the content does not show";

    EXPECT_EQ(text->toPlainText(), "Half a thought");
    EXPECT_TRUE(test::waitUntil([&] { return storedContent() == QString("Half a thought"); }))
        << "stored while locked";
    // The one extra row is the entry begun before the lock: neither saving it nor the input above
    // has added a second.
    EXPECT_EQ(entryCount(), before + 1);
    EXPECT_FALSE(root.findChild<LockScreen *>()->showsError());
    EXPECT_TRUE(lock().state().locked());
    EXPECT_EQ(auth().calls(), callsBefore);

    // The outcome is still pass, so one press is enough.
    QTest::mouseClick(screen->unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !lock().state().locked(); }));
    EXPECT_TRUE(viewer->isVisible()) << "the viewer is back as it was";
    // Removed before the caret check; left alone, it would be deleted with its parent window.
    delete viewer;
    EXPECT_TRUE(test::waitUntil([&] { return text->hasFocus(); })) << "the caret comes back";
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(text->toPlainText(), "Half a thought");
    // The same text and count must hold after the unlock, so giving the focus back neither
    // rewrites the entry nor stores it twice.
    EXPECT_TRUE(test::waitUntil([&] { return storedContent() == QString("Half a thought"); }))
        << storedContent().value_or("<none>").toStdString();
    EXPECT_EQ(entryCount(), before + 1);
}

// A computer that can no longer confirm its user does not keep the journal locked
// for ever: the unlock turns the lock off, stores it off and says so.
TEST_F(LockedWindow, AnUnlockOnAComputerThatCannotConfirmTheUserTurnsTheLockOff) {
    auth().setOutcome(DevLockOutcome::pass);
    lock().startAppLock();
    // The lock may still be on from an earlier test in the same process, so it is turned on only
    // when it is off.
    if (!lock().state().enabled())
        ASSERT_EQ(test::waitFor(lock().setLockEnabled(true, "on")), LockAuthOutcome::done);
    DesktopAppRoot root(DesktopApp{StartupSeeds{}, DtWindowLayout{}, &window, nullptr},
                        []() -> QCoro::Task<> { co_await prepareJournalSteps(); });
    root.resize(1000, 700);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    ASSERT_TRUE(test::waitUntil([&] { return root.status() == DesktopAppStatus::ready; }));
    lock().lockApp(LockReason::now);
    LockScreen *screen = lockScreen(root);
    ASSERT_NE(screen, nullptr);
    // Changed only after the lock is on and closed, so the first step to meet this answer is the
    // unlock itself.
    auth().setOutcome(DevLockOutcome::notConfigured);
    QTest::mouseClick(screen->unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !lock().state().locked(); }));
    EXPECT_FALSE(lock().state().enabled());
    EXPECT_FALSE(lock().state().turnedOffNotice()) << "the window showed it and lowered it";
    // The setting is stored as well as changed in memory, so the next start reads the lock as off.
    EXPECT_EQ(PreferencesAccess().readPreference("app_lock_enabled"), QString("false"));
    // All visible messages are gathered and compared as a list, so a repeated or an additional
    // toast fails the test as well.
    QStringList shown;
    for (const DtToast &t : toastService().visibleToasts())
        shown << t.message;
    EXPECT_EQ(shown, QStringList{"The lock was turned off: this computer can no longer confirm "
                                 "it's you."});
    EXPECT_TRUE(test::waitUntil([&] { return lockScreen(root) == nullptr; }));
    // The authenticator is shared by the process, so its answer is put back for whatever runs
    // next.
    auth().setOutcome(DevLockOutcome::pass);
}

// The backup's export asks the app lock: it is on, the authentication answers as the
// lock's own does, and its save dialog holds the lock off.
TEST_F(LockedWindow, TheBackupReachesTheLocksStateAuthenticationAndSuppression) {
    // Needs no window: the backup's view of the lock and the lock controller both come from the
    // registry, and a change made through one must show in the other.
    BackupLockAccess &access = ServiceRegistry::instance().locateService<BackupLockAccess>();
    auth().setOutcome(DevLockOutcome::pass);
    // Starts from a lock that is off, whatever ran before, so that both answers of isLockEnabled
    // are seen.
    if (lock().state().enabled())
        ASSERT_EQ(test::waitFor(lock().setLockEnabled(false, "off")), LockAuthOutcome::done);
    EXPECT_FALSE(access.isLockEnabled());
    ASSERT_EQ(test::waitFor(lock().setLockEnabled(true, "on")), LockAuthOutcome::done);
    EXPECT_TRUE(access.isLockEnabled());
    // Taken after the lock was turned on, so only the two requests below count: from 1, say, the
    // total must reach 3, the cancelled one included.
    const int calls = auth().calls();
    EXPECT_EQ(test::waitFor(access.authenticateForLock("Confirm it's you to export your journal.")),
              LockAuthOutcome::done);
    auth().setOutcome(DevLockOutcome::cancel);
    EXPECT_EQ(test::waitFor(access.authenticateForLock("again")), LockAuthOutcome::cancelled);
    EXPECT_EQ(auth().calls(), calls + 2);
    // Begin and end are counted as a pair, 0 to 1 and back to 0. The lock stays suppressed for a
    // while after the count is back at 0, so the count alone does not tell whether it may lock.
    access.beginSuppression();
    EXPECT_EQ(lock().state().suppressionCount(), 1);
    access.endSuppression();
    EXPECT_EQ(lock().state().suppressionCount(), 0);
    EXPECT_TRUE(lock().state().isLockSuppressed()) << "the grace after the dialog";
    auth().setOutcome(DevLockOutcome::pass);
}

} // namespace
} // namespace qn
