#include "app/start_application.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>
#include <algorithm>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <vector>

#include "app/app_globals.h"
#include "app/desktop_app.h"
#include "app/editor/editor_photo_pipeline.h"
#include "app/features/backup/backup_import.h"
#include "app/features/backup/backup_service.h"
#include "app/features/lock/app_lock_controller.h"
#include "app/features/reminders/reminder_controller.h"
#ifdef QN_TEST_BUILD
#include <QCoreApplication>

#include "app/dev/test_file_clipboard.h"
#include "engine/data_folder.h"
#endif
#ifdef QN_DEV_HARNESS
#include <QPointer>
#include <qcoro/qcorosignal.h>

#include "app/account/cloud_api_client.h"
#include "app/account/desktop_google_sign_in.h"
#include "app/features/account/account_commands.h"
#include "app/features/account/account_flows.h"
#include "app/harness/dev_harness.h"
#include "app/home/home_screen.h"
#include "app/home/home_window.h"
#include "app/photos/photo_importer.h"
#include "app/platform/platform_services.h"
#include "app/shell/window_close_controller.h"
#endif
#include "app/account/account_service.h"
#include "app/account/cloud_api_client.h"
#include "app/features/about/licence_registry.h"
#include "app/home/month_calendar.h"
#include "app/l10n/app_languages.h"
#include "app/l10n/app_locale.h"
#include "app/photo_sync/photo_blob_sync.h"
#include "app/photo_sync/photo_sync_reactions.h"
#include "app/photo_sync/removed_photo_sweep.h"
#include "app/photos/photo_file_store.h"
#include "app/platform/accessibility.h"
#include "app/platform/platform_services.h"
#include "app/register_services.h"
#include "app/settings/preferences_access.h"
#include "app/settings/settings_store.h"
#include "app/settings/startup_seeds.h"
#include "app/shell/window_close_controller.h"
#include "app/shell/window_controller.h"
#include "app/shell/window_layout.h"
#include "app/startup_maintenance.h"
#include "app/store/day_keys.h"
#include "app/store/entry_repository.h"
#include "app/store/entry_use_cases.h"
#include "app/store/journal_database.h"
#include "app/store/replan_requester.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/sync_service.h"
#include "app/sync/sync_store.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_fonts.h"
#include "component_qn/qn_icons.h"
#include "core/log.h"
#include "core/private_files.h"
#include "core/service_registry.h"
#include "desktop_qn/dt_day_periods.h"
#include "desktop_qn/keyboard_mode.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/font_match_cache.h"
#include "engine/font_warm_up.h"
#include "l10n_runtime/date_format.h"
#ifdef QN_TEST_BUILD
#include "app/account/session_vault.h"
#include "app/dev/vault/file_session_vault.h"
#endif

