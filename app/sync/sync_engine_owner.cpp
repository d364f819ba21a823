/*
 * Settles whose journal this computer holds at sign-in, sign-out, account switch and account
 * deletion. startSync lines session changes up one behind another, and onSessionChanged does the
 * work of each: it signs out, resumes, claims an ownerless journal, or stops in switchPending when
 * another user's journal still holds unsent work. The owner is kept in the store's metadata and
 * outlives a restart, while consent to a wipe, m_acceptedUserId, is held in memory.
 * acceptAccountSwitch and cancelAccountSwitch leave switchPending by going through startSync
 * again.
 */
#include "app/sync/sync_engine.h"

#include <QDateTime>

#include "app/account/account_service.h"
#include "app/settings/settings_keys.h"
#include "app/store/journal_database.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/journal_wipe.h"
#include "app/sync/sync_engine_detail.h"
#include "app/sync/sync_entity_source.h"
#include "core/log.h"

// The session reactions: who owns the journal, handing it over, deleting the account.

namespace qn {

using namespace sync_engine_detail;

// A new call puts its own result at the end of m_sessionChain before it first suspends, then waits
// for the one before it, so queued session changes do not interleave. A repeat for the same user
// joins the call already queued or done, unless force is set.
QCoro::Task<> SyncEngine::startSync(std::optional<QString> userId, bool force) {
    if (!force && m_startRequested && userId == m_chainUserId && m_sessionChain) {
        const SharedResult<Done> same = *m_sessionChain;
        co_await same;
        co_return;
    }
    m_startRequested = true;
    m_chainUserId = userId;
    SharedResult<Done> previous = m_sessionChain.value_or(SharedResult<Done>());
    // The first call has no predecessor, so the result it waits for is completed on the spot.
    if (!m_sessionChain)
        previous.complete(Done{});
    SharedResult<Done> mine;
    m_sessionChain = mine;
    // The engine may be destroyed during the wait; once this token has expired, no member may be
    // touched.
    std::weak_ptr<bool> alive = m_alive;
    co_await previous;
    if (alive.expired())
        co_return;
    // A failure ends here as an error status. If it escaped, mine would stay incomplete and later
    // session changes would wait on it forever.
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
    // Signing out leaves the journal, its outbox and its recorded owner in place, so the same user
    // can carry on later.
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
            // The new key is written before the old one is cleared, so an interruption between the
            // two still leaves an owner on record.
            co_await m_parts.store.setMeta(kOwner, owner);
            co_await m_parts.store.setMeta(kLegacyOwner, std::nullopt);
        }
    }
    if (owner && *owner != *userId) {
        // Another account's journal: nothing of it may reach this account, nor the
        // other way round, until the journal is handed over.
        const std::int64_t unsent = co_await countUnsent();
        const bool accepted = m_acceptedUserId == userId;
        // With A's journal and B signing in: 0 unsent wipes at once and B claims the empty journal
        // below; 3 unsent and no consent leaves the owner set, and the next block reports a
        // pending switch with 3.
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
    // Claiming starts from cursor 0 with no first sync done, so everything local is queued except
    // settings, which the adopt mark holds back. The owner is written last: if this is cut short,
    // the next session finds no owner and repeats it all.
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
    // Not awaited, so the session change does not wait for the sync cycle to end.
    auto run = requestSync();
}

// The flag is set last, so a failure on the way is tried again at the next session. pullChanges
// compares m_deviceId with incoming changes to drop this computer's own.
QCoro::Task<> SyncEngine::adoptDeviceId() {
    if (m_deviceIdAdopted || !m_parts.deviceId)
        co_return;
    const QString device = co_await m_parts.deviceId();
    m_parts.clock.setNode(device);
    co_await m_parts.store.setMeta(kDeviceNode, device);
    m_deviceId = device;
    m_deviceIdAdopted = true;
}

// Refused records are counted apart because rejectOutboxRow takes them out of the outbox: 2
// queued, 1 refused and 4 photos make 7.
QCoro::Task<std::int64_t> SyncEngine::countUnsent() {
    std::int64_t unsent = co_await m_parts.store.countOutbox();
    unsent += std::int64_t((co_await m_parts.store.listRefused()).size());
    if (m_parts.unsentPhotos)
        unsent += co_await m_parts.unsentPhotos();
    co_return unsent;
}

// A failure is held until m_deleting is cleared and a session that still exists has been set
// syncing again, and is then rethrown to the caller.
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
    // Read before the metadata is cut down, because it is written back afterwards.
    const std::optional<QString> owner = co_await m_parts.store.getMeta(kOwner);
    QStringList synced;
    for (const auto &key : settings_keys::settingsSyncKeys)
        synced.append(QString(key));
    co_await m_parts.store.keepOnlyMeta(keptMetaKeys(synced));
    if (owner) {
        // The journal stays, still the deleted account's: the next person to sign in is
        // asked first, as at an account switch, instead of receiving it. All of it is
        // now sent nowhere, so all of it counts as unsent in that question.
        co_await m_parts.store.setMeta(kOwner, owner);
        co_await enqueueJournalAsUnsent();
    }
    m_cursor = 0;
    m_snapshotNeeded = false;
    updateStatus([](SyncStatus &s) { s.lastSyncAt.reset(); });
}

// Queues live records only: of 5 entries with 1 deleted, 4 are queued. Settings are left out, as
// they are not part of the journal.
QCoro::Task<> SyncEngine::enqueueJournalAsUnsent() {
    std::vector<SyncEntitySource *> sources = m_parts.sources;
    SyncStore &store = m_parts.store;
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    co_await m_parts.database.transaction([sources, &store, now](db::Connection &c) {
        SyncWriteScope scope = SyncWriteScope::at(c);
        for (SyncEntitySource *source : sources) {
            if (source->entity() == kSettingsEntity)
                continue;
            QStringList uids;
            for (const QString &uid : source->listLocalUids(scope)) {
                const auto local = source->readLocalRecord(scope, uid);
                if (local && !local->deleted)
                    uids.append(uid);
            }
            uids.removeDuplicates();
            if (!uids.isEmpty())
                store.enqueueOutboxMany(c, source->entity(), uids, now);
        }
    });
    co_await refreshPendingCount();
}

// Runs when the service's sequence turns out to be behind the cursor. Clearing the first-sync mark
// is what lets enqueueAllForFirstSync run again. The cursor goes back to 0 last, so after an
// interruption the old value can still reveal the loss.
QCoro::Task<> SyncEngine::resendAfterServiceLoss() {
    logText("sync: o serviço perdeu registros; reenviando: ", QString::number(m_cursor));
    m_snapshotNeeded = false;
    co_await m_parts.store.setMeta(kFirstSyncDone, std::nullopt);
    co_await enqueueAllForFirstSync();
    co_await setCursor(0);
}

// Needs m_parts.wipe to be set, which both callers check. On false the phase is already
// clearFailed and the caller must stop without claiming the journal.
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

// Brings the state in memory in line with an emptied journal; the stored cursor is reset when the
// journal is claimed.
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
    // Forced because m_chainUserId is already this user from the sign-in that raised the question;
    // unforced, startSync would just return that finished result.
    co_await startSync(userId, true);
}

QCoro::Task<> SyncEngine::cancelAccountSwitch() {
    if (m_phase != SyncPhase::switchPending)
        co_return;
    co_await m_parts.account.logout();
    co_await startSync(std::nullopt, true);
    m_acceptedUserId.reset();
}

} // namespace qn
