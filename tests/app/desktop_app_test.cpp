/*
 * Drives DesktopAppRoot through start-up, failure, settings changes, locking and resuming, and
 * checks what it shows and how often it rebuilds. A test of the root hands it the fixture's app
 * and a coroutine that stands for opening the journal, then reads the status, finds child widgets
 * by object name, or compares counters taken before and after a step. Results that need the event
 * loop are polled with test::waitUntil. The registry, the preference file and the log sink belong
 * to the whole process, so a test that stores preferences removes them again and one that sets a
 * sink clears it. The last two tests need no root: they check the background read of the
 * computer's name and the times of the scheduled theme.
 */
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <QDir>
#include <QLabel>
#include <QStackedLayout>
#include <atomic>
#include <chrono>
#include <mutex>
#include <sqlite3.h>
#include <thread>

#include "app/app_globals.h"
#include "app/desktop_app.h"
#include "app/features/backup/backup_service.h"
#include "app/features/settings/settings_screen.h"
#include "app/home/home_window.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_delegates.h"
#include "app/platform/accessibility.h"
#include "app/platform/platform_services.h"
#include "app/register_services.h"
#include "app/settings/preferences_access.h"
#include "app/shell/window_controller.h"
#include "app/store/journal_database.h"
#include "app/sync/settings_sync_source.h"
#include "app/theme/theme_mode.h"
#include "component_qn/qn_scope.h"
#include "core/log.h"
#include "core/service_registry.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_menu_bar.h"
#include "desktop_qn/dt_overlay_host.h"
#include "engine/engine.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// One process-wide registry, filled once, over a temporary preference file.
class RootTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The folder is static so that it outlives
    // every test that reads or writes preferences, and the preference file is chosen before the
    // services are registered, so that anything registration reads comes from the temporary file.
    static void SetUpTestSuite() {
        static QTemporaryDir dir;
        PreferenceStore::useFileForProcess(dir.filePath("prefs.ini"));
        registerServices(ServiceRegistry::instance());
    }
    // Builds the app description with default seeds and layout. It carries a pointer to the
    // fixture's window controller, so a root made from it must be gone before the fixture is;
    // roots local to a test body are.
    DesktopApp app(AccessibilityNotifier *notifier = nullptr) {
        StartupSeeds seeds;
        return DesktopApp{seeds, DtWindowLayout{}, &window, notifier};
    }
    BinaryMessenger messenger;
    // Declared after the messenger because its constructor takes it: members are built in the
    // order of declaration and destroyed in reverse. The getter returns null, so the controller
    // runs here without a native window.
    WindowController window{[]() -> NativeWindow * { return nullptr; }, messenger};
};

TEST_F(RootTest, FailedPreparationShowsTheFailureViewAndRetryRunsItAgain) {
    int runs = 0;
    bool broken = true;
    QStringList lines;
    // The sink writes to a local list by reference, so it must be cleared before the list goes out
    // of scope.
    setLogSink([&](const QString &l) { lines << l; });
    DesktopAppRoot root(app(), [&runs, &broken]() -> QCoro::Task<> {
        // The outer lambda is no coroutine; it calls an inner one that captures nothing and takes
        // pointers. Parameters are copied into the coroutine's frame, whereas captures stay in the
        // lambda object, which may be gone when a suspended coroutine resumes. The other
        // preparations with state follow the same pattern.
        return [](auto *runs, auto *broken) -> QCoro::Task<> {
            ++*runs;
            if (*broken)
                throw std::runtime_error("no journal");
            co_return;
        }(&runs, &broken);
    });
    // Checked without waiting: the preparation throws before it ever suspends, so the failure view
    // must stand as soon as the constructor returns.
    EXPECT_EQ(root.status(), DesktopAppStatus::failed);
    EXPECT_NE(root.findChild<QWidget *>("startup-failure"), nullptr);
    EXPECT_NE(root.findChild<QWidget *>("error-data-folder"), nullptr);
    // Comparing the whole list also proves that nothing else was logged. The line carries the
    // exception's type and not its text, "no journal".
    EXPECT_EQ(lines, QStringList{"app: falha ao preparar o diário: std::runtime_error"});
    broken = false;
    root.retry();
    EXPECT_TRUE(test::waitUntil([&] { return root.status() == DesktopAppStatus::ready; }));
    // One run from the constructor and one from retry().
    EXPECT_EQ(runs, 2);
    setLogSink({});
}

