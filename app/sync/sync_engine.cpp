#include "app/sync/sync_engine.h"

#include <QDateTime>
#include <algorithm>
#include <typeinfo>

#include "app/account/account_service.h"
#include "app/account/cloud_errors.h"
#include "app/settings/settings_keys.h"
#include "app/store/day_keys.h"
#include "app/store/journal_database.h"
#include "app/sync/cloud_sync_api.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/journal_change_notifier.h"
#include "app/sync/journal_wipe.h"
#include "app/sync/outbox_notifier.h"
#include "app/sync/settings_sync_source.h"
#include "app/sync/sync_entity_source.h"
#include "app/sync/sync_store.h"
#include "core/log.h"

namespace qn {

namespace {
using namespace std::chrono_literals;

constexpr std::int64_t kParkedKeepMs = 90LL * 24 * 3600 * 1000;
constexpr std::int64_t kParkedPurgeSpacingMs = 24LL * 3600 * 1000;

const QString kCursor = QStringLiteral("cursor");
const QString kOwner = QStringLiteral("owner_user_id");
const QString kDeviceNode = QStringLiteral("hlc_device");
const QString kLegacyOwner = QStringLiteral("user_id");
const QString kFirstSyncDone = QStringLiteral("first_sync_done");
const QString kSettingsAdopt = QStringLiteral("settings_adopt");
const QString kSettingsAdoptReceived = QStringLiteral("settings_adopt_received");
const QString kSettingsLeftByOwner = QStringLiteral("settings_left_by_owner");
const QString kSettingsEntity = QStringLiteral("settings");
const QString kFamilyCursor = QStringLiteral("family_cursor");
const QString kFamilySchema = QStringLiteral("family_schema");
const QString kLastSyncAt = QStringLiteral("last_sync_at");
const QString kSnapshotPending = QStringLiteral("snapshot_pending");

QString failureTypeName(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Error &e) {
        return QString::fromLatin1(e.typeName());
    } catch (const std::exception &e) {
        return QString::fromLatin1(typeid(e).name());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

std::optional<std::int64_t> decimal(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text->toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

std::int64_t payloadBytes(const SyncChange &change) {
    return change.payload ? std::int64_t(change.payload->dump().size()) : 0;
}

void giveNotes(JournalChangeNotifier *notifier, const std::vector<std::optional<QString>> &notes) {
    if (!notifier)
        return;
    for (const auto &note : notes)
        notifier->notifyChanged(note);
}
} // namespace

QString syncStateText(SyncState state) {
    switch (state) {
    case SyncState::off:
        return QStringLiteral("SyncState.off");
    case SyncState::signedOut:
        return QStringLiteral("SyncState.signedOut");
    case SyncState::idle:
        return QStringLiteral("SyncState.idle");
    case SyncState::syncing:
        return QStringLiteral("SyncState.syncing");
    case SyncState::offline:
        return QStringLiteral("SyncState.offline");
    case SyncState::error:
        return QStringLiteral("SyncState.error");
    case SyncState::needsUpdate:
        return QStringLiteral("SyncState.needsUpdate");
    case SyncState::accountSwitchPending:
        return QStringLiteral("SyncState.accountSwitchPending");
    }
    return {};
}

SyncEngine::SyncEngine(Parts parts, Timing timing, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_timing(timing) {
    if (m_parts.settings && std::find(m_parts.sources.begin(), m_parts.sources.end(),
                                      m_parts.settings) == m_parts.sources.end())
        m_parts.sources.push_back(m_parts.settings);
    m_applier = std::make_unique<RemoteApplier>(m_parts.sources, m_parts.clock, m_parts.store,
                                                m_parts.outbox);
    LiveChannel::Callbacks live;
    live.hello = [this](const LiveHello &hello) {
        if (hello.maxSchemaVersion > 1)
            updateStatus([](SyncStatus &s) { s.state = SyncState::needsUpdate; });
        else if (m_cursor != hello.seq)
            noteHead(hello.seq);
    };
    live.changed = [this](std::int64_t seq) {
        if (m_cursor != seq)
            noteHead(seq);
    };
    live.mediaChanged = [this](std::int64_t seq) { m_mediaStream.publish(seq); };
    live.realtime = [this](bool on) { updateStatus([on](SyncStatus &s) { s.realtime = on; }); };
    m_live = std::make_unique<LiveChannel>(m_parts.api, std::move(live), m_timing.live);
    m_retryTimer.setSingleShot(true);
    m_debounceTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { auto run = requestSync(); });
    connect(&m_debounceTimer, &QTimer::timeout, this, [this] { auto run = requestSync(); });
}

void SyncEngine::noteHead(std::int64_t head) {
    // The service's head below what this computer already read: it lost records.
    if (head < m_cursor)
        m_serviceBehind = true;
    auto run = requestSync();
}

SyncEngine::~SyncEngine() {
    *m_alive = false;
}

void SyncEngine::setStatus(SyncStatus status) {
    if (status == m_status)
        return;
    m_status = std::move(status);
    m_statusStream.publish(m_status);
}

bool SyncEngine::hasSession() const {
    return m_parts.account.currentSession().has_value();
}

void SyncEngine::enterPhase(SyncPhase phase) {
    if (m_phase != SyncPhase::stopped)
        m_phase = phase;
}

bool SyncEngine::isPaused() const {
    return m_phase != SyncPhase::running || m_quiescing || m_signingOut || m_deleting ||
           !m_activeUserId || m_parts.account.userId() != m_activeUserId;
}

std::optional<std::int64_t> SyncEngine::pendingAccountSwitch() const {
    if (m_phase != SyncPhase::switchPending)
        return std::nullopt;
    return m_switchUnsent;
}

QCoro::Task<> SyncEngine::initSyncEngine() {
    if (m_initialised)
        co_return;
    m_initialised = true;
    co_await m_parts.store.ensureTables();
    // The device id is kept in the system keyring, which is asked nothing until an
    // account is used (signed out, it can only put a prompt over the window). Until
    // then the clock keeps the node it last stored; the device id replaces it once a
    // user is there.
    const std::optional<QString> stored = co_await m_parts.store.getMeta(kDeviceNode);
    co_await m_parts.clock.restoreFromStore(stored && isUid(*stored) ? *stored
                                                                     : m_parts.clock.node());
    if (m_parts.settings)
        co_await m_parts.settings->attachSyncContext(m_parts.store, m_parts.clock, m_parts.outbox);

    m_cursor = decimal(co_await m_parts.store.getMeta(kCursor)).value_or(0);
    const auto lastMs = decimal(co_await m_parts.store.getMeta(kLastSyncAt));
    const std::int64_t pending = co_await m_parts.store.countOutbox();
    updateStatus([&](SyncStatus &s) {
        s.lastSyncAt =
            lastMs ? std::optional(QDateTime::fromMSecsSinceEpoch(*lastMs)) : std::nullopt;
        s.pending = pending;
    });

    co_await purgeParkedIfDue();
    m_applier->markRetryParked();

    m_outboxConnection =
        connect(&m_parts.outbox, &OutboxNotifier::changed, this, &SyncEngine::onOutboxChanged);
    m_users =
        m_parts.account.userStream().subscribe([this](const std::optional<AccountUser> &user) {
            auto reaction = startSync(user ? std::optional(user->id) : std::nullopt);
        });
    co_await startSync(m_parts.account.userId());
}

QCoro::Task<> SyncEngine::startSync(std::optional<QString> userId, bool force) {
    if (!force && m_startRequested && userId == m_chainUserId && m_sessionChain) {
        const SharedResult<Done> same = *m_sessionChain;
        co_await same;
        co_return;
    }
    m_startRequested = true;
    m_chainUserId = userId;
    SharedResult<Done> previous = m_sessionChain.value_or(SharedResult<Done>());
    if (!m_sessionChain)
        previous.complete(Done{});
    SharedResult<Done> mine;
    m_sessionChain = mine;
    std::weak_ptr<bool> alive = m_alive;
    co_await previous;
    if (alive.expired())
        co_return;
    try {
        co_await onSessionChanged(userId);
    } catch (...) {
        const QString name = failureTypeName(std::current_exception());
        updateStatus([&](SyncStatus &s) {
            s.state = SyncState::error;
            s.error = SyncError{QStringLiteral("internal"), name, std::nullopt};
        });
    }
    mine.complete(Done{});
}

QCoro::Task<> SyncEngine::onSessionChanged(std::optional<QString> userId) {
    if (!m_initialised)
        co_return;
    m_activeUserId.reset();
    enterPhase(SyncPhase::starting);
    if (!userId) {
        enterPhase(SyncPhase::signedOut);
        m_acceptedUserId.reset();
        m_live->disconnectChannel();
        cancelTimers();
        const std::int64_t pending = co_await m_parts.store.countOutbox();
        updateStatus([&](SyncStatus &s) {
            s.state = SyncState::signedOut;
            s.pending = pending;
            s.realtime = false;
            s.error.reset();
        });
        co_return;
    }

    co_await adoptDeviceId();
    // A wipe cut short by a crash is finished before anything else, while the old
    // owner is still recorded.
    if (m_parts.wipe && co_await m_parts.store.getMeta(QStringLiteral("clear_pending"))) {
        if (!co_await wipeForNewOwner())
            co_return;
    }
    std::optional<QString> owner = co_await m_parts.store.getMeta(kOwner);
    if (!owner) {
        owner = co_await m_parts.store.getMeta(kLegacyOwner);
        if (owner) {
            co_await m_parts.store.setMeta(kOwner, owner);
            co_await m_parts.store.setMeta(kLegacyOwner, std::nullopt);
        }
    }
    if (owner && *owner != *userId) {
        // Another account's journal: nothing of it may reach this account, nor the
        // other way round, until the journal is handed over.
        const std::int64_t unsent = co_await countUnsent();
        const bool accepted = m_acceptedUserId == userId;
        if (m_parts.wipe && (unsent == 0 || accepted)) {
            if (!co_await wipeForNewOwner())
                co_return;
            owner.reset();
        }
    }
    if (owner && *owner != *userId) {
        const std::int64_t unsent = co_await countUnsent();
        m_switchUnsent = unsent;
        enterPhase(SyncPhase::switchPending);
        cancelTimers();
        m_live->disconnectChannel();
        updateStatus([&](SyncStatus &s) {
            s.state = SyncState::accountSwitchPending;
            s.pending = unsent;
            s.realtime = false;
            s.error.reset();
        });
        co_return;
    }
    m_acceptedUserId.reset();
    if (!owner) {
        m_cursor = 0;
        co_await m_parts.store.setMeta(kCursor, QStringLiteral("0"));
        co_await m_parts.store.setMeta(kFirstSyncDone, std::nullopt);
        co_await m_parts.store.setMeta(kSettingsAdopt, QStringLiteral("1"));
        co_await m_parts.store.setMeta(kOwner, *userId);
    }
    m_activeUserId = userId;
    enterPhase(SyncPhase::running);
    // A new session's settings may differ from what the family holds.
    m_familyDue = true;
    const std::int64_t pending = co_await m_parts.store.countOutbox();
    updateStatus([&](SyncStatus &s) {
        s.state = SyncState::idle;
        s.pending = pending;
        s.error.reset();
    });
    m_live->start();
    auto run = requestSync();
}

QCoro::Task<> SyncEngine::adoptDeviceId() {
    if (m_deviceIdAdopted || !m_parts.deviceId)
        co_return;
    const QString device = co_await m_parts.deviceId();
    m_parts.clock.setNode(device);
    co_await m_parts.store.setMeta(kDeviceNode, device);
    m_deviceId = device;
    m_deviceIdAdopted = true;
}

QCoro::Task<std::int64_t> SyncEngine::countUnsent() {
    std::int64_t unsent = co_await m_parts.store.countOutbox();
    unsent += std::int64_t((co_await m_parts.store.listRefused()).size());
    if (m_parts.unsentPhotos)
        unsent += co_await m_parts.unsentPhotos();
    co_return unsent;
}

QCoro::Task<QString> SyncEngine::deleteAccount(QString confirm) {
    m_deleting = true;
    std::exception_ptr failure;
    QString job;
    try {
        co_await quiesce();
        job = co_await m_parts.account.deleteAccount(confirm);
        co_await startSync(std::nullopt);
        co_await resetAfterAccountDeletion();
    } catch (...) {
        failure = std::current_exception();
    }
    m_deleting = false;
    if (hasSession())
        auto run = requestSync();
    if (failure)
        std::rethrow_exception(failure);
    co_return job;
}

QCoro::Task<> SyncEngine::resetAfterAccountDeletion() {
    // A wipe under way finishes at the next session; its marks must stay for it.
    if (co_await m_parts.store.getMeta(QStringLiteral("clear_pending")))
        co_return;
    co_await m_parts.clock.persist();
    QStringList synced;
    for (const auto &key : settings_keys::settingsSyncKeys)
        synced.append(QString(key));
    co_await m_parts.store.keepOnlyMeta(keptMetaKeys(synced));
    m_cursor = 0;
    m_snapshotNeeded = false;
    m_serviceBehind = false;
    updateStatus([](SyncStatus &s) { s.lastSyncAt.reset(); });
}

QCoro::Task<> SyncEngine::resendAfterServiceLoss() {
    logText("sync: o serviço perdeu registros; reenviando: ", QString::number(m_cursor));
    m_serviceBehind = false;
    m_snapshotNeeded = false;
    co_await m_parts.store.setMeta(kFirstSyncDone, std::nullopt);
    co_await enqueueAllForFirstSync();
    co_await setCursor(0);
}

QCoro::Task<bool> SyncEngine::wipeForNewOwner() {
    co_await quiesce();
    const bool cleared = co_await m_parts.wipe->clearLocalJournal();
    if (!cleared) {
        // Nothing of the half-owned journal may sync; the next request tries again.
        enterPhase(SyncPhase::clearFailed);
        cancelTimers();
        m_live->disconnectChannel();
        updateStatus([&](SyncStatus &s) {
            s.state = SyncState::error;
            s.realtime = false;
            s.error = SyncError{QStringLiteral("clear_failed"), std::nullopt, std::nullopt};
        });
        co_return false;
    }
    journalWiped();
    co_return true;
}

void SyncEngine::journalWiped() {
    // A session reaction decides what comes after a failed wipe that is done at last.
    if (m_phase == SyncPhase::clearFailed)
        enterPhase(SyncPhase::starting);
    m_cursor = 0;
    m_snapshotNeeded = false;
    m_familyDue = true;
    m_applier->reset();
    updateStatus([&](SyncStatus &s) {
        s.pending = 0;
        s.lastSyncAt.reset();
        s.error.reset();
    });
}

QCoro::Task<> SyncEngine::acceptAccountSwitch() {
    const auto userId = m_parts.account.userId();
    if (m_phase != SyncPhase::switchPending || !userId)
        co_return;
    m_acceptedUserId = userId;
    co_await startSync(userId, true);
}

QCoro::Task<> SyncEngine::cancelAccountSwitch() {
    if (m_phase != SyncPhase::switchPending)
        co_return;
    co_await m_parts.account.logout();
    co_await startSync(std::nullopt, true);
    m_acceptedUserId.reset();
}

QCoro::Task<> SyncEngine::requestSync() {
    if (!m_initialised || !hasSession() || m_status.state == SyncState::needsUpdate)
        co_return;
    if (m_phase == SyncPhase::clearFailed && !m_quiescing) {
        // The session reaction runs the wipe again before anything syncs.
        co_await startSync(m_parts.account.userId(), true);
        co_return;
    }
    if (isPaused())
        co_return;
    if (!m_cycle) {
        startCycle();
        const SharedResult<Done> running = *m_cycle;
        co_await running;
        co_return;
    }
    m_rerunRequested = true;
    if (!m_nextWaiters)
        m_nextWaiters.emplace();
    const SharedResult<Done> rerun = *m_nextWaiters;
    co_await rerun;
}

void SyncEngine::startCycle() {
    SharedResult<Done> waiters = m_nextWaiters.value_or(SharedResult<Done>());
    m_nextWaiters.reset();
    m_cycle = waiters;
    auto run = runCycle(waiters);
}

QCoro::Task<> SyncEngine::runCycle(SharedResult<Done> waiters) {
    std::weak_ptr<bool> alive = m_alive;
    m_retryTimer.stop();
    m_cycleRejection.reset();
    ++m_cyclesRun;
    updateStatus([](SyncStatus &s) {
        s.state = SyncState::syncing;
        s.error.reset();
    });
    std::exception_ptr failure;
    try {
        co_await cycleBody();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    try {
        if (!failure) {
            const QDateTime now = QDateTime::currentDateTime();
            co_await m_parts.store.setMeta(kLastSyncAt, QString::number(now.toMSecsSinceEpoch()));
            const std::int64_t pending = co_await m_parts.store.countOutbox();
            m_retryDelay = 0ms;
            updateStatus([&](SyncStatus &s) {
                s.state = SyncState::idle;
                s.lastSyncAt = now;
                s.pending = pending;
                s.error = m_cycleRejection;
            });
            if (m_conflictsExhausted)
                scheduleRetry();
            co_await purgeTombstones();
        } else {
            co_await finishFailedCycle(failure);
        }
    } catch (...) {
        logError("sync: ", std::current_exception());
    }
    if (alive.expired())
        co_return;

    m_cycle.reset();
    waiters.complete(Done{});
    emit cycleFinished();
    if (!m_rerunRequested)
        co_return;
    m_rerunRequested = false;
    if (canRerun()) {
        // Sync may have been paused meanwhile (quitting, a sign-out, a wipe): the
        // rerun then gives way instead of running beside it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_cycle)
                    m_rerunRequested = true;
                else if (canRerun())
                    startCycle();
                else
                    completeRerunWaiters();
            },
            Qt::QueuedConnection);
    } else {
        completeRerunWaiters();
    }
}

bool SyncEngine::canRerun() const {
    return m_initialised && hasSession() && !isPaused();
}

void SyncEngine::completeRerunWaiters() {
    if (!m_nextWaiters)
        return;
    auto rerun = std::exchange(m_nextWaiters, std::nullopt);
    rerun->complete(Done{});
}

QCoro::Task<> SyncEngine::finishFailedCycle(std::exception_ptr failure) {
    std::optional<std::int64_t> pending;
    try {
        pending = co_await m_parts.store.countOutbox();
    } catch (...) {
    }
    try {
        std::rethrow_exception(failure);
    } catch (const SyncSignedOutException &) {
        updateStatus([](SyncStatus &s) {
            s.state = SyncState::signedOut;
            s.realtime = false;
        });
    } catch (const SyncSessionLostException &e) {
        updateStatus([&](SyncStatus &s) {
            s.state = SyncState::signedOut;
            s.realtime = false;
            s.error = SyncError{QStringLiteral("session_lost"), e.reason, std::nullopt};
        });
    } catch (const SyncNetworkException &e) {
        updateStatus([&](SyncStatus &s) {
            s.state = SyncState::offline;
            s.error = SyncError{QStringLiteral("network"), e.kind, std::nullopt};
        });
        scheduleRetry();
    } catch (const SyncApiException &e) {
        updateStatus([&](SyncStatus &s) {
            s.state = SyncState::error;
            s.error = SyncError{QStringLiteral("api"), e.message, e.status};
        });
        if (e.status == 429 || e.status >= 500)
            scheduleRetry(e.retryAfter ? std::optional<std::chrono::milliseconds>(*e.retryAfter)
                                       : std::nullopt);
    } catch (const SyncSchemaTooNewException &) {
        updateStatus([&](SyncStatus &s) {
            s.state = SyncState::needsUpdate;
            s.pending = pending.value_or(s.pending);
            s.error.reset();
        });
    } catch (...) {
        const QString name = failureTypeName(std::current_exception());
        logError("sync: ", std::current_exception());
        updateStatus([&](SyncStatus &s) {
            s.state = SyncState::error;
            s.error = SyncError{QStringLiteral("internal"), name, std::nullopt};
        });
        scheduleRetry();
    }
}

QCoro::Task<> SyncEngine::cycleBody() {
    m_conflictsExhausted = false;
    if (m_serviceBehind)
        co_await resendAfterServiceLoss();
    co_await enqueueAllForFirstSync();
    // Refused settings go again, but with a later cycle: a server that keeps refusing
    // must not hold the push step in a loop.
    std::exception_ptr pushFailure;
    try {
        co_await pushOutbox();
    } catch (...) {
        pushFailure = std::current_exception();
    }
    const QStringList refused = std::exchange(m_refusedSettings, {});
    if (!refused.isEmpty()) {
        co_await m_parts.store.enqueueOutboxMany(kSettingsEntity, refused,
                                                 QDateTime::currentMSecsSinceEpoch());
        co_await refreshPendingCount();
    }
    if (pushFailure)
        std::rethrow_exception(pushFailure);
    co_await pullChanges();
    co_await cascadeDeletes(*m_applier, m_parts.database, m_parts.journalChanges);
    co_await purgeParkedIfDue();
    co_await syncSettingsFamily();
    co_await adoptSettings();
}

void SyncEngine::scheduleRetry(std::optional<std::chrono::milliseconds> serverDelay) {
    if (!m_initialised || isPaused())
        return;
    if (serverDelay) {
        // A server asking for no wait at all still gets the base delay: answering every
        // failure at once would hammer it in a loop.
        m_retryDelay =
            std::clamp<std::chrono::milliseconds>(*serverDelay, m_timing.retryBase, kRetryAfterCap);
    } else {
        m_retryDelay = m_retryDelay == 0ms ? m_timing.retryBase : m_retryDelay * 2;
        m_retryDelay = std::min(m_retryDelay, m_timing.retryMax);
    }
    m_retryTimer.start(m_retryDelay);
}

void SyncEngine::onOutboxChanged() {
    if (m_initialised && hasSession() && !isPaused())
        m_debounceTimer.start(m_timing.debounce);
    auto refresh = refreshPendingCount();
}

QCoro::Task<> SyncEngine::refreshPendingCount() {
    std::weak_ptr<bool> alive = m_alive;
    try {
        const std::int64_t pending = co_await m_parts.store.countOutbox();
        if (!alive.expired())
            updateStatus([&](SyncStatus &s) { s.pending = pending; });
    } catch (...) {
    }
}

void SyncEngine::cancelTimers() {
    m_debounceTimer.stop();
    m_retryTimer.stop();
}

QCoro::Task<> SyncEngine::quiesce() {
    m_quiescing = true;
    cancelTimers();
    if (m_cycle) {
        const SharedResult<Done> running = *m_cycle;
        co_await running;
    }
    m_quiescing = false;
}

QCoro::Task<> SyncEngine::stop() {
    // For good: a quiesce or a session reaction that ends meanwhile must not lift it.
    enterPhase(SyncPhase::stopped);
    cancelTimers();
    m_live->disconnectChannel();
    disconnect(m_outboxConnection);
    m_users.cancel();
    if (m_cycle) {
        const SharedResult<Done> running = *m_cycle;
        co_await running;
    }
    completeRerunWaiters();
}

void SyncEngine::onAppResumed() {
    if (!m_initialised || !hasSession())
        return;
    if (!isPaused()) {
        m_live->resume();
        m_familyDue = true;
    }
    auto run = requestSync();
}

QCoro::Task<> SyncEngine::purgeParkedIfDue() {
    const QDateTime now = QDateTime::currentDateTime();
    if (m_lastParkedPurgeAt && m_lastParkedPurgeAt->msecsTo(now) < kParkedPurgeSpacingMs)
        co_return;
    co_await m_parts.store.purgeParkedBefore(now.toMSecsSinceEpoch() - kParkedKeepMs);
    m_lastParkedPurgeAt = now;
}

QCoro::Task<> SyncEngine::setCursor(std::int64_t cursor) {
    co_await m_parts.store.setMeta(kCursor, QString::number(cursor));
    m_cursor = cursor;
}

QCoro::Task<> SyncEngine::purgeTombstones() {
    constexpr std::int64_t kKeepMs = 7'776'000LL * 1000; // 90 days
    SyncStore &store = m_parts.store;
    const std::int64_t cutoff = QDateTime::currentMSecsSinceEpoch() - kKeepMs;
    auto purge = [&store, cutoff](db::Connection &c) {
        const bool everOwned = store.getMeta(c, kOwner) || store.getMeta(c, kLegacyOwner);
        for (const char *kind : {"tag", "prompt", "entry", "photo"}) {
            const QString entity = QLatin1String(kind);
            const auto tombstones = SyncJournalAccess::tombstonesOf(c, entity);
            if (tombstones.isEmpty())
                continue;
            QStringList selected;
            if (!everOwned) {
                // Sync never ran for anyone: nothing needs to hear of these deletions.
                selected = tombstones.keys();
                for (const QString &uid : selected)
                    c.execute(
                        QStringLiteral("DELETE FROM sync_outbox WHERE entity = ? AND uid = ?"),
                        {entity, uid});
            } else {
                const QSet<QString> unsent = store.outboxUids(c, entity);
                for (auto it = tombstones.begin(); it != tombstones.end(); ++it)
                    if (!unsent.contains(it.key()) && it.value().toMSecsSinceEpoch() < cutoff)
                        selected.append(it.key());
            }
            if (!selected.isEmpty())
                SyncJournalAccess::deleteTombstones(c, entity, selected);
        }
    };
    try {
        co_await m_parts.database.transaction(purge);
    } catch (...) {
        logError("sync: falha ao purgar as lápides: ", std::current_exception());
    }
}

// ---- first sync and push ----

QCoro::Task<> SyncEngine::enqueueAllForFirstSync() {
    if (co_await m_parts.store.getMeta(kFirstSyncDone) == QStringLiteral("1"))
        co_return;
    const bool adopting = co_await m_parts.store.getMeta(kSettingsAdopt) == QStringLiteral("1");
    std::vector<SyncEntitySource *> sources = m_parts.sources;
    SyncStore &store = m_parts.store;
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    co_await m_parts.database.transaction([sources, adopting, &store, now](db::Connection &c) {
        SyncWriteScope scope = SyncWriteScope::at(c);
        for (SyncEntitySource *source : sources) {
            if (adopting && source->entity() == QLatin1String("settings"))
                continue;
            QStringList uids = source->listLocalUids(scope);
            uids.removeDuplicates();
            if (!uids.isEmpty())
                store.enqueueOutboxMany(c, source->entity(), uids, now);
        }
    });
    co_await m_parts.store.setMeta(kFirstSyncDone, QStringLiteral("1"));
    co_await refreshPendingCount();
}

QCoro::Task<> SyncEngine::rejectOutboxRow(const OutboxEntry &row, const QString &reason,
                                          bool sent) {
    if (sent)
        co_await m_parts.store.dequeueUnlessChanged(row.entity, row.uid);
    else
        co_await m_parts.store.dequeue(row.entity, row.uid);
    co_await m_parts.store.markRefused(row.entity, row.uid, reason);
    logText("sync: registro recusado: ", row.entity + u' ' + row.uid + u' ' + reason);
    m_cycleRejection = SyncError{QStringLiteral("record_rejected"), reason, std::nullopt};
    updateStatus([&](SyncStatus &s) { s.error = m_cycleRejection; });
}

QCoro::Task<bool> SyncEngine::pushOutbox() {
    bool pullNeeded = false;
    int restamps = 0;
    int conflicts = 0;
    for (;;) {
        const OutboxBatch next = co_await m_parts.store.nextOutboxBatch();
        if (next.rows.empty())
            co_return pullNeeded;
        const bool resumed = next.batchId.has_value();
        const QString id = resumed ? *next.batchId : newBatchId();

        // Read every row's local version in one go on the worker.
        struct Built {
            OutboxEntry row;
            std::optional<SyncChange> change; // none: no source for the entity
        };
        std::vector<SyncEntitySource *> sources = m_parts.sources;
        HlcClock &clock = m_parts.clock;
        auto rows = next.rows;
        std::vector<Built> built = co_await m_parts.database.read([sources, rows,
                                                                   &clock](db::Connection &c) {
            SyncWriteScope scope = SyncWriteScope::at(c);
            std::vector<Built> out;
            for (const OutboxEntry &row : rows) {
                Built b{row, std::nullopt};
                auto source = std::find_if(sources.begin(), sources.end(),
                                           [&](auto *s) { return s->entity() == row.entity; });
                if (source != sources.end()) {
                    const auto local = (*source)->readLocalRecord(scope, row.uid);
                    if (!local)
                        b.change =
                            SyncChange{row.entity, row.uid, clock.nowText(), true, 1, std::nullopt};
                    else
                        b.change =
                            SyncChange{row.entity, row.uid,
                                       local->hlc, local->deleted,
                                       1,          local->deleted ? std::nullopt : local->payload};
                }
                out.push_back(std::move(b));
            }
            return out;
        });

        std::vector<SyncChange> changes;
        std::vector<OutboxEntry> taken;
        std::int64_t bytes = 0;
        for (Built &b : built) {
            if (!b.change) {
                co_await rejectOutboxRow(b.row, QStringLiteral("entity_unknown"));
                continue;
            }
            const std::int64_t size = payloadBytes(*b.change);
            if (size > kRecordBytes) {
                co_await rejectOutboxRow(b.row, QStringLiteral("payload_too_large"));
                continue;
            }
            if (!resumed && !changes.empty() &&
                (int(changes.size()) >= kBatchRecords || size + bytes > kBatchBytes))
                break;
            bytes += size;
            // A setting on its way to this account's other computers goes to the
            // family too, without waiting for the step's spacing.
            if (b.row.entity == kSettingsEntity)
                m_familyDue = true;
            changes.push_back(std::move(*b.change));
            taken.push_back(b.row);
        }
        if (changes.empty()) {
            if (resumed)
                co_await m_parts.store.releaseBatch(id);
            continue;
        }
        if (!resumed) {
            // A record refused before goes now; until it is acknowledged its outbox
            // row counts it.
            co_await m_parts.store.clearRefused(taken);
            // The id is stored before anything is sent, so a lost reply resends it.
            co_await m_parts.store.assignBatch(id, taken);
            continue;
        }

        std::optional<PushResponse> reply;
        std::optional<SyncApiException> refused;
        try {
            reply = co_await m_parts.api.push(PushRequest{id, m_cursor, changes});
        } catch (const SyncApiException &e) {
            refused = e;
        }
        if (refused) {
            const SyncApiException &e = *refused;
            if (e.status == 400 && e.message == QLatin1String("hlc_in_future") &&
                restamps < kRestampAttempts) {
                const auto serverTime = e.details.find("server_time");
                const std::int64_t serverMs =
                    serverTime != e.details.end() && serverTime->is_number_integer()
                        ? serverTime->get<std::int64_t>()
                        : QDateTime::currentMSecsSinceEpoch();
                m_parts.clock.setOffset(serverMs);
                ++restamps;
                co_await restampRows(taken);
                continue;
            }
            if (e.status == 409) {
                co_await m_parts.store.releaseBatch(id);
                pullNeeded = true;
                if (++conflicts > kConflictRebatches) {
                    // Pull first; the rows go again in a later cycle.
                    m_conflictsExhausted = true;
                    co_return pullNeeded;
                }
                continue;
            }
            const auto index = e.details.find("index");
            if ((e.status == 400 || e.status == 413) && index != e.details.end() &&
                index->is_number_integer()) {
                const std::int64_t i = index->get<std::int64_t>();
                if (i >= 0 && i < std::int64_t(taken.size())) {
                    co_await rejectOutboxRow(taken[std::size_t(i)], e.message, true);
                    co_await m_parts.store.releaseBatch(id);
                    continue;
                }
            }
            throw e;
        }

        // A refused setting stays to be sent: it goes again with a later cycle.
        QStringList refusedSettings;
        for (const std::int64_t i : reply->rejectedIndexes) {
            if (i < 0 || i >= std::int64_t(taken.size()))
                continue;
            const OutboxEntry &row = taken[std::size_t(i)];
            if (row.entity == kSettingsEntity) {
                logText("sync: registro recusado: ", row.entity + u' ' + row.uid);
                refusedSettings.append(row.uid);
                continue;
            }
            co_await rejectOutboxRow(row, QStringLiteral("rejected"), true);
        }
        co_await m_parts.store.acknowledgeBatch(id);
        m_refusedSettings.append(refusedSettings);
        if (!reply->replayed && reply->firstSeq <= m_cursor) {
            // The service took this batch below what this computer already read.
            co_await resendAfterServiceLoss();
            pullNeeded = true;
        } else if (pullNeeded || reply->firstSeq != m_cursor + 1)
            pullNeeded = true;
        else
            co_await setCursor(reply->acceptedUntilSeq);
        co_await refreshPendingCount();
        if (reply->maxSchemaVersion > 1)
            throw SyncSchemaTooNewException("max_schema_version");
    }
}

QCoro::Task<> SyncEngine::restampRows(std::vector<OutboxEntry> rows) {
    std::vector<SyncEntitySource *> sources = m_parts.sources;
    HlcClock &clock = m_parts.clock;
    auto work = [sources, rows, &clock](db::Connection &c) {
        SyncWriteScope scope = SyncWriteScope::at(c);
        scope.restamping = true;
        for (const OutboxEntry &row : rows) {
            auto source = std::find_if(sources.begin(), sources.end(),
                                       [&](auto *s) { return s->entity() == row.entity; });
            if (source == sources.end())
                continue;
            const auto local = (*source)->readLocalRecord(scope, row.uid);
            if (!local)
                continue;
            (*source)->writeLocal(scope, row.uid, local->deleted, clock.nowText(),
                                  local->deleted ? std::nullopt : local->payload);
        }
    };
    std::function<QCoro::Task<>()> restamp = [this, work]() {
        return m_parts.database.transaction(work);
    };
    co_await m_parts.clock.runInClockBatch<void>(std::move(restamp));
}

// ---- pull and snapshot ----

QCoro::Task<> SyncEngine::pullChanges() {
    bool snapshotRan = false;
    if (m_snapshotNeeded ||
        co_await m_parts.store.getMeta(kSnapshotPending) == QStringLiteral("1")) {
        m_snapshotNeeded = false;
        co_await runSnapshot();
        snapshotRan = true;
    }
    for (;;) {
        const std::int64_t since = m_cursor;
        std::optional<PullPage> page;
        bool gone = false;
        try {
            page = co_await m_parts.api.pull(since);
        } catch (const SyncApiException &e) {
            if (e.status != 410 || snapshotRan)
                throw;
            gone = true;
        }
        if (gone) {
            co_await runSnapshot();
            snapshotRan = true;
            continue;
        }
        if (page->maxSchemaVersion > 1)
            throw SyncSchemaTooNewException("max_schema_version");
        if (page->nextCursor < since) {
            co_await resendAfterServiceLoss();
            co_await pushOutbox();
            continue;
        }
        std::vector<SyncChange> changes;
        for (IncomingChange &in : page->changes)
            if (in.deviceId != m_deviceId) // our own changes come back as echoes
                changes.push_back(std::move(in.change));
        if (!changes.empty()) {
            std::vector<bool> isSetting;
            for (const SyncChange &change : changes)
                isSetting.push_back(change.entity == kSettingsEntity);
            const PageOutcome outcome = co_await m_applier->applyPage(
                m_parts.database, std::move(changes), m_parts.journalChanges);
            // A setting another computer changed reaches the family at once.
            for (std::size_t i = 0; i < outcome.outcomes.size() && i < isSetting.size(); ++i)
                if (isSetting[i] && outcome.outcomes[i] == ApplyOutcome::applied)
                    m_familyDue = true;
        }
        co_await setCursor(page->nextCursor);
        if (!page->hasMore || since >= page->nextCursor)
            break;
    }
    co_await retryParkedRecords();
}

// A parked record's parent can also come from this computer (a tag re-created under
// the same uid) or from a page of an earlier run, so whatever is parked gets one more
// try at the end of every pull, not only when a page brought something.
QCoro::Task<> SyncEngine::retryParkedRecords() {
    if (!m_applier->retryParkedPending() && (co_await m_parts.store.listLiveParked()).empty())
        co_return;
    m_applier->markRetryParked();
    co_await m_applier->applyPage(m_parts.database, {}, m_parts.journalChanges);
}

QCoro::Task<> SyncEngine::runSnapshot() {
    std::int64_t cursor = m_cursor;
    UidsByEntity seen;
    std::optional<QString> after;
    bool first = true;
    co_await m_parts.store.setMeta(kSnapshotPending, QStringLiteral("1"));
    for (;;) {
        SnapshotPage page = co_await m_parts.api.snapshot(after);
        if (page.maxSchemaVersion > 1)
            throw SyncSchemaTooNewException("max_schema_version");
        if (first && page.cursor < m_cursor) {
            // Its records all wait to be sent again, so the removal below spares them.
            co_await resendAfterServiceLoss();
            m_rerunRequested = true;
        }
        if (first)
            cursor = page.cursor;
        first = false;
        for (const SyncChange &change : page.state)
            seen[change.entity].insert(m_applier->canonicalUid(change.entity, change.uid));
        if (!page.state.empty())
            co_await m_applier->applyPage(m_parts.database, std::move(page.state),
                                          m_parts.journalChanges);
        if (!page.hasMore || !page.nextAfter || page.nextAfter == after)
            break;
        after = page.nextAfter;
    }

    // What the service no longer has and this computer never sent is gone elsewhere.
    std::vector<SyncEntitySource *> sources = m_parts.sources;
    HlcClock &clock = m_parts.clock;
    SyncStore &store = m_parts.store;
    struct Removed {
        std::vector<std::optional<QString>> notes;
        std::vector<RecordKey> records;
    };
    auto removeStale = [sources, seen, &clock, &store](db::Connection &c) {
        SyncWriteScope scope = SyncWriteScope::at(c);
        Removed removed;
        for (SyncEntitySource *source : sources) {
            const QString entity = source->entity();
            const QSet<QString> kept = seen.value(entity);
            const QSet<QString> unsent = store.outboxUids(c, entity);
            QStringList uids = source->listLocalUids(scope);
            uids.removeDuplicates();
            for (const QString &uid : uids) {
                if (kept.contains(uid) || unsent.contains(uid))
                    continue;
                const auto local = source->readLocalRecord(scope, uid);
                if (!local || local->deleted)
                    continue;
                if (source->writeLocal(scope, uid, true, clock.nowText(), std::nullopt))
                    removed.records.emplace_back(entity, uid);
            }
        }
        removed.notes = std::move(scope.notes);
        return removed;
    };
    std::function<QCoro::Task<Removed>()> removal = [this, removeStale]() {
        return m_parts.database.transaction(removeStale);
    };
    const Removed removed = co_await m_parts.clock.runInClockBatch<Removed>(std::move(removal));
    for (const RecordKey &key : removed.records)
        m_applier->recordRemovedParent(key.first, key.second);
    giveNotes(m_parts.journalChanges, removed.notes);

    co_await m_parts.store.pruneParkedNotIn(seen);
    co_await setCursor(cursor);
    co_await m_parts.store.setMeta(kSnapshotPending, std::nullopt);
}

QCoro::Task<bool> SyncEngine::isFamilyAllowed() {
    const auto schema = decimal(co_await m_parts.store.getMeta(kFamilySchema)).value_or(0);
    co_return schema < 2;
}

QCoro::Task<> SyncEngine::syncSettingsFamily() {
    if (!m_parts.settings || m_familyDisabled)
        co_return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!m_familyDue && m_lastFamilyStepAt &&
        m_lastFamilyStepAt->msecsTo(now) < std::chrono::milliseconds(kFamilySpacing).count())
        co_return;
    m_lastFamilyStepAt = now;
    try {
        co_await runFamilySync();
        m_familyDue = false;
    } catch (const SyncApiException &e) {
        // The family stream never fails the journal's cycle; without it the step is off.
        if (e.status == 403 || e.status == 404)
            m_familyDisabled = true;
    } catch (const SyncNetworkException &) {
    }
}

QCoro::Task<> SyncEngine::runFamilySync() {
    const bool allowed = co_await isFamilyAllowed();
    if (!allowed)
        co_return;
    const std::optional<QString> stored = co_await m_parts.store.getMeta(kFamilyCursor);
    std::int64_t cursor = 0;
    if (!stored) {
        cursor = co_await snapshotFamily();
    } else {
        bool gone = false;
        try {
            cursor = co_await pullFamily(decimal(stored).value_or(0));
        } catch (const SyncApiException &e) {
            if (e.status != 410)
                throw;
            gone = true;
        }
        if (gone)
            cursor = co_await snapshotFamily();
    }
    if (cursor < 0)
        co_return;
    co_await m_parts.store.setMeta(kFamilyCursor, QString::number(cursor));

    SettingsSyncSource *settings = m_parts.settings;
    const std::vector<FamilySettingChange> outgoing =
        co_await m_parts.database.transaction([settings](db::Connection &c) {
            SyncWriteScope scope = SyncWriteScope::at(c);
            return settings->collectFamilyChanges(scope);
        });
    if (outgoing.empty())
        co_return;
    PushRequest request{newBatchId(), cursor, {}};
    for (const FamilySettingChange &item : outgoing) {
        std::optional<SyncPayload> payload;
        if (item.value)
            payload =
                SyncPayload{{"key", item.key.toStdString()}, {"value", item.value->toStdString()}};
        request.changes.push_back(
            SyncChange{kSettingsEntity, settingUid(item.key), item.hlc, !item.value, 1, payload});
    }
    const PushResponse reply =
        co_await m_parts.api.pushTo(QLatin1String(kFamilyApp), std::move(request));
    // Refused settings keep their mark and go again.
    QSet<std::int64_t> refused;
    for (const std::int64_t i : reply.rejectedIndexes)
        refused.insert(i);
    std::vector<FamilySettingChange> sent;
    for (std::size_t i = 0; i < outgoing.size(); ++i)
        if (!refused.contains(std::int64_t(i)))
            sent.push_back(outgoing[i]);
    co_await m_parts.database.transaction([settings, sent](db::Connection &c) {
        SyncWriteScope scope = SyncWriteScope::at(c);
        for (const FamilySettingChange &item : sent)
            settings->clearFamilyDirty(scope, item);
    });
    if (!reply.replayed && reply.firstSeq == cursor + 1)
        co_await m_parts.store.setMeta(kFamilyCursor, QString::number(reply.acceptedUntilSeq));
    if (reply.maxSchemaVersion > 1)
        co_await m_parts.store.setMeta(kFamilySchema, QString::number(reply.maxSchemaVersion));
}

QCoro::Task<> SyncEngine::applyFamilyPage(std::vector<SyncChange> changes) {
    SettingsSyncSource *settings = m_parts.settings;
    co_await m_parts.database.transaction([settings, changes](db::Connection &c) {
        SyncWriteScope scope = SyncWriteScope::at(c);
        for (const SyncChange &change : changes)
            settings->applyFamilyChange(scope, change);
    });
}

QCoro::Task<std::int64_t> SyncEngine::pullFamily(std::int64_t since) {
    for (;;) {
        const PullPage page = co_await m_parts.api.pullFrom(QLatin1String(kFamilyApp), since);
        if (page.maxSchemaVersion > 1) {
            co_await m_parts.store.setMeta(kFamilySchema, QString::number(page.maxSchemaVersion));
            co_return -1;
        }
        std::vector<SyncChange> changes;
        for (const IncomingChange &incoming : page.changes)
            if (incoming.deviceId != m_deviceId)
                changes.push_back(incoming.change);
        co_await applyFamilyPage(std::move(changes));
        if (!page.hasMore || since >= page.nextCursor) {
            const std::int64_t next = page.nextCursor;
            co_return next;
        }
        since = page.nextCursor;
    }
}

QCoro::Task<std::int64_t> SyncEngine::snapshotFamily() {
    std::optional<QString> after;
    std::optional<std::int64_t> cursor;
    for (;;) {
        const SnapshotPage page =
            co_await m_parts.api.snapshotFrom(QLatin1String(kFamilyApp), after);
        if (page.maxSchemaVersion > 1) {
            co_await m_parts.store.setMeta(kFamilySchema, QString::number(page.maxSchemaVersion));
            co_return -1;
        }
        if (!cursor)
            cursor = page.cursor;
        co_await applyFamilyPage(page.state);
        if (!page.hasMore || !page.nextAfter || page.nextAfter == after)
            break;
        after = page.nextAfter;
    }
    const std::int64_t result = *cursor;
    co_return result;
}

QCoro::Task<> SyncEngine::adoptSettings() {
    if (!m_parts.settings)
        co_return;
    if (co_await m_parts.store.getMeta(kSettingsAdopt) != QStringLiteral("1"))
        co_return;
    // Adoption waits until the family stream was read once.
    const bool familyInUse = !m_familyDisabled && co_await isFamilyAllowed();
    if (familyInUse && !co_await m_parts.store.getMeta(kFamilyCursor))
        co_return;
    const bool leftByOwner =
        co_await m_parts.store.getMeta(kSettingsLeftByOwner) == QStringLiteral("1");
    const bool received =
        co_await m_parts.store.getMeta(kSettingsAdoptReceived) == QStringLiteral("1");
    co_await m_parts.settings->adoptLocalSettings(leftByOwner || received);
    for (const QString &key : {kSettingsAdopt, kSettingsAdoptReceived, kSettingsLeftByOwner})
        co_await m_parts.store.setMeta(key, std::nullopt);
}

} // namespace qn
