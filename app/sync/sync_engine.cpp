/*
 * Drives sync in cycles that do not overlap: push the outbox, pull, cascade deletions, then see to
 * the settings' family stream and adoption. Requests come from callers, live channel notices and
 * two timers; those made during a cycle share one rerun after it. initSyncEngine has to be called
 * first, as requests before it are ignored, and the phase and pause flags can hold back a start.
 * Each cycle's end becomes a published status, and its kind of failure decides whether the retry
 * timer is started.
 */
#include "app/sync/sync_engine.h"

#include <QDateTime>
#include <algorithm>

#include "app/account/account_service.h"
#include "app/account/cloud_errors.h"
#include "app/store/day_keys.h"
#include "app/store/journal_database.h"
#include "app/sync/cloud_sync_api.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/journal_change_notifier.h"
#include "app/sync/outbox_notifier.h"
#include "app/sync/settings_sync_source.h"
#include "app/sync/sync_engine_detail.h"
#include "app/sync/sync_entity_source.h"
#include "core/log.h"

namespace qn {

using namespace sync_engine_detail;
using namespace std::chrono_literals;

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
    // Reached just for a value outside the enum.
    return {};
}

SyncEngine::SyncEngine(Parts parts, Timing timing, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_timing(timing) {
    // The settings source joins the list once, even if the caller listed it already, and before
    // the applier is given the list.
    if (m_parts.settings && std::find(m_parts.sources.begin(), m_parts.sources.end(),
                                      m_parts.settings) == m_parts.sources.end())
        m_parts.sources.push_back(m_parts.settings);
    m_applier = std::make_unique<RemoteApplier>(m_parts.sources, m_parts.clock, m_parts.store,
                                                m_parts.outbox);
    LiveChannel::Callbacks live;
    // A schema above 1 sets needsUpdate, and in that state requestSync returns at once. Otherwise
    // a position that differs from the cursor in either direction asks for a pull.
    live.hello = [this](const LiveHello &hello) {
        if (hello.maxSchemaVersion > 1)
            updateStatus([](SyncStatus &s) { s.state = SyncState::needsUpdate; });
        else if (m_cursor != hello.seq)
            auto run = requestSync();
    };
    live.changed = [this](std::int64_t seq) {
        // A notice below the cursor is most often stale or repeated: it proves nothing,
        // so it only asks for a pull. Only the pull's answer behind the cursor tells of
        // a service that lost records.
        if (seq != m_cursor)
            auto run = requestSync();
    };
    // A refused live channel may mean a token to refresh or a session that is gone:
    // the sync calls find out which.
    live.unauthorised = [this] { auto run = requestSync(); };
    live.mediaChanged = [this](std::int64_t seq) { m_mediaStream.publish(seq); };
    live.realtime = [this](bool on) { updateStatus([on](SyncStatus &s) { s.realtime = on; }); };
    m_live = std::make_unique<LiveChannel>(m_parts.api, std::move(live), m_timing.live);
    m_retryTimer.setSingleShot(true);
    m_debounceTimer.setSingleShot(true);
    // Letting the returned task go does not stop the work: a QCoro task starts at once and runs on
    // without its handle.
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { auto run = requestSync(); });
    connect(&m_debounceTimer, &QTimer::timeout, this, [this] { auto run = requestSync(); });
}

// Coroutines of the engine hold m_alive weakly and test it after a suspension. Its release with
// the other members tells them that the engine is gone, so none may keep a strong pointer to it.
SyncEngine::~SyncEngine() {
    *m_alive = false;
}

void SyncEngine::setStatus(SyncStatus status) {
    // An unchanged status is not published again.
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

// The account's user is compared with the active one as well, so a change of account pauses sync
// even before the session reaction has run.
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
    // Set before the first suspension, so a second call returns at once instead of starting the
    // setup twice. It does not wait for the first to finish.
    m_initialised = true;
    co_await m_parts.store.ensureTables();
    // The device id is kept in the system keyring, which is asked nothing until an
    // account is used (signed out, it can only put a prompt over the window). Until
    // then the clock keeps the node it last stored; the device id replaces it once a
    // user is there.
    const std::optional<QString> stored = co_await m_parts.store.getMeta(kDeviceNode);
    co_await m_parts.clock.restoreFromStore(stored && isUid(*stored) ? *stored
                                                                     : m_parts.clock.node());
    // Comes after the clock is restored, because attaching stamps the settings written so far.
    if (m_parts.settings)
        co_await m_parts.settings->attachSyncContext(&m_parts.store, &m_parts.clock,
                                                     &m_parts.outbox);

    // A missing or unreadable cursor counts as 0.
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

    // Connected after the settings are attached, so the rows enqueued there do not start the
    // debounce timer; the count taken above includes them.
    m_outboxConnection =
        connect(&m_parts.outbox, &OutboxNotifier::changed, this, &SyncEngine::onOutboxChanged);
    // Subscribed before the explicit start below, so a change of user during that start is not
    // missed.
    m_users =
        m_parts.account.userStream().subscribe([this](const std::optional<AccountUser> &user) {
            auto reaction = startSync(user ? std::optional(user->id) : std::nullopt);
        });
    co_await startSync(m_parts.account.userId());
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
        // Copied, because runCycle resets m_cycle before it completes the result.
        const SharedResult<Done> running = *m_cycle;
        co_await running;
        co_return;
    }
    // The running cycle may be past the step that would pick up this caller's change, so the
    // caller waits for the next one. Three requests during one cycle share one result and lead to
    // one rerun.
    m_rerunRequested = true;
    if (!m_nextWaiters)
        m_nextWaiters.emplace();
    const SharedResult<Done> rerun = *m_nextWaiters;
    co_await rerun;
}