namespace qn {
namespace {

// The clean-up of what earlier runs left, which the services must outlive.
QFuture<void> &earlierRunsCleaning() {
    static QFuture<void> cleaning;
    return cleaning;
}

// The chosen family's four weights are registered on the background pool and fontconfig
// fills the font database on the warm-up's thread while the window and the journal open:
// on the UI thread that took 20-40 ms in the middle of building the home window, at the
// first text measured. The database locks itself, so a UI-thread lookup meanwhile waits
// instead of filling it twice. The returned registration is waited for before anything
// shows text, so the first frame needs no font swap.
// Waited for before the application goes: the font database goes with it.
QFuture<void> &fontDatabaseFilling() {
    static QFuture<void> filling;
    return filling;
}

// What the last start asked of fontconfig and of the icons, worked out again ahead of this
// start's own asks. Only what is worked out ahead comes from these files, never an answer.
QString startRecordFile(const QString &name) {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(name);
}

QString fontPatternsFile() {
    return startRecordFile(QStringLiteral("font-patterns.txt"));
}

QString iconImagesFile() {
    return startRecordFile(QStringLiteral("icon-images.txt"));
}

QByteArray &fontPatternsRead() {
    static QByteArray read;
    return read;
}

QByteArray readStartRecord(const QString &path) {
    constexpr qint64 kMostBytes = 256 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMostBytes)
        return {};
    return file.read(kMostBytes);
}

QByteArrayList sortedLines(const QByteArray &text) {
    QByteArrayList lines = text.split('\n');
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Writes what this start recorded once its first full frame is drawn, when it differs
// from what was read; a file that cannot be written only costs the next start its head
// start.
void saveStartRecordInBackground(const QString &path, QByteArray (*recorded)(),
                                 QFuture<QByteArray> read) {
    (void)QtConcurrent::run([path, recorded, read]() mutable {
        const QByteArray lines = recorded();
        if (lines.isEmpty() || sortedLines(lines) == sortedLines(read.result()))
            return;
        if (!makePrivateFolder(QFileInfo(path).absolutePath()))
            return;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (file.write(lines) == lines.size())
            (void)file.commit();
    });
}

// What the first frame would otherwise make on the UI thread and the process keeps, made
// beside the set-up: the first date a view formats loads ICU's locale data and its list of
// locales (2.5 to 4 ms), and each kind of date the home views show needs its pattern
// worked out and a formatter (0.3 to 0.7 ms; made here for the UI thread to take), the
// first icon painted builds the tables the
// drawings are found by (0.6 to 1 ms), and the icons the last start's first frame showed
// are rendered (0.8 to 2 ms). Returns the icons' record as read.
QFuture<QByteArray> prepareFirstFrameInBackground(AppLanguages language) {
    return QtConcurrent::run([locale = localeIdName(localeForLanguage(language)),
                              icons = iconImagesFile()] {
        // The day titles of this year and of others, the month's title, the times and
        // the weekdays over the month.
        prepareDateFormats(
            {QStringLiteral("MMMMEEEEd"), QStringLiteral("yMMMMEEEEd"), QStringLiteral("yMMMM")},
            {QStringLiteral("HH:mm"), QStringLiteral("hh:mm a"), weekdayHeaderPattern(locale)},
            locale);
        // The month the calendar opens on, its 42 day names 0.4 ms of the first render.
        prepareMonthCalendarTexts(QDate::currentDate(), locale);
        prepareQnIconTables();
        QByteArray lines = readStartRecord(icons);
        prepareQnIconImages(lines);
        return lines;
    });
}

QFuture<QString> loadFontsInBackground(QnFontFamily family) {
    auto registering = std::make_shared<QPromise<QString>>();
    QFuture<QString> registered = registering->future();
    registering->start();
    (void)QtConcurrent::run([family, patterns = fontPatternsFile(), registering] {
        try {
            fontPatternsRead() = readStartRecord(patterns);
            // Fontconfig's configuration, read beside the application's set-up.
            awaitFontconfigWarmUp();
            loadQnFontFamily(family);
            registering->addResult(qnFontDatabaseFamily(family));
        } catch (...) {
            registering->setException(std::current_exception());
        }
        // The fill begins now, not once the threads below have started (0.2 to 0.35 ms).
        registering->finish();
        // After the registration, which would drop what they found: beside the fill, on
        // threads the start leaves free. With fewer than three cores they would only
        // queue before the fill.
        const int spare = std::min(QThread::idealThreadCount() - 2, 3);
        if (spare > 0)
            matchFontPatternsAhead(fontPatternsRead(), spare);
    });
    // The fill on the warm-up's thread, whose heap is ready for it (font_warm_up.h).
    auto filled = std::make_shared<QPromise<void>>();
    fontDatabaseFilling() = filled->future();
    filled->start();
    runOnFontThread([family, registered, filled]() mutable {
        try {
            registered.waitForFinished();
            (void)QFontDatabase::families();
            // The family's fallbacks are kept in the database too, for every thread. Qt
            // works them out with a font's first engine only when the font names a family
            // to fall back on, as the kit's fonts do.
            (void)QFontMetricsF(qnMakeFamilyFont(family)).height();
        } catch (...) {
            filled->setException(std::current_exception());
        }
        filled->finish();
    });
    return registered;
}

} // namespace

QCoro::Task<> prepareJournalSteps(std::shared_ptr<QPromise<void>> lockAnswered) {
    auto &registry = ServiceRegistry::instance();
    // Finished however the lock's step ends: what waits for it never waits for more.
    struct Answered {
        std::shared_ptr<QPromise<void>> promise;
        void finish() {
            if (promise)
                promise->finish();
            promise.reset();
        }
        ~Answered() { finish(); }
    } answered{std::move(lockAnswered)};
    // Only the holder of the data folder's lock opens the journal in it.
    co_await ensureDataFolderLocked(&(Engine::instance().messenger()));
    // A cheap first read opens the journal and upgrades it when needed; a journal path
    // that is no regular file is refused there (JournalFileError), a foreign file fails
    // its read. The whole day index follows the home window, on a low-priority read.
    auto entries = registry.makeService<EntryRepository>();
    QCoro::Task<> checked = entries->checkJournal();
    answered.finish();
    // What earlier runs left in the temporary folders goes on a worker, beside the
    // journal's open: listing the cache and temporary folders is file system work that
    // would otherwise hold the UI thread on its way to the first frame. It ends before
    // the home window can start an export or an import of its own.
    BackupService &backup = registry.locateService<BackupService>();
    // A retry after a failed start cleans once the last try's clean-up has ended.
    earlierRunsCleaning().waitForFinished();
    QFuture<void> cleaned = earlierRunsCleaning() = QtConcurrent::run([&backup] {
        backup.cleanBackupTemp();
        cleanTemporaryFolders(TemporaryFolders::ofProcess());
    });
    co_await std::move(checked);
    // The clock's node is this computer's device id, kept in the sync meta keys.
    auto &syncStore = registry.locateService<SyncStore>();
    const QString deviceKey = QStringLiteral("hlc_device");
    const std::optional<QString> device = co_await syncStore.getMeta(deviceKey);
    const QString deviceId = device && !device->isEmpty() ? *device : newUid();
    co_await registry.locateService<HlcClock>().restoreFromStore(deviceId);

    // Orphan photos and the reminders' plan, in the background; then the clean-up begun
    // above.
    co_await registry.makeService<StartupMaintenance>()->run();
    co_await cleaned;
    // The temporary folders of processes that ended without cleaning up.
    sweepStaleTemporaryFoldersInBackground(TemporaryFolders::ofProcess());
}

namespace {

// The preparation started before the window is set up, handed to the root that awaits it
// first; a retry after a failure prepares anew.
QCoro::Task<> prepareJournalOnce(std::shared_ptr<std::optional<QCoro::Task<>>> early) {
    if (*early) {
        QCoro::Task<> started = std::move(**early);
        early->reset();
        co_await std::move(started);
        co_return;
    }
    co_await prepareJournalSteps();
}

} // namespace

void startSyncAfterPreparation() {
    auto &registry = ServiceRegistry::instance();
    // Sync comes up beside the journal, never in its way: the session read and the first
    // cycle run on while the window fills. Quitting waits for a running cycle to end.
    SyncService &sync = registry.locateService<SyncService>();
    sync.ensureSyncServiceStarted();
    static bool quitHooked = false;
    if (quitHooked)
        return;
    quitHooked = true;
    // Photos follow the cycles: uploads after each one, the files of photos removed
    // elsewhere swept once their rows are gone. They live as long as the process and
    // are never destroyed: at exit the streams they listen to are already gone.
    [[maybe_unused]] static auto *photoReactions = new PhotoSyncReactions(
        PhotoSyncReactions::Parts{.statuses = sync.engine().statusStream(),
                                  .account = registry.locateService<AccountService>(),
                                  .photos = registry.locateService<PhotoBlobSync>(),
                                  .beforeUploads = {}});
    [[maybe_unused]] static auto *removedPhotos = new RemovedPhotoSweep(
        RemovedPhotoSweep::Parts{.notifier = sync.journalChanges(),
                                 .db = registry.locateService<JournalDatabase>(),
                                 .files = registry.locateService<PhotoFileStore>(),
                                 .replanner = registry.locateService<ReplanRequester>()});
    registry.locateService<WindowCloseController>().addFlushHook([&sync]() -> QCoro::Task<bool> {
        return [](auto *sync) -> QCoro::Task<bool> {
            co_await sync->engine().quiesce();
            co_return true;
        }(&sync);
    });
}

#ifdef QN_TEST_BUILD
// A test run may hand in a signed-in session through its environment; without a
// seed nothing happens. A seed that cannot be read is logged and left out.
QCoro::Task<> writeSeededTestSession(ServiceRegistry &registry) {
    const QString seed = qEnvironmentVariable(kSessionSeedVariable);
    if (seed.trimmed().isEmpty())
        co_return;
    auto *vault = dynamic_cast<FileSessionVault *>(&registry.locateService<SessionVault>());
    if (!vault)
        co_return;
    std::exception_ptr error;
    try {
        co_await writeTestSession(vault, seed);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        logError("conta: falha ao gravar a sessão de prova: ", error);
}
#endif

#ifdef QN_DEV_HARNESS
// How the journal's preparation ended, once it has; "preparing" only when the root went
// or a minute passed first.
static QCoro::Task<QString> waitForPreparation(QPointer<DesktopAppRoot> root) {
    if (root && root->status() == DesktopAppStatus::preparing)
        co_await qCoro(root.data(), &DesktopAppRoot::statusChanged, std::chrono::minutes(1));
    co_return enumName(root ? root->status() : DesktopAppStatus::preparing);
}
#endif

void stopApplication() {
    fontDatabaseFilling().waitForFinished();
    earlierRunsCleaning().waitForFinished();
    ServiceRegistry &registry = ServiceRegistry::instance();
    // A quit during start-up leaves tasks waiting on the database; closing it first
    // resumes them while the services they run in are all still there.
    if (registry.isBuilt<JournalDatabase>())
        registry.locateService<JournalDatabase>().close();
    registry.teardown();
}

QCoro::Task<> startApplication() {
    startupStopwatch().start();
    processStartTime() = QDateTime::currentDateTime();
    ServiceRegistry &registry = ServiceRegistry::instance();
    registerServices(registry);
    // The fonts first: the window's first text waits for their fill and the family's
    // fallbacks, which take longer than the rest of the set-up before it.
    auto store = registry.makeService<SettingsStore>();
    const QnFontFamily fontFamily = readStartupFontFamily(*store);
    // Fontconfig reads the kit's fonts beside the rest of the set-up, one thread each,
    // instead of one after the other in their registration, on the way to the fill.
    queryFontFacesAhead(qnFontFaceBytes(fontFamily));
    QFuture<QString> fonts = loadFontsInBackground(fontFamily);
    const StartupSeeds seeds =
        readStartupSeeds(*store, systemPreferredLocales(), processLocaleName(), fontFamily);

    // Key presses count towards the kit's keyboard mode from the very start.
    ensureKeyboardModeObservers();

    startReadingComputerName();

#ifdef QN_TEST_BUILD
    // The fields' copy and paste go through a file an automated driver can reach.
    new FileClipboardText(dataFolderForBuild(true, QN_TEST_DATA_FOLDER) +
                              QStringLiteral("/clipboard/text.txt"),
                          QCoreApplication::instance());
#endif

#ifdef QN_TEST_BUILD
    co_await writeSeededTestSession(registry);
    beginTestRunKeepAwake(registry.locateService<KeepAwakeService>());
#endif
    // The lock's state comes before the first frame, so a locked journal never shows.
    registry.locateService<AppLockController>().loadAppLock();

    // The licence list's sources, once per process; nothing is read until the list is shown.
    static const bool licencesRegistered = [] {
        registerFontLicences();
        registerLibraryLicences();
        return true;
    }();
    (void)licencesRegistered;

    // Dates in every locale, with the Esperanto patterns ICU lacks.
    registerEsperantoDateFormats();
    // The kit's time field takes the Esperanto AM and PM from the same data.
    const QStringList &esperantoAmPm = esperantoDateSymbols().amPms;
    registerDtDayPeriods(QStringLiteral("eo"),
                         {esperantoAmPm.value(0), esperantoAmPm.value(1), false});

    QFuture<QByteArray> iconsRead = prepareFirstFrameInBackground(seeds.language);

    // The search index's build waits for the first full frame, so the first pages never
    // queue behind one of its slices.
    registry.locateService<JournalDatabase>().holdIdleWork(true);
    // The data folder's lock and the journal's open and check run on while the window is
    // set up and the fonts load, instead of after them.
    auto lockAnswered = std::make_shared<QPromise<void>>();
    const QFuture<void> lockAnswer = lockAnswered->future();
    lockAnswered->start();
    auto early = std::make_shared<std::optional<QCoro::Task<>>>(prepareJournalSteps(lockAnswered));
    lockAnswered.reset();

    // The window shows before the host's accessibility flags and the root arrive
    // (a slow portal can take a while): its first frame is in the seeds' theme.
    const AccessibilityFlags overrides = buildAccessibilityOverrides();
    if (EngineView *view = Engine::instance().view()) {
        QWidget *top = view->window();
        QPalette palette = top->palette();
        palette.setColor(QPalette::Window, firstFrameBackground(seeds, overrides));
        top->setPalette(palette);
        top->setAutoFillBackground(true);
    }
    // Asked beside the lock, the flags are usually in once the window is set up: the root
    // then joins the window before its first paint, instead of after it, when showing it
    // waits up to 4 ms for the display server to take that frame.
    auto *notifier = new AccessibilityNotifier(overrides);
    QCoro::Task<> flagsRead = watchHostAccessibility(&(Engine::instance().messenger()), notifier);

    // The host answers for the lock within two turns of the event loop. The window's set-up
    // and first paint come after: the journal opens on its thread meanwhile.
    co_await lockAnswer;
    const DtWindowLayout layout =
        co_await registry.locateService<WindowLayoutStore>().loadWindowLayout();
    WindowController &window = registry.locateService<WindowController>();
    co_await window.setUpMainWindow(layout.bounds, QSizeF(1280, 820), QSizeF(900, 600),
                                    QStringLiteral("Quillnest"), DtTitleBarStyle::hidden);

    co_await std::move(flagsRead);

    auto prepare = [early]() { return prepareJournalOnce(early); };
    fonts.waitForFinished();
    // Made in the view: a root without a parent is a window of its own, which the theme's
    // palette and font changes in its set-up reach again later, as posted events that
    // repaint the whole window a second time.
    auto *root = new DesktopAppRoot(DesktopApp{seeds, layout, &window, notifier}, prepare,
                                    startSyncAfterPreparation, Engine::instance().view());
    // The reminders' connections to the notification server (a round trip on a real
    // session bus), the search index's idle build and the image formats' load come after
    // the first full frame.
    root->setAfterFirstFrame([iconsRead] {
        auto &registry = ServiceRegistry::instance();
        registry.locateService<JournalDatabase>().holdIdleWork(false);
        registry.locateService<ReminderController>().startReminders();
        loadImageFormatsInBackground();
        // The fonts' record was read before the root was made.
        saveStartRecordInBackground(fontPatternsFile(), recordedFontPatterns,
                                    QtFuture::makeReadyFuture(fontPatternsRead()));
        saveStartRecordInBackground(iconImagesFile(), recordedQnIconImages, iconsRead);
    });
    if (EngineView *view = Engine::instance().view())
        view->runApp(root);

#ifdef QN_DEV_HARNESS
    // A developer build: the harness's commands and their channel, once the root shows.
    if (const auto config = devHarnessConfig()) {
        DevHarnessContext context;
        context.config = *config;
        context.window = &window;
        context.closeController = &registry.locateService<WindowCloseController>();
        context.messenger = &Engine::instance().messenger();
        context.rootWindow = []() -> QWidget * {
            EngineView *view = Engine::instance().view();
            return view ? view->window() : nullptr;
        };
        context.preparation = [root = QPointer<DesktopAppRoot>(root)] {
            return waitForPreparation(root);
        };
        context.editor = []() -> const EntryEditorController * {
            EngineView *view = Engine::instance().view();
            auto *home = view ? view->window()->findChild<HomeWindow *>() : nullptr;
            auto *screen = home ? dynamic_cast<HomeScreen *>(home->screen()) : nullptr;
            return screen ? &screen->editor() : nullptr;
        };
        context.backup = &registry.locateService<BackupService>();
        context.countEntries = [&registry]() -> QCoro::Task<std::int64_t> {
            auto dayIndex = registry.makeService<LoadDayIndex>();
            const EntryFilter everything;
            const DayIndex index = co_await dayIndex->loadDayIndex(everything);
            co_return index.total;
        };
        context.fileDialogs = &registry.locateService<FileDialogs>();
        context.clipboard = &registry.locateService<ClipboardAdapter>();
        context.transcoder = &registry.locateService<PhotoTranscoder>();
        context.database = &registry.locateService<JournalDatabase>();
        context.journalChanges = &registry.locateService<SyncService>().journalChanges();
        context.deviceNames = &registry.locateService<DeviceNameLookup>();
        context.startupElapsed = [] { return startupStopwatch().elapsed(); };
        context.account = &registry.locateService<AccountService>();
        context.sync = &registry.locateService<SyncService>();
        context.syncStore = &registry.locateService<SyncStore>();
        context.cloud = &registry.locateService<CloudApiClient>();
        context.photoSync = &registry.locateService<PhotoBlobSync>();
        context.photoFiles = &registry.locateService<PhotoFileStore>();
        context.accountScreens = [&registry] { return accountScreenServices(registry); };
        context.reminders = &registry.locateService<ReminderController>();
        context.lock = &registry.locateService<AppLockController>();
        context.authenticator = &registry.locateService<SystemAuthenticator>();
        startDevHarness(std::move(context));
    }
#endif
}

} // namespace qn