// The failure view says what is wrong: a journal of a newer version and a file that is
// no journal name the file and offer no try-again, since trying again cannot help.
TEST_F(RootTest, FailureViewTellsWhyAndOffersTryAgainOnlyWhereItCanHelp) {
    using Reason = DataFolderLockError::Reason;
    // One row for each kind of failure: what the preparation throws and how the root must classify
    // it. Two rows throw the same DatabaseError type and differ in the SQLite code, so the code
    // must decide: SQLITE_NOTADB gives notAJournal, while SQLITE_BUSY falls to other.
    struct Case {
        const char *name;
        std::function<void()> fail;
        StartupFailure failure;
    } cases[] = {
        {"newer", [] { throw DatabaseTooNewError("schema version 99"); },
         StartupFailure::journalTooNew},
        {"not a database", [] { throw db::DatabaseError("file is not a database", SQLITE_NOTADB); },
         StartupFailure::notAJournal},
        {"not a file", [] { throw JournalFileError("a folder"); }, StartupFailure::notAJournal},
        {"busy", [] { throw db::DatabaseError("database is locked", SQLITE_BUSY); },
         StartupFailure::other},
        {"anything else", [] { throw std::runtime_error("no journal"); }, StartupFailure::other},
        // A data folder this process holds no lock on: no journal is opened at all.
        {"in use", [] { throw DataFolderLockError(Reason::inUse, {}, "/data/quillnest.lock"); },
         StartupFailure::dataFolderInUse},
        {"read-only",
         [] {
             // The system's own wording is passed along here, yet the text expected for this
             // reason does not use it; the "not locked" row is the one whose message repeats it.
             throw DataFolderLockError(Reason::readOnly, "Read-only file system",
                                       "/data/quillnest.lock");
         },
         StartupFailure::dataFolderReadOnly},
        {"not allowed",
         [] {
             throw DataFolderLockError(Reason::notAllowed, "Permission denied",
                                       "/data/quillnest.lock");
         },
         StartupFailure::dataFolderNotAllowed},
        {"not locked",
         [] { throw DataFolderLockError(Reason::other, "Is a directory", "/data/quillnest.lock"); },
         StartupFailure::dataFolderNotLocked},
    };
    // The view shows paths with the platform's separators, so the expected path is converted in
    // the same way before it is compared.
    const QString journal = QDir::toNativeSeparators(
        ServiceRegistry::instance().locateService<JournalDatabase>().filePath());
    setLogSink([](const QString &) {});
    for (const Case &c : cases) {
        // Each row gets a fresh root. The coroutine keeps a pointer to the row, which is valid
        // because the table outlives the loop.
        DesktopAppRoot root(app(), [&c]() -> QCoro::Task<> {
            return [](auto *c) -> QCoro::Task<> {
                c->fail();
                co_return;
            }(&c);
        });
        // The status must be right before the rest means anything, so this ends the whole test,
        // with the row's name in the message.
        ASSERT_EQ(root.status(), DesktopAppStatus::failed) << c.name;
        EXPECT_EQ(root.failure(), c.failure) << c.name;
        const auto texts = appLocalizationsOf(&root);
        ASSERT_NE(texts, nullptr);
        auto *message = root.findChild<QLabel *>("error-message");
        ASSERT_NE(message, nullptr) << c.name;
        auto *file = root.findChild<QLabel *>("error-file");
        // Of the rows above, "busy" and "anything else" are retryable, because both are classified
        // as other.
        const bool retryable = c.failure == StartupFailure::other;
        EXPECT_EQ(root.findChild<QWidget *>("error-try-again") != nullptr, retryable) << c.name;
        EXPECT_NE(root.findChild<QWidget *>("error-data-folder"), nullptr) << c.name;
        // Where the folder cannot be locked, quitting is the way out.
        EXPECT_EQ(root.findChild<QWidget *>("error-quit") != nullptr,
                  isDataFolderLockFailure(c.failure))
            << c.name;
        const QString lockFile = QDir::toNativeSeparators("/data/quillnest.lock");
        // The message text depends on the failure, and so does the file label: absent for other,
        // the journal's path for a journal that cannot be used, the lock file's path for a folder
        // that cannot be locked.
        switch (c.failure) {
        case StartupFailure::other:
            EXPECT_EQ(message->text(), texts->nothingInYourJournal()) << c.name;
            EXPECT_EQ(file, nullptr) << c.name;
            break;
        case StartupFailure::journalTooNew:
        case StartupFailure::notAJournal:
            EXPECT_EQ(message->text(), c.failure == StartupFailure::journalTooNew
                                           ? texts->thisJournalIsFrom()
                                           : texts->fileIsntQuillnestJournal())
                << c.name;
            ASSERT_NE(file, nullptr) << c.name;
            // Looks for the path within the text, so the wording around it is left open; the lock
            // file cases below compare the full sentence.
            EXPECT_TRUE(file->text().contains(journal)) << file->text().toStdString();
            break;
        case StartupFailure::dataFolderInUse:
        case StartupFailure::dataFolderReadOnly:
        case StartupFailure::dataFolderNotAllowed:
        case StartupFailure::dataFolderNotLocked: {
            // Picks the sentence for each of the four lock failures. The last takes the system's
            // wording as an argument, so "Is a directory" from the table must reach the message
            // unchanged.
            const QString expected =
                c.failure == StartupFailure::dataFolderInUse      ? texts->journalOpenElsewhere()
                : c.failure == StartupFailure::dataFolderReadOnly ? texts->dataFolderReadOnly()
                : c.failure == StartupFailure::dataFolderNotAllowed
                    ? texts->dataFolderNotAllowed()
                    : texts->dataFolderNotLocked(QStringLiteral("Is a directory"));
            EXPECT_EQ(message->text(), expected) << c.name;
            ASSERT_NE(file, nullptr) << c.name;
            EXPECT_EQ(file->text(), texts->fileAtPath(lockFile)) << c.name;
            break;
        }
        }
    }
    setLogSink({});
}

