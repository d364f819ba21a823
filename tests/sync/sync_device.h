#pragma once

#include <QTemporaryDir>
#include <QTimeZone>
#include <map>
#include <memory>

#include "app/account/account_service.h"
#include "app/account/cloud_api_client.h"
#include "app/account/device_descriptor.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "app/store/entry_repository.h"
#include "app/store/journal_dao.h"
#include "app/store/photo_repository.h"
#include "app/store/prompt_repository.h"
#include "app/store/tag_repository.h"
#include "app/sync/cloud_sync_api.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/journal_change_notifier.h"
#include "app/sync/journal_wipe.h"
#include "app/sync/outbox_notifier.h"
#include "app/sync/settings_sync_source.h"
#include "app/sync/sync_change_recorder.h"
#include "app/sync/sync_engine.h"
#include "app/sync/sync_entity_source.h"
#include "app/sync/sync_service.h"
#include "app/sync/sync_store.h"
#include "tests/account/memory_vault.h"
#include "tests/support/fake_cloud/fake_cloud.h"
#include "tests/support/wait.h"

namespace qn::test {

// One computer with its own data folder, signed in to the fake cloud: the journal
// with its repositories, the account and the sync engine, all real.
struct SyncDevice {
    SyncDevice(FakeCloud &cloud, const QString &userId, const QString &deviceId,
               SyncEngineTiming timing = {}, bool withSettings = false, bool withWipe = false)
        : cloud(cloud) {
        vault.deviceId = deviceId;
        const auto [access, refresh] = cloud.issueTokens(userId, deviceId);
        AccountSession s;
        s.accessToken = access;
        s.accessExpiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        s.refreshToken = refresh;
        s.user = {userId, std::nullopt, std::nullopt};
        s.provider = QStringLiteral("google");
        vault.stored = s;
        for (auto &source : owned)
            sources.push_back(source.get());
        engine = std::make_unique<SyncEngine>(
            SyncEngine::Parts{.database = db,
                              .store = store,
                              .clock = clock,
                              .outbox = outbox,
                              .account = account,
                              .api = api,
                              .sources = sources,
                              .journalChanges = &journalChanges,
                              .deviceId = [this]() { return vault.loadDeviceId(); },
                              .wipe = withWipe ? &wipe : nullptr,
                              .settings = withSettings ? &settingsSource : nullptr},
            timing);
        QObject::connect(engine.get(), &SyncEngine::cycleFinished, engine.get(), [this] {
            cycleEnds.push_back(engine->status());
            requestsAtCycleEnd.push_back(this->cloud.http().requests().size());
            retryAtCycleEnd.push_back(engine->retryScheduled());
        });
    }

    // As the program quits: the journal closes first, so what waits on it resumes while
    // the engine and its parts still live.
    ~SyncDevice() { db.close(); }

    // Loads the session, brings the engine up and waits for its first cycle.
    void start() {
        qn::test::waitFor(account.loadStoredSession(), 60000);
        qn::test::waitFor(engine->initSyncEngine(), 60000);
        settle();
    }
    // Waits until no cycle runs and none is about to.
    void settle() {
        for (;;) {
            QCoreApplication::processEvents();
            if (!engine->isCycleRunning())
                return;
            QEventLoop loop;
            QObject::connect(engine.get(), &SyncEngine::cycleFinished, &loop, &QEventLoop::quit);
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    void sync() { waitFor(engine->requestSync(), 60000); }

    // Every live record as entity/uid → stamp and canonical payload.
    std::map<QString, QString> journal() {
        auto all = sources;
        return qn::test::waitFor(db.run([all](db::Connection &c) {
            SyncWriteScope scope = SyncWriteScope::at(c);
            std::map<QString, QString> out;
            for (SyncEntitySource *source : all)
                for (const QString &uid : source->listLocalUids(scope)) {
                    const auto record = source->readLocalRecord(scope, uid);
                    if (record && !record->deleted)
                        out[source->entity() + u'/' + uid] =
                            record->hlc + u' ' + canonicalJson(*record->payload);
                }
            return out;
        }),
                                 120000);
    }
    std::int64_t pending() { return qn::test::waitFor(store.countOutbox()); }
    // What the app's sync service is made of, taken from this device.
    SyncService::Parts serviceParts() {
        return {.database = db,
                .store = store,
                .clock = clock,
                .outbox = outbox,
                .account = account,
                .client = client,
                .vault = vault,
                .settings = &settingsSource};
    }

    FakeCloud &cloud;
    QTemporaryDir dir;
    JournalDatabase db{dir.path()};
    SyncStore store{db};
    HlcClock clock{&store};
    OutboxNotifier outbox{store};
    SyncChangeRecorder recorder{store, clock, outbox};
    JournalDao dao{db, recorder};
    EntryRepository entries{dao};
    TagRepository tags{dao};
    PromptRepository prompts{dao};
    PhotoRepository photos{dao};
    JournalChangeNotifier journalChanges;
    std::vector<std::unique_ptr<SyncEntitySource>> owned = journalSources();
    std::vector<SyncEntitySource *> sources;
    // The synced settings, in this folder's own INI file (used when asked for).
    std::shared_ptr<PreferenceStore> prefs =
        std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("settings.ini")));
    SettingsSyncSource settingsSource{PreferencesAccess(prefs)};
    SettingsStore settings{PreferencesAccess(prefs), settingsSource};
    // Empties this folder's journal when another account signs in (used when asked for).
    JournalWipe wipe{
        {.db = db,
         .store = store,
         .clock = clock,
         .notifier = &journalChanges,
         .wipePhotoFiles = {},
         .resetSyncedSettings = [this] { return settingsSource.resetSyncedSettings(); },
         .syncedSettingKeys = syncedSettingKeys(),
         .stepProbe = {}}};
    static QStringList syncedSettingKeys() {
        QStringList keys;
        for (const auto &key : settings_keys::settingsSyncKeys)
            keys.append(QString(key));
        return keys;
    }
    MemoryVault vault;
    UnconfiguredSignInProvider google;
    UnconfiguredSignInProvider apple;
    DeviceDescriptor device;
    CloudApiClient client{
        {.baseUrl = cloud.baseUrl(), .httpClient = nullptr, .timeout = std::chrono::seconds(5)}};
    AccountService account{
        AccountService::Parts{.client = client,
                              .vault = vault,
                              .google = google,
                              .apple = apple,
                              .photoCache = nullptr,
                              .device = &device,
                              .now = [] { return QDateTime::currentDateTimeUtc(); },
                              .interactiveGuard = {}}};
    CloudSyncApi api{client, account};
    std::unique_ptr<SyncEngine> engine;
    // The status at the end of each cycle, and how many requests the cloud had seen then.
    std::vector<SyncStatus> cycleEnds;
    std::vector<std::size_t> requestsAtCycleEnd;
    std::vector<bool> retryAtCycleEnd;
};

} // namespace qn::test
