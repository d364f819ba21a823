#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/account/shared_result.h"
#include "app/sync/cloud_sync_api.h"
#include "app/sync/journal_change_notifier.h"
#include "app/sync/journal_wipe.h"
#include "app/sync/sync_engine.h"
#include "app/sync/sync_entity_source.h"

namespace qn {

class SettingsSyncSource;

class SessionVault;

// Brings sync up once the journal is ready: the stored session, then the engine.
class SyncService {
public:
    struct Parts {
        JournalDatabase &database;
        SyncStore &store;
        HlcClock &clock;
        OutboxNotifier &outbox;
        AccountService &account;
        CloudApiClient &client;
        SessionVault &vault;
        SettingsSyncSource *settings = nullptr;
        // What the journal's handover to another owner needs besides the database:
        // the photo files to delete, and the photos no blob holds yet (unsent too).
        std::function<void()> wipePhotoFiles = {};
        std::function<QCoro::Task<std::int64_t>()> unsentPhotos = {};
        // Compacts the database after the journal is wiped.
        DatabaseCompactor *compactor = nullptr;
    };
    explicit SyncService(Parts parts);
    ~SyncService();

    SyncEngine &engine() { return *m_engine; }
    JournalChangeNotifier &journalChanges() { return m_journalChanges; }
    JournalWipe &wipe() { return *m_wipe; }

    // Runs the start once; later calls share it. Never fails: a failed start is logged.
    QCoro::Task<> ensureSyncServiceStarted();
    bool hasStarted() const { return m_started.has_value(); }
    void onAppResumed();
    // Quitting: no timer left, the running cycle finished.
    QCoro::Task<> stop();

private:
    QCoro::Task<> startSyncService();

    Parts m_parts;
    JournalChangeNotifier m_journalChanges;
    std::vector<std::unique_ptr<SyncEntitySource>> m_sources;
    CloudSyncApi m_api;
    std::unique_ptr<JournalWipe> m_wipe;
    std::unique_ptr<SyncEngine> m_engine;
    std::optional<SharedResult<Done>> m_started;
    Subscription m_receivedSettings;
};

} // namespace qn