// Stands in for the platform's launcher and throws where a file manager would be opened, so that
// the button's error path runs.
class FailingLauncher final : public Launcher {
public:
    bool revealFolder(const QString &) override { throw std::runtime_error("no file manager"); }
};

TEST_F(RootTest, ShowDataFolderThatFailsIsLogged) {
    auto &registry = ServiceRegistry::instance();
    // The registry already holds a Launcher from the suite's set-up, so registering a second one
    // has to happen inside withReassignment. This comes before the root is made, so that the
    // lookup behind the button finds the failing one.
    registry.withReassignment([&] {
        registry.registerLazySingleton<Launcher>(
            [] { return std::make_unique<FailingLauncher>(); });
    });
    QStringList lines;
    setLogSink([&](const QString &l) { lines << l; });
    DesktopAppRoot root(app(), []() -> QCoro::Task<> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine: the
        // exception is then kept in the task for whoever awaits it instead of escaping from the
        // call.
        throw std::runtime_error("no journal");
        co_return;
    });
    auto *folder = root.findChild<DtButton *>("error-data-folder");
    ASSERT_NE(folder, nullptr);
    // Showing the root at a real size gives the button a laid-out rectangle for the click to land
    // in.
    root.resize(800, 600);
    root.show();
    // The click is delivered before this returns, so the log line is already in the list and the
    // sink can be cleared before the check.
    QTest::mouseClick(folder, Qt::LeftButton, {}, folder->rect().center());
    setLogSink({});
    // Entry 0 is the failed preparation, entry 1 the failed click. value() gives an empty string
    // when the entry is missing, so a click that logs nothing fails the comparison instead of
    // reading past the end.
    EXPECT_EQ(lines.value(1),
              "configurações: falha ao mostrar a pasta de dados: std::runtime_error");
}

