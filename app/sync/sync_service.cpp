/*
 * Wires the engine, the wipe and the entity sources together and brings sync up once. The
 * constructor builds and connects them; ensureSyncServiceStarted later loads the stored session,
 * initialises the engine and purges tombstones. Received settings feed the same change notifier
 * that the engine and the wipe are given, so listeners have one place to watch.
 */
#include "app/sync/sync_service.h"

#include "app/account/account_service.h"
#include "app/account/session_vault.h"
#include "app/settings/settings_keys.h"
#include "app/store/journal_database.h"
#include "app/sync/settings_sync_source.h"
#include "core/log.h"

namespace qn {

SyncService::SyncService(Parts parts)
    : m_parts(parts)
    , m_sources(journalSources())
    , m_api(parts.client, parts.account) {
    std::vector<SyncEntitySource *> sources;
    // The engine gets plain pointers. m_sources keeps the ownership and is declared before
    // m_engine, so the sources outlive it.
    for (auto &source : m_sources)
        sources.push_back(source.get());
    SessionVault *vault = &parts.vault;
    QStringList syncedKeys;
    for (const auto &key : settings_keys::settingsSyncKeys)
        syncedKeys.append(QString(key));
    SettingsSyncSource *settings = parts.settings;
    m_wipe = std::make_unique<JournalWipe>(JournalWipe::Parts{
        .db = parts.database,
        .store = parts.store,
        .clock = parts.clock,
        .notifier = &m_journalChanges,
        .wipePhotoFiles = parts.wipePhotoFiles,
        .resetSyncedSettings = settings ? std::function<QCoro::Task<>()>([settings] {
            return settings->resetSyncedSettings();
        })
                                        : std::function<QCoro::Task<>()>(),
        .syncedSettingKeys = syncedKeys,
        .compactor = parts.compactor,
        .stepProbe = {}});
    m_engine = std::make_unique<SyncEngine>(
        SyncEngine::Parts{.database = parts.database,
                          .store = parts.store,
                          .clock = parts.clock,
                          .outbox = parts.outbox,
                          .account = parts.account,
                          .api = m_api,
                          .sources = std::move(sources),
                          .journalChanges = &m_journalChanges,
                          .deviceId = [vault]() { return vault->loadDeviceId(); },
                          .wipe = m_wipe.get(),
                          .unsentPhotos = parts.unsentPhotos,
                          .settings = parts.settings});
}

SyncService::~SyncService() = default;

QCoro::Task<> SyncService::ensureSyncServiceStarted() {
    if (!m_started) {
        // Set before the first suspension, so a call that comes in while the start is still
        // running finds it and waits instead of starting again.
        m_started.emplace();
        SharedResult<Done> started = *m_started;
        co_await startSyncService();
        started.complete(Done{});
        co_return;
    }
    const SharedResult<Done> started = *m_started;
    co_await started;
}

QCoro::Task<> SyncService::startSyncService() {
    // A received setting counts as a change sync made here (the reminders plan with them).
    if (m_parts.settings)
        m_receivedSettings = m_parts.settings->changes().subscribe(
            [this](const QString &) { m_journalChanges.notifyChanged(); });
    // co_await may not stand in a catch handler, so the handlers just note the outcome. A closed
    // database ends the start; any other failure is logged and the purge still runs.
    std::exception_ptr failure;
    bool closed = false;
    try {
        co_await m_parts.account.loadStoredSession();
        co_await m_engine->initSyncEngine();
    } catch (const DatabaseClosedError &) {
        // The window closed before sync was up: nothing failed, and nothing is left to purge.
        closed = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (closed)
        co_return;
    if (failure)
        logError("sync: falha ao começar: ", failure);
    co_await m_engine->purgeTombstones();
}

void SyncService::onAppResumed() {
    // A resume that comes before the engine is initialised is dropped.
    if (m_engine->isInitialised())
        m_engine->onAppResumed();
}

QCoro::Task<> SyncService::stop() {
    // The engine goes first: settings received while its last cycle finishes still reach
    // m_journalChanges.
    co_await m_engine->stop();
    if (m_parts.settings)
        m_parts.settings->closeChanges();
    m_receivedSettings.cancel();
}

} // namespace qn
