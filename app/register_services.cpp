/*
 * Fills a ServiceRegistry with closures that build the program's objects on demand and look up
 * their dependencies in the same registry. registerServices runs the core registrations first and
 * later the overrides that replace two plain defaults. Singletons such as JournalDatabase,
 * JournalDao and Clock carry the shared state, while factory types give each caller an object of
 * its own on top of them. Closures hold the registry by reference, so it has to outlive them. The
 * order between groups is free because look-ups happen later, but the overrides have to come
 * before anything resolves what they replace.
 */
#include "app/register_services.h"
#include "app/startup_maintenance.h"

#include "app/cloud_photo_downloads.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <QSysInfo>
#include <QSystemTrayIcon>

#include "app/account/account_actions.h"
#include "app/account/account_photo_cache.h"
#include "app/account/account_service.h"
#include "app/account/cloud_api_client.h"
#include "app/account/desktop_google_sign_in.h"
#include "app/account/device_descriptor.h"
#include "app/account/keychain_session_vault.h"
#include "app/account/marked_session_vault.h"
#include "app/app_globals.h"
#include "app/dev/test_authenticator.h"
#include "app/dev/test_file_clipboard.h"
#include "app/dev/test_file_dialogs.h"
#include "app/dev/test_reminder_notifier.h"
#include "app/editor/editor_photo_pipeline.h"
#include "app/editor/editor_timers.h"
#include "app/editor/entry_editor_controller.h"
#include "app/features/about/more_section.h"
#include "app/features/account/account_commands.h"
#include "app/features/account/account_flows.h"
#include "app/features/account/account_section.h"
#include "app/features/backup/backup_service.h"
#include "app/features/backup/data_section.h"
#include "app/features/lock/app_lock_controller.h"
#include "app/features/lock/app_lock_state.h"
#include "app/features/lock/pam_authenticator.h"
#include "app/features/lock/privacy_section.h"
#include "app/features/reminders/in_process_reminder_scheduler.h"
#include "app/features/reminders/notification_permission_service.h"
#include "app/features/reminders/reminder_controller.h"
#include "app/features/reminders/reminder_replanner.h"
#include "app/features/reminders/reminder_section.h"
#include "app/features/reminders/system_reminder_notifier.h"
#include "app/features/settings/settings_section_parts.h"
#include "app/l10n/loopback_page_texts.h"
#include "app/photo_sync/cloud_photo_keep_awake.h"
#include "app/photo_sync/photo_blob_client.h"
#include "app/photo_sync/photo_blob_sync.h"
#include "app/photo_sync/sync_sign_out.h"
#include "app/photos/photo_importer.h"
#include "app/photos/photo_use_cases.h"
#include "app/platform/platform_services.h"
#include "app/settings/app_preferences_controller.h"
#include "app/settings/preferences_access.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_sync_mark.h"
#include "app/shell/native_window.h"
#include "app/shell/window_close_controller.h"
#include "app/shell/window_controller.h"
#include "app/shell/window_layout.h"
#include "app/store/database_compactor.h"
#include "app/store/entry_repository.h"
#include "app/store/entry_use_cases.h"
#include "app/store/journal_dao.h"
#include "app/store/journal_database.h"
#include "app/store/photo_file_deleter.h"
#include "app/store/photo_repository.h"
#include "app/store/prompt_repository.h"
#include "app/store/replan_requester.h"
#include "app/store/tag_repository.h"
#include "app/store/tag_use_cases.h"
#include "app/store/transaction_runner.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/outbox_notifier.h"
#include "app/sync/settings_sync_source.h"
#include "app/sync/sync_change_recorder.h"
#include "app/sync/sync_service.h"
#include "app/sync/sync_store.h"
#include "core/log.h"
#include "core/service_registry.h"
#include "engine/data_folder.h"
#include "l10n_runtime/localization_scope.h"
#ifdef QN_TEST_BUILD
#include "app/dev/vault/file_session_vault.h"
#endif
#include "engine/engine.h"
#include "engine/engine_view.h"