TEST_F(RootTest, PreparingUntilTheJournalIsOpenThenReadyAndAfterReadyRuns) {
    bool release = false, started = false;
    DesktopAppRoot root(
        app(),
        [&release]() -> QCoro::Task<> {
            return [](auto *release) -> QCoro::Task<> {
                // Polls the flag in 5 ms sleeps. Each sleep returns control to the event loop, so
                // the root can be looked at while the preparation is still under way.
                while (!*release)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            }(&release);
        },
        [&] { started = true; });
    // The coroutine suspends at its first sleep, so the constructor returns while the preparation
    // is pending.
    EXPECT_EQ(root.status(), DesktopAppStatus::preparing);
    EXPECT_NE(root.findChild<QWidget *>("preparing-view"), nullptr);
    release = true;
    EXPECT_TRUE(test::waitUntil([&] { return root.status() == DesktopAppStatus::ready; }));
    // Not waited for: the callback must have run by the time the wait above sees the ready status.
    EXPECT_TRUE(started);
}

// The home window is made under the root, so its panes are built once in the root's
// catalogues and palette: no pane is told of a new scope on the way to the first frame.
TEST_F(RootTest, TheHomeWindowsPanesAreBuiltOnceInTheRootsScope) {
    // Installed on the application object, this filter sees events on their way to any widget and
    // counts the scope changes aimed at a HomeWindow or something inside it.
    struct ScopeEvents : QObject {
        int toPanes = 0;
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == kQnScopeChangedEvent)
                for (QObject *o = watched; o; o = o->parent())
                    if (qobject_cast<HomeWindow *>(o)) {
                        // One event counts once, however deep its receiver lies, since the walk up
                        // the parents stops at the first HomeWindow.
                        ++toPanes;
                        break;
                    }
            // Returning false lets the event go on to its receiver, so watching changes nothing.
            return false;
        }
    } events;
    bool release = false;
    DesktopAppRoot root(app(), [&release]() -> QCoro::Task<> {
        return [](auto *release) -> QCoro::Task<> {
            while (!*release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }(&release);
    });
    root.resize(1200, 800);
    root.show();
    // The preferences' first state rebuilds the root, and all under it, once.
    ASSERT_TRUE(test::waitUntil(
        [&] { return root.preferences().state().status == AppStateStatus::loaded; }));
    // Installed after the preferences have loaded, so that their rebuild is not counted, and
    // before the release, so that the making of the home window is watched from its beginning.
    qApp->installEventFilter(&events);
    release = true;
    ASSERT_TRUE(test::waitUntil([&] { return root.status() == DesktopAppStatus::ready; }));
    auto *home = root.findChild<HomeWindow *>();
    ASSERT_TRUE(home);
    // Waiting for exposure keeps the filter in place until the window is really on screen, which
    // takes in any event sent while it is first shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    qApp->removeEventFilter(&events);
    EXPECT_EQ(events.toPanes, 0);
    // Built in the catalogues all the same: the sidebar's rows carry their names.
    auto *calendarRow = home->findChild<QWidget *>(QStringLiteral("sidebar-calendar"));
    ASSERT_TRUE(calendarRow);
    EXPECT_EQ(calendarRow->accessibleName(), QStringLiteral("Calendar"));
    EXPECT_GT(home->findChildren<QWidget *>(QStringLiteral("calendar-month")).size(), 0);
}