void SyncEngine::startCycle() {
    // The result that rerun callers wait on becomes this cycle's own, so its end releases them.
    // With m_nextWaiters emptied, requests from now on wait for a further cycle.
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
        // The clock is saved once, after the cycle, however many records it stamped or saw.
        std::function<QCoro::Task<>()> body = [this] { return cycleBody(); };
        co_await m_parts.clock.runInClockBatch<void>(std::move(body));
    } catch (...) {
        // Kept for later, since co_await is not allowed inside a catch block and the handling has
        // to suspend.
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    try {
        if (!failure) {
            const QDateTime now = QDateTime::currentDateTime();
            co_await m_parts.store.setMeta(kLastSyncAt, QString::number(now.toMSecsSinceEpoch()));
            const std::int64_t pending = co_await m_parts.store.countOutbox();
            // The next failure starts again from the base delay.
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
        // An error while recording the outcome ends here, so the code below still runs. Otherwise
        // m_cycle would stay set and later requests would wait for a cycle that never ends.
        logError("sync: ", std::current_exception());
    }
    if (alive.expired())
        co_return;

    // Reset before the waiters resume, so that one of them can start a new cycle at once.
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
                // A resumed waiter may have started a cycle before this queued call ran. The rerun
                // then waits for the end of that one.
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
    // Taken out before it is completed: a resumed caller that asks again then gets a new result,
    // not this finished one.
    auto rerun = std::exchange(m_nextWaiters, std::nullopt);
    rerun->complete(Done{});
}

QCoro::Task<> SyncEngine::finishFailedCycle(std::exception_ptr failure) {
    std::optional<std::int64_t> pending;
    try {
        pending = co_await m_parts.store.countOutbox();
    } catch (...) {
        // The count is only shown; a failed cycle is reported without it.
    }
    // Rethrown to be sorted by type. A lost session or a schema that is too new starts no retry,
    // since waiting alone would not cure it.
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
        // 429 and server errors can pass with time. Another refusal, such as 400, would most
        // likely repeat, so it waits for the next request.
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
    co_await enqueueAllForFirstSync();
    // Refused settings go again, but with a later cycle: a server that keeps refusing
    // must not hold the push step in a loop.
    std::exception_ptr pushFailure;
    // The failure is held back so that settings refused before it still return to the outbox; it
    // is rethrown after that and ends the cycle before the pull.
    try {
        co_await pushOutbox();
    } catch (...) {
        pushFailure = std::current_exception();
    }
    const QStringList refused = std::exchange(m_refusedSettings, {});
    if (!refused.isEmpty()) {
        // Written through the store and not the notifier, whose changed signal would start the
        // debounce timer and with it another cycle. That is why the pending count is refreshed by
        // hand here.
        co_await m_parts.store.enqueueOutboxMany(kSettingsEntity, refused,
                                                 QDateTime::currentMSecsSinceEpoch());
        co_await refreshPendingCount();
    }
    if (pushFailure)
        std::rethrow_exception(pushFailure);
    co_await pullChanges();
    // Needs the pull to have run, as received deletions supply the removed parents. The deletions
    // made here are local changes that come after this cycle's push, so they go out with a later
    // one.
    co_await cascadeDeletes(m_applier.get(), &m_parts.database, m_parts.journalChanges);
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
        // With a base of 2 s, failures in a row wait 2, 4 and then 8 s, until retryMax holds the
        // delay.
        m_retryDelay = m_retryDelay == 0ms ? m_timing.retryBase : m_retryDelay * 2;
        m_retryDelay = std::min(m_retryDelay, m_timing.retryMax);
    }
    m_retryTimer.start(m_retryDelay);
}

void SyncEngine::onOutboxChanged() {
    // Each change restarts the timer, so a burst of writes leads to one cycle after the last of
    // them. The shown count is refreshed even while sync is paused.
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
        // The shown count stays as it was; the next cycle counts again.
    }
}

void SyncEngine::cancelTimers() {
    m_debounceTimer.stop();
    m_retryTimer.stop();
}

QCoro::Task<> SyncEngine::quiesce() {
    // Raised before the wait, so neither a request nor the queued rerun starts another cycle
    // meanwhile, and scheduleRetry declines too. The running cycle is allowed to finish. The
    // timers stay stopped afterwards until something starts them again.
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
    // The outbox and account events are cut off before the wait, so they cannot call into the
    // engine while the last cycle ends.
    disconnect(m_outboxConnection);
    m_users.cancel();
    if (m_cycle) {
        const SharedResult<Done> running = *m_cycle;
        co_await running;
    }
    // A rerun asked for during the last cycle will not come, so its callers are released here;
    // with none waiting, this does nothing.
    completeRerunWaiters();
}

void SyncEngine::onAppResumed() {
    if (!m_initialised || !hasSession())
        return;
    if (!isPaused()) {
        m_live->resume();
        m_familyDue = true;
    }
    // Asked for even when paused, because requestSync is also the way a failed wipe is tried
    // again.
    auto run = requestSync();
}

QCoro::Task<> SyncEngine::setCursor(std::int64_t cursor) {
    // Stored first: if the write throws, m_cursor keeps its old value and does not run ahead of
    // the stored one.
    co_await m_parts.store.setMeta(kCursor, QString::number(cursor));
    m_cursor = cursor;
}

} // namespace qn