namespace qn {
namespace {

// The settings store's marks go to settings sync, which keeps them until it starts.
class SettingsSourceMark final : public SettingsSyncMark {
public:
    explicit SettingsSourceMark(SettingsSyncSource &source)
        : m_source(source) {}
    QCoro::Task<> mark(QString key) override { return m_source.mark(std::move(key)); }

private:
    SettingsSyncSource &m_source;
};

// The editor's notice names the device that also changed an entry: the account's
// device list knows the names of the stamps' nodes.
class AccountDeviceNameLookup final : public DeviceNameLookup {
public:
    AccountDeviceNameLookup(AccountService &account, CloudApiClient &client)
        : m_names(account, client) {}
    QCoro::Task<std::optional<QString>> deviceNameOf(std::optional<QString> stamp) override {
        // An entry without a stamp has no node to look up, so the answer is nullopt at once and
        // the account's device list is not consulted.
        if (!stamp)
            co_return std::nullopt;
        co_return co_await m_names.deviceNameForStamp(*stamp);
    }

private:
    AccountDeviceNames m_names;
};
#ifdef QN_TEST_BUILD
// A constant rather than a macro test, so both branches of each if on it are compiled in both
// builds. The test doubles' headers and the QN_TEST_ macros they use therefore have to be
// available in an ordinary build too; code that cannot meet that uses #ifdef QN_TEST_BUILD
// instead.
constexpr bool kTestBuild = true;
#else
constexpr bool kTestBuild = false;
#endif

QString testDataFolder();

// The reminder's back end: in a test build the double with its state file; otherwise
// the desktop's notification service, with this process keeping the schedule.
std::unique_ptr<ReminderNotifier> makeReminderNotifier(ServiceRegistry &r) {
    auto now = [&r] { return r.locateService<Clock>().now(); };
    if (kTestBuild) {
        // Both names come from the build configuration. Where a look-up gives no value, the
        // fallbacks below apply, macos for the profile and notAsked for the permission, so the
        // double is built in any case.
        const auto profile = reminderPlatformFromName(QStringLiteral(QN_TEST_REMINDER_PROFILE));
        const auto permission =
            notificationPermissionFromName(QStringLiteral(QN_TEST_NOTIFICATION_PERMISSION));
        return std::make_unique<TestReminderNotifier>(
            testDataFolder() + QStringLiteral("/notifications.json"),
            profile.value_or(ReminderPlatform::macos),
            permission.value_or(NotificationPermissionStatus::notAsked), std::move(now));
    }
    return std::make_unique<InProcessReminderScheduler>(std::make_unique<SystemReminderNotifier>(),
                                                        std::move(now));
}

void registerReminderServices(ServiceRegistry &r) {
    r.registerLazySingleton<ReminderNotifier>([&r] { return makeReminderNotifier(r); });
    // The notifier is resolved when the replanner is built and stays fixed, while the clock,
    // settings and texts are resolved afresh at each call. A plan made after a settings change
    // therefore reads through a new SettingsStore instead of one held since the start.
    r.registerLazySingleton<ReminderReplanner>([&r] {
        return std::make_unique<ReminderReplanner>(ReminderReplanner::Parts{
            .notifier = &r.locateService<ReminderNotifier>(),
            .now = [&r] { return r.locateService<Clock>().now(); },
            .settings = [&r] { return loadReminderSettings(*r.makeService<SettingsStore>()); },
            .texts = [&r] { return reminderTextsFor(*r.makeService<SettingsStore>()); },
            .writtenDays = [&r](QString first, QString last) -> QCoro::Task<QSet<QString>> {
                // The inner lambda captures nothing and takes its data as parameters. Coroutine
                // parameters are moved into the coroutine frame and live as long as it does, while
                // captures stay in the closure object, which may be gone when the coroutine
                // resumes after its co_await. Turning the outer lambda itself into the coroutine
                // would leave r reachable only through that closure.
                return [](ServiceRegistry *r, QString first,
                          QString last) -> QCoro::Task<QSet<QString>> {
                    auto entries = r->makeService<EntryRepository>();
                    co_return co_await entries->dayKeysWithEntries(first, last);
                }(&r, std::move(first), std::move(last));
            },
            .creationTimesOfDay = [&r](QString day) -> QCoro::Task<std::vector<QDateTime>> {
                return [](ServiceRegistry *r, QString day) -> QCoro::Task<std::vector<QDateTime>> {
                    auto entries = r->makeService<EntryRepository>();
                    std::vector<QDateTime> times;
                    // One time per entry, in the order the repository returns them and without
                    // merging equal ones: entries created at 09:00 and 21:30 give two times, and a
                    // day without entries gives an empty vector.
                    for (const EntryWithDetails &e : co_await entries->entriesOfDay(day))
                        times.push_back(e.entry.createdAt);
                    co_return times;
                }(&r, std::move(day));
            }});
    });
    r.registerLazySingleton<ReplanRequester>([&r] {
        return std::make_unique<ReminderReplanRequests>(r.locateService<ReminderReplanner>());
    });
    r.registerLazySingleton<ReminderController>([&r] {
        ReminderNotifier *notifier = &r.locateService<ReminderNotifier>();
        return std::make_unique<ReminderController>(ReminderController::Parts{
            .notifier = notifier,
            .replanner = &r.locateService<ReminderReplanner>(),
            .now = [&r] { return r.locateService<Clock>().now(); },
            .showMainWindow = [&r]() -> QCoro::Task<> {
                return r.locateService<WindowCloseController>().showMainWindow();
            },
            .watchSyncedKeys =
                [&r](std::function<void(const QString &)> onKey) {
                    return r.locateService<SettingsSyncSource>().changes().subscribe(
                        std::move(onKey));
                },
            // A tap while locked waits for the unlock.
            .lock = ReminderLockAccess{.isLocked =
                                           [&r] {
                                               // isRegistered comes first so that a registry
                                               // without AppLockState counts as unlocked, and the
                                               // look-up on the right runs only when the type is
                                               // there.
                                               return r.isRegistered<AppLockState>() &&
                                                      r.locateService<AppLockState>().locked();
                                           },
                                       .whenUnlocked =
                                           [&r](std::function<void()> onUnlock) {
                                               AppLockState &state =
                                                   r.locateService<AppLockState>();
                                               // The state is both sender and context object, so
                                               // the connection ends with it at the latest. Only
                                               // later signals count: if the journal is already
                                               // unlocked, nothing calls onUnlock until
                                               // lockedChanged(false) comes, so isLocked has to be
                                               // asked first.
                                               auto connection = QObject::connect(
                                                   &state, &AppLockState::lockedChanged, &state,
                                                   [onUnlock = std::move(onUnlock)](bool locked) {
                                                       // lockedChanged(true) is ignored. The connection is
                                                       // not single-shot, so until it is disconnected
                                                       // onUnlock runs again at each later unlock.
                                                       if (!locked)
                                                           onUnlock();
                                                   });
                                               // The connection handle is copied into the closure
                                               // because the local one ends with this call;
                                               // dropping this closure unrun would leave the signal
                                               // connected.
                                               return Subscription([connection] {
                                                   QObject::disconnect(connection);
                                               });
                                           }},
            .scheduler = [notifier]() -> InProcessReminderScheduler * {
                // The schedule may sit in the notifier itself or, in a test build, behind the
                // double, which hands out its own. A notifier of another type gives nullptr, so
                // the controller has to cope with having no in-process scheduler.
                if (auto *scheduler = dynamic_cast<InProcessReminderScheduler *>(notifier))
                    return scheduler;
                if (auto *double_ = dynamic_cast<TestReminderNotifier *>(notifier))
                    return double_->scheduler();
                return nullptr;
            }});
    });
    r.registerFactory<NotificationPermissionService>([&r] {
        // The system's permission prompt must not lock the journal.
        return std::make_unique<NotificationPermissionService>(
            r.locateService<ReminderNotifier>(), r.makeService<SettingsStore>(),
            [&r](std::function<QCoro::Task<>()> prompt) {
                return runWithLockSuppressed<void>(&(r.locateService<AppLockState>()),
                                                   std::move(prompt));
            });
    });
    // Closures again, so installing the section builds no reminder service; each is resolved when
    // the section asks. The tray is also tested at that moment, since it can appear or vanish
    // while the program runs.
    installSettingsSection(
        SettingsSectionId::reminder,
        reminderSettingsSection(ReminderSectionParts{
            .permission = [&r] { return r.makeService<NotificationPermissionService>(); },
            .controller = [&r] { return &r.locateService<ReminderController>(); },
            .replanner = [&r] { return &r.locateService<ReminderReplanner>(); },
            .keepsRunningWhenClosed = [] { return QSystemTrayIcon::isSystemTrayAvailable(); }}));
}

// The backup reaches the app lock through what it asks of it.
class AppLockBackupAccess final : public BackupLockAccess {
public:
    // A thin adapter over the shared AppLockState: it owns nothing and must not outlive the state.
    // It keeps no count of its own, so the backup has to match each beginSuppression with one
    // endSuppression.
    explicit AppLockBackupAccess(AppLockState &state)
        : m_state(state) {}
    bool isLockEnabled() const override { return m_state.enabled(); }
    QCoro::Task<LockAuthOutcome> authenticateForLock(QString reason) override {
        return m_state.authenticateForLock(std::move(reason));
    }
    void beginSuppression() override { m_state.beginSuppression(); }
    void endSuppression() override { m_state.endSuppression(); }

private:
    AppLockState &m_state;
};

// The system's file dialogs, with the lock held off while one is up: a dialog of
// the program's own makes the window inactive, which must not lock the journal.
class LockSuppressedFileDialogs final : public FileDialogs {
protected:
    QStringList runOpenDialog(const QString &filter, const QString &startFolder) override {
        // The named guard lives until the base call has returned its paths, and its destructor
        // also runs if that call throws. Written as an unnamed Suppressed(), it would end at the
        // semicolon and the lock would be live again while the dialog is up.
        Suppressed held;
        return FileDialogs::runOpenDialog(filter, startFolder);
    }
    QString runSaveDialog(const QString &filter, const QString &startFolder,
                          const QString &suggestedName) override {
        Suppressed held;
        return FileDialogs::runSaveDialog(filter, startFolder, suggestedName);
    }

private:
    // Uses ServiceRegistry::instance() because the dialogs are built by a lambda that captures no
    // registry. AppLockState must therefore be registered in that global instance, whichever
    // registry registerServices was given.
    struct Suppressed {
        Suppressed() {
            ServiceRegistry::instance().locateService<AppLockState>().beginSuppression();
        }
        ~Suppressed() {
            ServiceRegistry::instance().locateService<AppLockState>().endSuppression();
        }
    };
};

// The lock: one authenticator, shared by its state and its controller.
void registerLockServices(ServiceRegistry &r) {
    // Three outcomes. An ordinary build uses PAM and leaves configDir as Parts sets it. A test
    // build with QUILLNEST_TEST_PAM_DIR set uses PAM with that folder. A test build where the
    // variable is unset or empty uses TestAuthenticator, since qEnvironmentVariable gives an empty
    // string in both cases.
    r.registerLazySingleton<SystemAuthenticator>([]() -> std::unique_ptr<SystemAuthenticator> {
        PamAuthenticator::Parts parts;
        if (kTestBuild) {
            // A test build checks passwords with PAM only against a folder of service
            // files of the test's own; otherwise it answers as it was built to.
            parts.configDir = qEnvironmentVariable("QUILLNEST_TEST_PAM_DIR");
            if (parts.configDir.isEmpty())
                return std::make_unique<TestAuthenticator>();
        }
        // Evaluated when a prompt needs its context, not when the authenticator is built, because
        // focus and view change over time. Without an engine view, root is null and the active
        // window is the last resort; lockPromptContext makes the choice.
        parts.promptContext = []() -> QWidget * {
            EngineView *view = Engine::instance().view();
            return lockPromptContext(QApplication::focusWidget(), view ? view->root() : nullptr,
                                     view ? view->window() : QApplication::activeWindow());
        };
        return std::make_unique<PamAuthenticator>(std::move(parts));
    });
    r.registerLazySingleton<AppLockState>([&r] {
        return std::make_unique<AppLockState>(r.locateService<Clock>(),
                                              r.locateService<SystemAuthenticator>(),
                                              r.makeService<SettingsStore>());
    });
    r.registerLazySingleton<AppLockController>([&r] {
        return std::make_unique<AppLockController>(r.locateService<AppLockState>(),
                                                   r.locateService<Clock>(),
                                                   r.locateService<SystemAuthenticator>());
    });
    installSettingsSection(SettingsSectionId::privacy, privacySettingsSection());
}

// Services of the other rooms are added here as they land, each after what it uses.
void registerJournalAndSyncServices(ServiceRegistry &r) {
    // Both are replaced by registerOverrides; until then they do the plain thing.
    r.registerLazySingleton<DatabaseCompactor>(
        [] { return std::make_unique<DatabaseCompactor>(); });
    r.registerLazySingleton<CloudPhotoKeepAwake>(
        [] { return std::make_unique<CloudPhotoKeepAwake>(); });
    r.registerLazySingleton<Clock>([] { return std::make_unique<Clock>(); });
    r.registerFactory<PreferencesAccess>([] { return std::make_unique<PreferencesAccess>(); });
    // The source reads PreferencesAccess directly rather than through SettingsStore. The store
    // needs SettingsSyncMark and the mark needs this source, so asking for a store here would make
    // the look-ups run in a circle.
    r.registerLazySingleton<SettingsSyncSource>(
        [&r] { return std::make_unique<SettingsSyncSource>(*r.makeService<PreferencesAccess>()); });
    r.registerLazySingleton<SettingsSyncMark>([&r] {
        return std::make_unique<SettingsSourceMark>(r.locateService<SettingsSyncSource>());
    });
    r.registerLazySingleton<JournalDatabase>([&r] {
        auto db =
            std::make_unique<JournalDatabase>(r.locateService<AppSupportFolder>().dataFolder());
        // Copies of counts that the start would otherwise read the whole journal for.
        db->setCacheFolder(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
        return db;
    });
    r.registerLazySingleton<JournalDatabaseCompactor>([&r] {
        return std::make_unique<JournalDatabaseCompactor>(r.locateService<JournalDatabase>());
    });
    // Each SettingsStore is a new object built on a new PreferencesAccess, but all of them share
    // the one mark, so marks from different stores reach the same SettingsSyncSource.
    r.registerFactory<SettingsStore>([&r] {
        return std::make_unique<SettingsStore>(*r.makeService<PreferencesAccess>(),
                                               r.locateService<SettingsSyncMark>());
    });
    r.registerFactory<AppPreferencesController>([&r] {
        return std::make_unique<AppPreferencesController>(r.makeService<SettingsStore>());
    });

    // Until the sync engine exists, its store, clock and outbox notifier stand alone
    // behind the change recorder the journal writes through.
    r.registerLazySingleton<SyncStore>(
        [&r] { return std::make_unique<SyncStore>(r.locateService<JournalDatabase>()); });
    r.registerLazySingleton<HlcClock>(
        [&r] { return std::make_unique<HlcClock>(&r.locateService<SyncStore>()); });
    r.registerLazySingleton<OutboxNotifier>(
        [&r] { return std::make_unique<OutboxNotifier>(r.locateService<SyncStore>()); });
    // SyncService is later given the same SyncStore, HlcClock and OutboxNotifier. As factories
    // they would leave the recorder and the sync engine working with different clocks and
    // notifiers, so they have to stay singletons.
    r.registerLazySingleton<JournalChangeRecorder>([&r] {
        return std::make_unique<SyncChangeRecorder>(r.locateService<SyncStore>(),
                                                    r.locateService<HlcClock>(),
                                                    r.locateService<OutboxNotifier>());
    });
    // JournalDao and TransactionRunner take the same database and the same recorder, so writes
    // made through a repository and writes made in a transaction are recorded by one object.
    r.registerLazySingleton<JournalDao>([&r] {
        return std::make_unique<JournalDao>(r.locateService<JournalDatabase>(),
                                            r.locateService<JournalChangeRecorder>());
    });
    r.registerFactory<TransactionRunner>([&r] {
        return std::make_unique<TransactionRunner>(r.locateService<JournalDatabase>(),
                                                   r.locateService<JournalChangeRecorder>());
    });
    // The four repositories are factories, yet all sit on the one JournalDao, so separate
    // instances work on the same journal. The reading use cases after them, down to ListPrompts,
    // build on a new repository each time and share no more than that.
    r.registerFactory<PhotoRepository>(
        [&r] { return std::make_unique<PhotoRepository>(r.locateService<JournalDao>()); });
    r.registerFactory<TagRepository>(
        [&r] { return std::make_unique<TagRepository>(r.locateService<JournalDao>()); });
    r.registerFactory<EntryRepository>(
        [&r] { return std::make_unique<EntryRepository>(r.locateService<JournalDao>()); });
    r.registerFactory<PromptRepository>(
        [&r] { return std::make_unique<PromptRepository>(r.locateService<JournalDao>()); });
    r.registerFactory<ListTags>(
        [&r] { return std::make_unique<ListTags>(*r.makeService<TagRepository>()); });
    r.registerFactory<LoadMonthMoods>(
        [&r] { return std::make_unique<LoadMonthMoods>(*r.makeService<EntryRepository>()); });
    r.registerFactory<LoadEntry>(
        [&r] { return std::make_unique<LoadEntry>(*r.makeService<EntryRepository>()); });
    r.registerFactory<LoadDayEntries>(
        [&r] { return std::make_unique<LoadDayEntries>(*r.makeService<EntryRepository>()); });
    r.registerFactory<LoadEntriesPage>(
        [&r] { return std::make_unique<LoadEntriesPage>(*r.makeService<EntryRepository>()); });
    r.registerFactory<LoadEntryChanges>(
        [&r] { return std::make_unique<LoadEntryChanges>(*r.makeService<EntryRepository>()); });
    r.registerFactory<LoadDayIndex>(
        [&r] { return std::make_unique<LoadDayIndex>(*r.makeService<EntryRepository>()); });
    r.registerFactory<WatchJournalChanges>(
        [&r] { return std::make_unique<WatchJournalChanges>(*r.makeService<EntryRepository>()); });
    r.registerFactory<WatchEntry>(
        [&r] { return std::make_unique<WatchEntry>(*r.makeService<EntryRepository>()); });
    r.registerFactory<ListPrompts>(
        [&r] { return std::make_unique<ListPrompts>(*r.makeService<PromptRepository>()); });
    // Its closures name AppLockState, WindowCloseController and other types from other groups.
    // That works in this place because they are looked up when a reminder service is built or
    // used, not while it is being registered.
    registerReminderServices(r);
    r.registerLazySingleton<PhotoFileStore>([&r] {
        return std::make_unique<PhotoFileStore>(
            [&r] { return r.locateService<AppSupportFolder>().dataFolder(); });
    });
    // One object answers for both types: DeleteEntry asks for a PhotoFileDeleter and gets the
    // PhotoFileStore singleton that the backup and the editor also use, so no second store works
    // on the photo folder.
    r.registerSecondType<PhotoFileDeleter, PhotoFileStore>();
    // Captured by copy in the closures below, because this local ends with the function while they
    // run later. Only the reference to the registry is kept inside, and Clock is resolved at each
    // call.
    const StoreClock clock = [&r] { return r.locateService<Clock>().now(); };
    r.registerLazySingleton<PhotoTranscoder>(
        [] { return std::make_unique<HostPhotoTranscoder>(Engine::instance().messenger()); });
    r.registerLazySingleton<PhotoImporter>([&r] {
        return std::make_unique<PhotoImporter>(r.locateService<PhotoTranscoder>(),
                                               TemporaryFolders::ofProcess(),
                                               &r.locateService<KeepAwakeService>());
    });
    r.registerLazySingleton<BackupLockAccess>(
        [&r] { return std::make_unique<AppLockBackupAccess>(r.locateService<AppLockState>()); });
    // Building the backup also resolves the dialogs, launcher, keep-awake service and lock access,
    // and through the last one AppLockState with its authenticator. The archive builder and the
    // importer come from closures instead, so each call of those gives a new one.
    r.registerLazySingleton<BackupService>([&r, clock] {
        BackupService::Parts parts{
            .makeArchiveBuilder =
                [&r, clock](QString temp) {
                    return std::make_unique<BuildBackupArchive>(
                        *r.makeService<EntryRepository>(), *r.makeService<TagRepository>(),
                        *r.makeService<PromptRepository>(), r.locateService<PhotoFileStore>(), temp,
                        clock);
                },
            .makeImporter =
                [&r, clock] {
                    return std::make_unique<ImportBackup>(
                        *r.makeService<TransactionRunner>(), r.locateService<PhotoFileStore>(),
                        r.locateService<ReplanRequester>(), clock);
                },
            .entries = *r.makeService<EntryRepository>(),
            .tags = *r.makeService<TagRepository>(),
            .prompts = *r.makeService<PromptRepository>(),
            .settings = [&r] { return r.makeService<SettingsStore>(); },
            .clock = clock,
            .dialogs = r.locateService<FileDialogs>(),
            .launcher = r.locateService<Launcher>(),
            .keepAwake = &r.locateService<KeepAwakeService>(),
            .lock = r.locateService<BackupLockAccess>(),
            // The user's own cache folder, not the shared temporary one: archives are
            // built there under fresh private names, and a whole journal with its photos
            // is too large for the runtime folder, which lives in memory.
            .temporaryFolder =
                [] { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation); },
        };
        return std::make_unique<BackupService>(std::move(parts));
    });
    installSettingsSection(SettingsSectionId::data, dataSettingsSection());
    r.registerFactory<StartupMaintenance>([&r] {
        return std::make_unique<StartupMaintenance>(StartupMaintenance::Parts{
            .files = r.locateService<PhotoFileStore>(),
            .db = r.locateService<JournalDatabase>(),
            .processStart = processStartTime(),
            // The first plan of this run, without waiting for it.
            .replan = [&r] { r.locateService<ReminderReplanner>().requestReplan(); }});
    });
    // The writing use cases from here to ReorderPrompts all get the shared ReplanRequester, since
    // a write can change what the reminder plan reads, such as which days have entries. A new
    // writing use case belongs in the same pattern, or reminders may keep a plan made from old
    // data.
    r.registerFactory<AttachPhotosToEntry>([&r, clock] {
        return std::make_unique<AttachPhotosToEntry>(*r.makeService<TransactionRunner>(),
                                                     r.locateService<PhotoFileStore>(),
                                                     r.locateService<ReplanRequester>(), clock);
    });
    r.registerFactory<RemovePhoto>([&r, clock] {
        return std::make_unique<RemovePhoto>(*r.makeService<TransactionRunner>(),
                                             r.locateService<PhotoFileStore>(),
                                             r.locateService<ReplanRequester>(), clock);
    });
    r.registerFactory<DeleteEntry>([&r] {
        return std::make_unique<DeleteEntry>(*r.makeService<EntryRepository>(),
                                             r.locateService<PhotoFileDeleter>(),
                                             r.locateService<ReplanRequester>());
    });
    r.registerFactory<SaveTag>([&r, clock] {
        return std::make_unique<SaveTag>(*r.makeService<TagRepository>(),
                                         r.locateService<ReplanRequester>(), clock);
    });
    r.registerFactory<DeletePrompt>([&r] {
        return std::make_unique<DeletePrompt>(*r.makeService<PromptRepository>(),
                                              r.locateService<ReplanRequester>());
    });
    r.registerFactory<DeleteTag>([&r] {
        return std::make_unique<DeleteTag>(*r.makeService<TagRepository>(),
                                           r.locateService<ReplanRequester>());
    });
    r.registerFactory<UpdateEntryMeta>([&r, clock] {
        return std::make_unique<UpdateEntryMeta>(
            *r.makeService<EntryRepository>(), *r.makeService<TagRepository>(),
            *r.makeService<TransactionRunner>(), r.locateService<ReplanRequester>(), clock);
    });
    r.registerFactory<SaveEntry>([&r, clock] {
        return std::make_unique<SaveEntry>(*r.makeService<TransactionRunner>(),
                                           r.locateService<ReplanRequester>(), clock);
    });
    r.registerFactory<DiscardEmptyEntry>([&r] {
        return std::make_unique<DiscardEmptyEntry>(*r.makeService<TransactionRunner>(),
                                                   r.locateService<ReplanRequester>());
    });
    r.registerFactory<SavePrompt>([&r, clock] {
        return std::make_unique<SavePrompt>(*r.makeService<PromptRepository>(),
                                            *r.makeService<TransactionRunner>(),
                                            r.locateService<ReplanRequester>(), clock);
    });
    r.registerFactory<ReorderPrompts>([&r, clock] {
        return std::make_unique<ReorderPrompts>(*r.makeService<PromptRepository>(),
                                                r.locateService<ReplanRequester>(), clock);
    });
}

// The editor of the detail pane; the home screen takes one and keeps it for its life.
void registerEditorServices(ServiceRegistry &r) {
    r.registerLazySingleton<EditorTimers>([] { return std::make_unique<QtEditorTimers>(); });
    // The device that wrote a stamp, from the account's device list.
    r.registerLazySingleton<DeviceNameLookup>([&r]() -> std::unique_ptr<DeviceNameLookup> {
        // Resolving this also builds the account service and its API client, and with them
        // whatever those need. In a test build TestDeviceNames takes ownership of the account
        // lookup, so the pointer is moved rather than a second lookup made.
        auto account = std::make_unique<AccountDeviceNameLookup>(r.locateService<AccountService>(),
                                                                 r.locateService<CloudApiClient>());
        if (kTestBuild)
            return std::make_unique<TestDeviceNames>(std::move(account));
        return account;
    });
    // A singleton that is handed one AttachPhotosToEntry and one RemovePhoto for good, so
    // successive editors reuse the same pair; the importer and file store are registry singletons.
    r.registerLazySingleton<EditorPhotoPipeline>([&r] {
        return std::make_unique<PhotosRoomPipeline>(
            r.locateService<PhotoImporter>(), r.locateService<PhotoFileStore>(),
            r.makeService<AttachPhotosToEntry>(), r.makeService<RemovePhoto>());
    });
    // Each editor owns its use cases, moved in with the parts, and borrows clock, device names,
    // photo pipeline and timers as raw pointers to singletons. The registry therefore has to
    // outlive every editor it made.
    r.registerFactory<EntryEditorController>([&r] {
        EntryEditorParts s;
        s.clock = &r.locateService<Clock>();
        s.watchEntry = r.makeService<WatchEntry>();
        s.saveEntry = r.makeService<SaveEntry>();
        s.updateEntryMeta = r.makeService<UpdateEntryMeta>();
        s.discardEmptyEntry = r.makeService<DiscardEmptyEntry>();
        s.deleteEntry = r.makeService<DeleteEntry>();
        s.listTags = r.makeService<ListTags>();
        s.listPrompts = r.makeService<ListPrompts>();
        s.photosFolder = [&r] { return r.locateService<PhotoFileStore>().photosFolder(); };
        s.deviceNames = &r.locateService<DeviceNameLookup>();
        s.photos = &r.locateService<EditorPhotoPipeline>();
        s.timers = &r.locateService<EditorTimers>();
        return std::make_unique<EntryEditorController>(std::move(s));
    });
}

// The main window is the engine view's top-level window; its native wrapper lives
// as long as the window does.
NativeWindow *currentMainWindow() {
    EngineView *view = Engine::instance().view();
    if (!view)
        return nullptr;
    QWidget *window = view->window();
    // Only direct children are searched, so a wrapper nested deeper is not taken for this window's
    // own. When one exists it is reused, which keeps repeated calls from stacking up wrappers on
    // the same window.
    auto *native = window->findChild<QtNativeWindow *>(QString(), Qt::FindDirectChildrenOnly);
    return native ? native : new QtNativeWindow(window);
}

// path must not be null, since its first character is read. An empty string means not configured
// and gives nullopt; "/tmp/out" gives that folder as a QString decoded from UTF-8.
std::optional<QString> buildFolder(const char *path) {
    return *path ? std::optional<QString>(QString::fromUtf8(path)) : std::nullopt;
}

// The test build's own data folder, so automated runs never touch a user's journal.
QString testDataFolder() {
    // Passes true whatever the build, so it is called only behind kTestBuild or QN_TEST_BUILD;
    // calling it in an ordinary build would still ask for the test folder.
    return dataFolderForBuild(true, QN_TEST_DATA_FOLDER);
}

// Save dialogs of a test build choose in the configured folder, or else in a folder of
// the test data folder, so a driver can export without any system dialog.
QString testSaveFolder() {
    if (const auto configured = buildFolder(QN_TEST_SAVE_FOLDER))
        return *configured;
    return testDataFolder() + QStringLiteral("/saves");
}

// A device-local setting; empty when unset, so nothing has a built-in default. A
// settings file that cannot be read leaves it unset, as every other setting.
QString configured(ServiceRegistry &r, QLatin1StringView key) {
    // The whole read sits in the try, so failing to create the store is covered as well as failing
    // to read. Only std::exception is caught. Results are trimmed: " abc " becomes "abc", and a
    // value of blanks ends up empty, the same as an unset one.
    try {
        return r.makeService<SettingsStore>()
            ->readSetting(QString(key))
            .value_or(QString())
            .trimmed();
    } catch (const std::exception &e) {
        logError("serviços: falha ao ler a configuração: ", e);
        return {};
    }
}

#ifndef QN_TEST_BUILD
// Whether a session was written to the keyring, kept in the settings: a start with no
// account then asks the keyring nothing.
MarkedSessionVault::Mark keyringSessionMark(ServiceRegistry &r) {
    const QString key(settings_keys::accountSessionStored);
    return {.isSet =
                [&r, key] {
                    return setting_values::decodeBool(
                        r.makeService<SettingsStore>()->readSetting(key));
                },
            .set =
                [&r, key](bool stored) {
                    r.makeService<SettingsStore>()->writeLocalSetting(
                        key, setting_values::encodeBool(stored));
                }};
}
#endif

void registerAccountServices(ServiceRegistry &r) {
    // The base address is read once, when the client is first resolved. A later change of the
    // setting does not reach a client that is already built.
    r.registerLazySingleton<CloudApiClient>([&r] {
        return std::make_unique<CloudApiClient>(
            CloudApiClient::Options{.baseUrl = configured(r, settings_keys::cloudBaseUrl),
                                    .httpClient = nullptr,
                                    .timeout = std::chrono::seconds(30)});
    });
    r.registerLazySingleton<DeviceDescriptor>([] {
        auto device = std::make_unique<DeviceDescriptor>();
        device->name = deviceLabel(computerName(), QSysInfo::machineHostName());
        return device;
    });
    // #ifdef instead of kTestBuild, because each side names things that exist in one kind of build
    // only: FileSessionVault's header is included for tests, and keyringSessionMark is defined for
    // ordinary builds.
    r.registerLazySingleton<SessionVault>([&r]() -> std::unique_ptr<SessionVault> {
#ifdef QN_TEST_BUILD
        Q_UNUSED(r);
        return std::make_unique<FileSessionVault>(testDataFolder() +
                                                  QStringLiteral("/session.json"));
#else
        return std::make_unique<MarkedSessionVault>(std::make_unique<KeychainSessionVault>(),
                                                    keyringSessionMark(r));
#endif
    });
    // Google sign-in on this system is the browser flow in every build.
    r.registerLazySingleton<SignInProvider>(
        [&r]() -> std::unique_ptr<SignInProvider> {
            // The four settings are read once, when the provider is first resolved, and stay fixed
            // in its Config. The launcher and the page texts come from closures and are fetched at
            // each use.
            return std::make_unique<DesktopGoogleSignIn>(DesktopGoogleSignIn::Config{
                .openInBrowser =
                    [&r](const QUrl &url) {
                        // FullyEncoded keeps percent-encoding as it is, so %20 stays %20; the
                        // default form of toString may decode it to a space and alter the query
                        // the browser is given.
                        return r.locateService<Launcher>().openLink(
                            url.toString(QUrl::FullyEncoded));
                    },
                .pageTexts = [] { return loopbackPageTexts(); },
                .clientId = configured(r, settings_keys::googleDesktopClientId),
                .clientSecret = configured(r, settings_keys::googleDesktopClientSecret),
                .authorizationEndpoint = configured(r, settings_keys::googleAuthorizationEndpoint),
                .tokenEndpoint = configured(r, settings_keys::googleTokenEndpoint),
                .timeLimit = std::chrono::minutes(5)});
        },
        QStringLiteral("google"));
    // Gives the name apple something to resolve, since AccountService asks for both providers when
    // it is built. The names tell the two SignInProvider registrations apart and have to match the
    // strings used in the look-ups.
    r.registerLazySingleton<SignInProvider>(
        [] { return std::make_unique<UnconfiguredSignInProvider>(); }, QStringLiteral("apple"));
    r.registerLazySingleton<AccountPhotoCache>([&r] {
        return std::make_unique<AccountPhotoCache>(
            [&r] { return r.locateService<AppSupportFolder>().dataFolder(); });
    });
    // The compactor is resolved here for good, so SyncService must first be looked up after
    // registerOverrides, or it keeps the plain DatabaseCompactor. The photo closures resolve their
    // services only when called, so this look-up does not itself build PhotoBlobSync.
    r.registerLazySingleton<SyncService>([&r] {
        return std::make_unique<SyncService>(SyncService::Parts{
            .database = r.locateService<JournalDatabase>(),
            .store = r.locateService<SyncStore>(),
            .clock = r.locateService<HlcClock>(),
            .outbox = r.locateService<OutboxNotifier>(),
            .account = r.locateService<AccountService>(),
            .client = r.locateService<CloudApiClient>(),
            .vault = r.locateService<SessionVault>(),
            .settings = &r.locateService<SettingsSyncSource>(),
            .wipePhotoFiles = [&r] { wipePhotoFiles(r.locateService<PhotoFileStore>()); },
            .unsentPhotos = [&r]() -> QCoro::Task<std::int64_t> {
                return [](ServiceRegistry *r) -> QCoro::Task<std::int64_t> {
                    const int n = co_await r->locateService<PhotoBlobSync>().countUnsentPhotos();
                    co_return n;
                }(&r);
            },
            .compactor = &r.locateService<DatabaseCompactor>()});
    });
    // Resolves neither SyncService nor PhotoBlobSync, which both resolve this service while they
    // are built; adding such a look-up to these parts would make a cycle.
    r.registerLazySingleton<AccountService>([&r] {
        return std::make_unique<AccountService>(AccountService::Parts{
            .client = r.locateService<CloudApiClient>(),
            .vault = r.locateService<SessionVault>(),
            .google = r.locateService<SignInProvider>(QStringLiteral("google")),
            .apple = r.locateService<SignInProvider>(QStringLiteral("apple")),
            .photoCache = &r.locateService<AccountPhotoCache>(),
            .device = &r.locateService<DeviceDescriptor>(),
            .now = [] { return QDateTime::currentDateTimeUtc(); },
            // The provider's sign-in in the browser must not lock the journal.
            .interactiveGuard =
                [&r](std::function<QCoro::Task<ProviderSignInResult>()> step) {
                    return runWithLockSuppressed<ProviderSignInResult>(
                        &(r.locateService<AppLockState>()), std::move(step));
                }});
    });
    r.registerLazySingleton<AccountActions>([] { return std::make_unique<AccountActions>(); });
    r.registerLazySingleton<SyncSignOut>([&r] {
        // engine() and wipe() are taken from the same SyncService, so signing out works with the
        // engine and the wipe that belong together; the reference is local, but the service is a
        // registry singleton.
        SyncService &sync = r.locateService<SyncService>();
        return std::make_unique<SyncSignOut>(
            SyncSignOut::Parts{.engine = sync.engine(),
                               .store = r.locateService<SyncStore>(),
                               .account = r.locateService<AccountService>(),
                               .photos = r.locateService<PhotoBlobSync>(),
                               .wipe = sync.wipe()});
    });
    r.registerLazySingleton<AccountFlows>([&r] {
        return std::make_unique<AccountFlows>(
            AccountFlows::Parts{.account = r.locateService<AccountService>(),
                                .actions = r.locateService<AccountActions>(),
                                .engine = r.locateService<SyncService>().engine(),
                                .signOut = r.locateService<SyncSignOut>(),
                                .store = r.locateService<SyncStore>(),
                                .client = r.locateService<CloudApiClient>()});
    });
    r.registerLazySingleton<PhotoBlobClient>([&r] {
        return std::make_unique<PhotoBlobClient>(r.locateService<CloudApiClient>(),
                                                 r.locateService<AccountService>());
    });
    r.registerLazySingleton<PhotoDownloads>(
        [&r] { return std::make_unique<CloudPhotoDownloads>(r.locateService<PhotoBlobSync>()); });
    // The runner binds a reference to the keep-awake object when PhotoBlobSync is built, not when
    // work runs. Built before registerOverrides, it would keep the plain CloudPhotoKeepAwake for
    // good, and the replacement would have no effect on it.
    r.registerLazySingleton<PhotoBlobSync>([&r] {
        return std::make_unique<PhotoBlobSync>(
            PhotoBlobSync::Parts{.db = r.locateService<JournalDatabase>(),
                                 .recorder = r.locateService<JournalChangeRecorder>(),
                                 .files = r.locateService<PhotoFileStore>(),
                                 .client = r.locateService<PhotoBlobClient>(),
                                 .account = r.locateService<AccountService>(),
                                 .runner = [&keepAwake = r.locateService<CloudPhotoKeepAwake>()](
                                               CloudPhotoKeepAwake::Work work) {
                                     return keepAwake.run(std::move(work));
                                 }});
    });
}

void registerCoreServices(ServiceRegistry &r) {
    r.registerLazySingleton<FileDialogs>([]() -> std::unique_ptr<FileDialogs> {
        if (kTestBuild)
            return std::make_unique<TestFileDialogs>(buildFolder(QN_TEST_OPEN_FOLDER),
                                                     testSaveFolder());
        return std::make_unique<LockSuppressedFileDialogs>();
    });
    r.registerLazySingleton<Launcher>([]() -> std::unique_ptr<Launcher> {
        if (kTestBuild)
            return std::make_unique<TestLauncher>(testDataFolder() +
                                                  QStringLiteral("/launcher.log"));
        return std::make_unique<Launcher>();
    });
    r.registerLazySingleton<ClipboardAdapter>([]() -> std::unique_ptr<ClipboardAdapter> {
        if (kTestBuild)
            return std::make_unique<TestFileClipboard>(testDataFolder());
        return std::make_unique<ClipboardAdapter>();
    });
    // currentMainWindow is passed as a function, so the window can be looked up when needed and
    // may not exist yet, while the engine's messenger is needed as soon as this service is
    // resolved.
    r.registerLazySingleton<WindowController>([] {
        return std::make_unique<WindowController>(currentMainWindow,
                                                  Engine::instance().messenger());
    });
    r.registerLazySingleton<KeepAwakeService>(
        [] { return std::make_unique<KeepAwakeService>(Engine::instance().messenger()); });
    r.registerLazySingleton<AppSupportFolder>([] {
        return std::make_unique<AppSupportFolder>(kTestBuild ? testDataFolder() : QString());
    });
    r.registerLazySingleton<WindowCloseController>([&r] {
        return std::make_unique<WindowCloseController>(r.locateService<WindowController>());
    });
    r.registerLazySingleton<WindowLayoutStore>([&r] {
        return std::make_unique<WindowLayoutStore>([&r] { return r.makeService<SettingsStore>(); });
    });
    // These four only register closures and install settings sections, so their order among
    // themselves is free even though they refer to each other: the backup in the first uses the
    // lock from the second.
    registerJournalAndSyncServices(r);
    registerLockServices(r);
    registerEditorServices(r);
    registerAccountServices(r);
}

} // namespace

AccountScreenParts accountScreenServices(ServiceRegistry &r) {
    // Resolved once so that google and loopback refer to the same object. The cast gives null when
    // the provider is not the browser flow, and the screen then has no loopback to use.
    SignInProvider &google = r.locateService<SignInProvider>(QStringLiteral("google"));
    return AccountScreenParts{.account = r.locateService<AccountService>(),
                              .flows = r.locateService<AccountFlows>(),
                              .engine = r.locateService<SyncService>().engine(),
                              .google = google,
                              .loopback = dynamic_cast<DesktopGoogleSignIn *>(&google)};
}

// The settings dialog's account page, over the registry's account services.
static void installAccountSettings(ServiceRegistry &r) {
    installSettingsSection(SettingsSectionId::account,
                           accountSettingsSection([&r] { return accountScreenServices(r); }));
}

void registerOverrides(ServiceRegistry &r) {
    // Both types already have a registration, so replacing them is wrapped in withReassignment.
    // Objects built earlier keep what they were given: a singleton that resolved
    // CloudPhotoKeepAwake or DatabaseCompactor before this point is not updated.
    r.withReassignment([&r] {
        r.registerLazySingleton<CloudPhotoKeepAwake>([&r] {
            return std::make_unique<KeepAwakeCloudPhotoRunner>(r.locateService<KeepAwakeService>());
        });
        // The very compactor registered under its own type, not a second one.
        r.registerSecondType<DatabaseCompactor, JournalDatabaseCompactor>();
    });
}

void beginTestRunKeepAwake(KeepAwakeService &keepAwake) {
    // Fire and forget: the returned task is dropped, so no caller can catch what it throws, and a
    // failure is logged inside. The service comes in as a pointer parameter, which the coroutine
    // frame keeps, and it must outlive the request.
    [](KeepAwakeService *service) -> QCoro::Task<> {
        try {
            co_await service->beginKeepAwake(QStringLiteral("Quillnest: build de prova"));
        } catch (const std::exception &e) {
            logError("prova: o pedido para não dormir falhou: ", e);
        }
    }(&keepAwake);
}

void registerServices(ServiceRegistry &registry) {
    // Core comes before the overrides, since those replace its registrations and point
    // DatabaseCompactor at the JournalDatabaseCompactor it registers. Nothing here may look up
    // either replaced type before registerOverrides has run.
    registerCoreServices(registry);
    installAccountSettings(registry);
    registerOverrides(registry);
    ServiceRegistry &r = registry;
    // The closures capture r, itself a reference, so they refer to the registry and stay valid
    // after this function returns. The launcher closure spells out Launcher & because a deduced
    // return type would be a copy.
    installSettingsSection(
        SettingsSectionId::more,
        moreSettingsSection(
            {.launcher = [&r]() -> Launcher & { return r.locateService<Launcher>(); },
             .dataFolder = [&r] { return r.locateService<AppSupportFolder>().dataFolder(); }}));
}

QWidget *lockPromptContext(QWidget *focus, QWidget *root, QWidget *window) {
    // Focus wins when there is no root to fall back on, or when it lies inside a
    // LocalizationScope. With a root, a focused widget outside any scope is passed over in favour
    // of that root.
    if (focus && (!root || LocalizationScope::of(focus)))
        return focus;
    // Examples: a focus outside a scope with a root gives root; no focus and no root gives window;
    // all three null gives null, which callers have to allow for.
    return root ? root : window;
}

} // namespace qn