// A backup's start or end reaches the home window's menus alone: its panes and keys are
// not made again under the backup's picker.
TEST_F(RootTest, TheBackupsBusyStateRedoesOnlyTheMenus) {
    DesktopAppRoot root(app(), []() -> QCoro::Task<> { co_return; });
    root.resize(1200, 800);
    root.show();
    ASSERT_TRUE(test::waitUntil([&] { return root.status() == DesktopAppStatus::ready; }));
    auto *home = root.findChild<HomeWindow *>();
    ASSERT_TRUE(home);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    ASSERT_TRUE(ServiceRegistry::instance().isRegistered<BackupService>());
    BackupService &backup = ServiceRegistry::instance().locateService<BackupService>();
    // Both counters are read once the window is up, so work done during start-up does not enter
    // the differences below.
    const int rebuilds = home->rebuildCount();
    const int menus = home->menuBarHost()->rebuildCount();
    // The signal is emitted by hand, so no backup runs. The start and the end each redo the menus
    // once, hence menus + 2, and the counts are compared with no wait in between, so the menus
    // must be redone during the signal itself.
    emit backup.busyChanged(true);
    emit backup.busyChanged(false);
    EXPECT_EQ(home->rebuildCount(), rebuilds);
    EXPECT_EQ(home->menuBarHost()->rebuildCount(), menus + 2);
}

// A preparation that has already ended when the root is made, as the journal's open beside
// the window's set-up can, still runs what follows the first full frame, handed in after.
TEST_F(RootTest, APreparationEndedBeforeTheRootStillRunsWhatFollowsTheFirstFullFrame) {
    // This preparation finishes without suspending, so it is over before setAfterFirstFrame is
    // called on the next lines.
    DesktopAppRoot root(app(), []() -> QCoro::Task<> { co_return; });
    int after = 0;
    root.setAfterFirstFrame([&after] { ++after; });
    root.resize(1200, 800);
    root.show();
    ASSERT_TRUE(test::waitUntil([&] { return after > 0; }));
    EXPECT_EQ(root.status(), DesktopAppStatus::ready);
    // Keeps the event loop going a little longer, so that a second call would have time to arrive;
    // the count must still be 1.
    QTest::qWait(50);
    EXPECT_EQ(after, 1);
}

// What follows a ready journal (sync) runs only while the root is there to show it.
TEST_F(RootTest, APreparationThatEndsAfterTheRootWentStartsNothing) {
    bool release = false, ended = false, started = false;
    // Held by pointer so that the test can destroy the root while its preparation is asleep. The
    // flags are locals of the test and outlive the root, because the coroutine still uses them
    // afterwards.
    auto root = std::make_unique<DesktopAppRoot>(
        app(),
        [&release, &ended]() -> QCoro::Task<> {
            return [](auto *release, auto *ended) -> QCoro::Task<> {
                while (!*release)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                *ended = true;
            }(&release, &ended);
        },
        [&] { started = true; });
    root.reset();
    release = true;
    // The root's own continuation runs as the preparation ends.
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    EXPECT_FALSE(started);
}

TEST_F(RootTest, HighContrastReplacesBothPalettes) {
    auto *notifier = new AccessibilityNotifier({false, false});
    DesktopAppRoot root(app(notifier), []() -> QCoro::Task<> { co_return; });
    EXPECT_FALSE(root.showsHighContrast());
    // The first value switches high contrast; the second stays false throughout.
    notifier->setCurrent({true, false});
    EXPECT_TRUE(root.showsHighContrast());
    // Both palettes must change, not just the one for the theme on show, so a later theme switch
    // would keep the contrast.
    EXPECT_TRUE(currentLightPalette().highContrast);
    EXPECT_TRUE(currentDarkPalette().highContrast);
    notifier->setCurrent({false, false});
    EXPECT_FALSE(currentLightPalette().highContrast);
}

TEST_F(RootTest, OnlyAppearanceChangesRebuild) {
    DesktopAppRoot root(app(), []() -> QCoro::Task<> { co_return; });
    ASSERT_TRUE(test::waitUntil(
        [&] { return root.preferences().state().status == AppStateStatus::loaded; }));
    // Lets work left over from loading run before the count is taken, so that it is not mistaken
    // for an effect of the changes below.
    QCoreApplication::processEvents();
    const int before = root.rebuildCount();
    // Writing changes the stored value; the refresh event that follows makes the loaded state take
    // it up. Each change in this test needs both steps, in this order.
    PreferencesAccess().writePreference("time_format", "full");
    root.preferences().add(AppRefreshRequested{});
    QCoreApplication::processEvents();
    // A second pass gives anything queued during the first its turn, so a late rebuild would show
    // in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(root.rebuildCount(), before) << "a time format change does not rebuild";
    EXPECT_EQ(timeFormatOf(&root), TimeFormat::full) << "but the views read the new clock";
    PreferencesAccess().writePreference("time_format", "half");
    root.preferences().add(AppRefreshRequested{});
    EXPECT_TRUE(test::waitUntil([&] { return timeFormatOf(&root) == TimeFormat::half; }));
    EXPECT_EQ(root.rebuildCount(), before);
    PreferencesAccess().writePreference("theme_mode", "dark");
    root.preferences().add(AppRefreshRequested{});
    // Exactly one more than before: the two time format changes added nothing and the dark theme
    // added one.
    EXPECT_TRUE(test::waitUntil([&] { return root.rebuildCount() == before + 1; }));
    EXPECT_TRUE(root.showsDarkTheme());
    // The scheduled mode needs a timer for its next switch. Choosing a fixed mode afterwards must
    // disarm it, or the timer would still fire for a schedule no longer in use.
    PreferencesAccess().writePreference("theme_mode", "scheduled");
    root.preferences().add(AppRefreshRequested{});
    EXPECT_TRUE(test::waitUntil([&] { return root.scheduledThemeTimerArmed(); }));
    PreferencesAccess().writePreference("theme_mode", "light");
    root.preferences().add(AppRefreshRequested{});
    EXPECT_TRUE(test::waitUntil([&] { return !root.scheduledThemeTimerArmed(); }));
    PreferencesAccess().removePreference("theme_mode");
    PreferencesAccess().removePreference("time_format");
}

TEST_F(RootTest, SettingsThatSyncReceivedTakeEffectAtOnceInOneRefresh) {
    DesktopAppRoot root(app(), []() -> QCoro::Task<> { co_return; });
    ASSERT_TRUE(test::waitUntil(
        [&] { return root.preferences().state().status == AppStateStatus::loaded; }));
    // Starts from a known light theme, so that the later change to dark is visible whatever the
    // system's own theme is.
    PreferencesAccess().writePreference("theme_mode", "light");
    root.preferences().add(AppRefreshRequested{});
    ASSERT_TRUE(test::waitUntil(
        [&] { return root.preferences().state().themeModeSetting == QnThemeMode::light; }));
    EXPECT_FALSE(root.showsDarkTheme());
    const int before = root.receivedSettingsRefreshCount();

    // What settings sync does with a page of received values: writes, then announces.
    auto &source = ServiceRegistry::instance().locateService<SettingsSyncSource>();
    // Both values are stored before any key is announced, so the single refresh that follows finds
    // them together.
    PreferencesAccess().writePreference("theme_mode", "dark");
    PreferencesAccess().writePreference("time_format", "full");
    // Three announcements, one of them for a key whose value was not written here, must still end
    // in a single refresh: the count goes from before to before + 1.
    for (const char *key : {"theme_mode", "time_format", "home_view"})
        source.notifySettingChanged(QString::fromLatin1(key));
    EXPECT_TRUE(test::waitUntil([&] { return root.showsDarkTheme(); }));
    EXPECT_EQ(root.preferences().state().timeFormat, TimeFormat::full);
    // Gives a second refresh the chance to run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(root.receivedSettingsRefreshCount(), before + 1);
    // Another device removed them: the start-up defaults apply at once.
    PreferencesAccess().removePreference("theme_mode");
    PreferencesAccess().removePreference("time_format");
    for (const char *key : {"theme_mode", "time_format"})
        source.notifySettingChanged(QString::fromLatin1(key));
    EXPECT_TRUE(test::waitUntil([&] {
        return root.preferences().state().themeModeSetting == QnThemeMode::system &&
               root.preferences().state().timeFormat == TimeFormat::half;
    }));
    // With the preference gone the theme follows the system, so the expected value is asked of the
    // machine running the test.
    EXPECT_EQ(root.showsDarkTheme(), systemBrightness() == ThemeBrightness::dark);
}

TEST_F(RootTest, LanguageChangeRebuildsInTheNewLanguage) {
    // The preparation fails on purpose: the failure view stays up, and its title is a text known
    // in both languages.
    DesktopAppRoot root(app(), [&]() -> QCoro::Task<> {
        throw std::runtime_error("closed");
        co_return;
    });
    ASSERT_TRUE(test::waitUntil(
        [&] { return root.preferences().state().status == AppStateStatus::loaded; }));
    // Takes the first label that has text, in the order of the child search, and looks it up
    // afresh on each call, because a rebuild may replace the labels. Gives an empty string when
    // there is none.
    auto failureTitle = [&] {
        for (auto *label : root.findChildren<QLabel *>())
            if (!label->text().isEmpty())
                return label->text();
        return QString();
    };
    ASSERT_TRUE(test::waitUntil([&] { return root.status() == DesktopAppStatus::failed; }));
    EXPECT_EQ(failureTitle(), "Couldn't open the journal");
    PreferencesAccess().writePreference("app_language", "deutsch");
    root.preferences().add(AppRefreshRequested{});
    EXPECT_TRUE(test::waitUntil(
        [&] { return currentAppLocale() && currentAppLocale()->language == "de"; }));
    EXPECT_TRUE(test::waitUntil([&] {
        return failureTitle() == "Das Tagebuch konnte nicht geöffnet werden";
    })) << failureTitle().toStdString();
    PreferencesAccess().removePreference("app_language");
}

// The home window's settings command, its key and the account command open the
// dialog at their sections, one dialog at a time.
TEST_F(RootTest, SettingsCommandsOpenTheDialog) {
    DesktopAppRoot root(app(), []() -> QCoro::Task<> { co_return; });
    root.resize(1200, 800);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    ASSERT_TRUE(test::waitUntil([&] { return root.status() == DesktopAppStatus::ready; }));
    auto *home = root.findChild<HomeWindow *>();
    ASSERT_TRUE(home);
    // Dismisses whatever the overlay host shows, if a host has been made at all, and waits until
    // no settings screen is open, so that the next command starts from nothing. A failed ASSERT in
    // here leaves the lambda, not the test.
    auto closeAll = [&] {
        if (DtOverlayHost *host = DtOverlayHost::existing(&root))
            host->dismissAll();
        ASSERT_TRUE(test::waitUntil([] { return SettingsScreen::openCount() == 0; }));
    };

    HomeCommands commands = home->buildHomeCommands();
    ASSERT_TRUE(commands.settings);
    commands.settings();
    ASSERT_TRUE(test::waitUntil([&] { return shownSettingsScreen(&root) != nullptr; }));
    EXPECT_EQ(shownSettingsScreen(&root)->currentSection(), SettingsSectionId::appearance);
    // The dialog works on the root's own preferences object, not on a second one, so both see the
    // same state.
    EXPECT_EQ(shownSettingsScreen(&root)->preferences(), &root.preferences());
    closeAll();

    ASSERT_TRUE(commands.accountSettings);
    commands.accountSettings();
    ASSERT_TRUE(test::waitUntil([&] { return shownSettingsScreen(&root) != nullptr; }));
    EXPECT_EQ(shownSettingsScreen(&root)->currentSection(), SettingsSectionId::account);
    closeAll();

    home->activateWindow();
    QApplication::setActiveWindow(&root);
    home->setFocus();
    // The key goes to the widget that has the focus, as it would from a keyboard, with the home
    // window as the fallback when no widget has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : home, Qt::Key_Comma,
                    Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return shownSettingsScreen(&root) != nullptr; }));
    closeAll();
}

TEST_F(RootTest, OnlyAReturnFromHiddenOrMinimisedIsAResume) {
    QWidget window;
    // The root is a child of the plain window, which deletes it, so it is made with new and never
    // deleted here.
    auto *root = new DesktopAppRoot(app(), []() -> QCoro::Task<> { co_return; }, {}, &window);
    window.show();
    QCoreApplication::processEvents();
    QEvent activate(QEvent::WindowActivate), deactivate(QEvent::WindowDeactivate);
    // sendEvent delivers at once, so the pair has been handled in full before the count is read.
    QCoreApplication::sendEvent(&window, &deactivate);
    QCoreApplication::sendEvent(&window, &activate);
    EXPECT_EQ(root->resumeCount(), 0) << "focus moving between windows is no resume";
    // Hiding and showing again counts once. The first show, further up, was not counted, as the 0
    // above proves.
    window.hide();
    window.show();
    EXPECT_EQ(root->resumeCount(), 1);
}

TEST_F(RootTest, LockGateStandsOverEveryView) {
    bool locked = true;
    DesktopAppRoot root(app(), []() -> QCoro::Task<> { co_return; });
    // The gate has two parts: a question whether the app is locked, and a maker of the widget that
    // covers the views while it is. The flag is already true, so the cover must be on top straight
    // after this call.
    root.setLockGate({[&] { return locked; },
                      [] {
                          auto *w = new QWidget();
                          w->setObjectName("lock-screen");
                          return w;
                      }});
    auto *stack = root.findChild<QStackedLayout *>();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->currentWidget()->objectName(), "lock-screen");
    root.retry(); // not failed: nothing happens, and the lock stays
    EXPECT_EQ(stack->currentWidget()->objectName(), "lock-screen");
    locked = false;
    // Changing the flag has no effect by itself; this call makes the root ask the gate again.
    root.lockChanged();
    EXPECT_EQ(stack->currentWidget()->objectName(), "home-frame");
}

// The computer's name is read beside the start-up: starting the read returns at once,
// however long the system bus takes, and the first use of the name waits for it.
TEST(ComputerName, IsReadBesideTheStartAndWaitedForAtItsFirstUse) {
    std::mutex gate;
    // The test takes the mutex first, so the reader below cannot get past its own lock until the
    // test lets go. That stands for a system bus that is slow to answer.
    std::unique_lock held(gate);
    std::atomic<bool> read = false;
    QElapsedTimer started;
    started.start();
    startReadingComputerName([&gate, &read]() -> std::optional<QString> {
        std::lock_guard wait(gate);
        read = true;
        return QStringLiteral("Study laptop");
    });
    // A read on the calling thread would block on the mutex held above, so coming back quickly
    // shows that it runs elsewhere. The limit is generous so that a busy machine does not fail it.
    EXPECT_LT(started.elapsed(), 1000);
    // Gives the reader time to start and reach the mutex, so that the flag is still false because
    // it is blocked and not because it has yet to run.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(read);
    // Must come before computerName(), which waits for the read to end; with the mutex still held,
    // that wait would not finish.
    held.unlock();
    EXPECT_EQ(computerName(), QStringLiteral("Study laptop"));
    EXPECT_TRUE(read);
    // Read once: what is set afterwards stays.
    computerName() = std::nullopt;
    // computerName() hands out a reference to the stored value. An empty value set through it must
    // stay empty and not start another read.
    EXPECT_EQ(computerName(), std::nullopt);
}

// The theme switches at 08:00 and 18:00, and the next switch is strictly later than now: at 07:59
// it is 08:00, at 08:00 exactly it is already 18:00, and from 18:00 on it is 08:00 of the
// following day.
TEST(ThemeSchedule, NextSwitchTime) {
    const QDate d(2026, 5, 4);
    struct Case {
        QTime now;
        QDateTime expected;
    } cases[] = {
        {QTime(7, 59), QDateTime(d, QTime(8, 0))},
        {QTime(8, 0), QDateTime(d, QTime(18, 0))},
        {QTime(17, 59, 59), QDateTime(d, QTime(18, 0))},
        {QTime(18, 0), QDateTime(d.addDays(1), QTime(8, 0))},
        {QTime(23, 30), QDateTime(d.addDays(1), QTime(8, 0))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nextThemeSwitchTime(QDateTime(d, c.now)), c.expected)
            << c.now.toString().toStdString();
    EXPECT_EQ(desktopAppStatusText(DesktopAppStatus::failed), "DesktopAppStatus.failed");
}

} // namespace
} // namespace qn
