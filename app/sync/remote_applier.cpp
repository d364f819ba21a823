/*
 * Merges received records into the local journal by comparing stamps, one transaction per page,
 * and then deletes the children of removed parents. A record whose parent is absent is parked in
 * the store and tried again once something live has been written. Within a page, outranked
 * deletions are noted first, then the changes are applied, the kept local versions are restamped
 * and the parked records retried. Removed parents are collected on the scope, move to the shared
 * set when the transaction succeeds, and are taken from there by cascadeDeletes. The lock guards
 * that set and the noted deletions.
 */
#include "app/sync/remote_applier.h"

#include "app/store/journal_database.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/journal_change_notifier.h"
#include "app/sync/outbox_notifier.h"
#include "app/sync/sync_store.h"
#include "core/log.h"

namespace qn {
namespace {

bool isZeroNodeStamp(const QString &stamp) {
    return stamp.endsWith(QLatin1String(kZeroNode));
}

void logUnreadable(const QString &entity, const char *field) {
    logText("sync: ", entity + QStringLiteral(" recebido ilegível (") + QLatin1String(field) +
                          QLatin1Char(')'));
}

void giveNotes(JournalChangeNotifier *notifier, const std::vector<std::optional<QString>> &notes) {
    if (!notifier)
        return;
    // A note without a file name still raises the changed flag, so each entry is passed on.
    for (const std::optional<QString> &note : notes)
        notifier->notifyChanged(note);
}

} // namespace

RemoteApplier::RemoteApplier(std::vector<SyncEntitySource *> sources, HlcClock &clock,
                             SyncStore &store, OutboxNotifier &outbox)
    : m_sources(std::move(sources))
    , m_clock(clock)
    , m_store(store)
    , m_outbox(outbox) {
    // Collects the entities that some source cannot do without. Removing a record of any other
    // entity starts no cascade.
    for (const SyncEntitySource *source : m_sources)
        for (const SyncParent &parent : source->parents())
            if (parent.required)
                m_requiredParents.insert(parent.entity);
}

SyncEntitySource *RemoteApplier::sourceFor(const QString &entity) const {
    for (SyncEntitySource *source : m_sources)
        if (source->entity() == entity)
            return source;
    return nullptr;
}

bool RemoteApplier::isRequiredParent(const QString &entity) const {
    return m_requiredParents.contains(entity);
}

RemoteApplier::ParentCheck
RemoteApplier::checkParents(SyncWriteScope &scope, const SyncEntitySource &source,
                            const std::optional<SyncPayload> &payload) const {
    ParentCheck check;
    for (const SyncParent &parent : source.parents()) {
        // A parent entity without a source here cannot be looked up, so it does not hold the child
        // back.
        if (!sourceFor(parent.entity))
            continue;
        for (const QString &uid : parentUids(parent, payload)) {
            if (SyncJournalAccess::parentExists(scope, parent.entity, uid))
                continue;
            if (parent.required) {
                // One missing required parent settles the matter. A missing optional one does not
                // end the search, since a required one may follow.
                check.requiredMissing = true;
                return check;
            }
            check.optionalMissing = true;
        }
    }
    return check;
}

QString RemoteApplier::canonicalUid(const QString &entity, const QString &uid) const {
    const SyncEntitySource *source = sourceFor(entity);
    return source ? source->canonicalUid(uid) : uid;
}

ApplyOutcome RemoteApplier::applyRemoteChange(SyncWriteScope &scope, const SyncChange &incoming) {
    m_clock.observe(incoming.hlc);
    SyncEntitySource *source = sourceFor(incoming.entity);
    if (!source)
        return ApplyOutcome::skippedUnknownEntity;
    // A uid names rows and files, and a stamp out of form would outrank every real one:
    // neither is taken from the wire.
    if (!source->acceptsUid(incoming.uid)) {
        logUnreadable(incoming.entity, "uid");
        // Unreadable records report "applied" although nothing was written, so this outcome does
        // not prove that a row changed.
        return ApplyOutcome::applied;
    }
    // A record that travels under another form of its uid is kept, parked and sent
    // again under the one form this computer uses.
    std::optional<SyncChange> renamed;
    if (const QString canonical = source->canonicalUid(incoming.uid); canonical != incoming.uid) {
        renamed = incoming;
        renamed->uid = canonical;
    }
    const SyncChange &change = renamed ? *renamed : incoming;
    if (!isHlcText(change.hlc)) {
        logUnreadable(change.entity, "hlc");
        return ApplyOutcome::applied;
    }
    // A live record without fields is damaged; it must not act as a deletion.
    if (!change.deleted && (!change.payload || !change.payload->is_object())) {
        logUnreadable(change.entity, "payload");
        return ApplyOutcome::applied;
    }

    db::Connection &c = scope.connection;
    const std::optional<LocalRecord> local = source->readLocalRecord(scope, change.uid);
    const std::optional<ParkedRecord> parked = m_store.getParked(c, change.entity, change.uid);
    // The change has to beat both the stored row and the parked version. With a row at stamp 4 and
    // a parked version at 7, a change at 6 is skipped.
    const std::optional<QString> newest =
        newerStampText(local ? std::optional(local->hlc) : std::nullopt,
                       parked ? std::optional(parked->hlc) : std::nullopt);
    if (newest) {
        const int order = compareStamps(change.hlc, *newest);
        if (order < 0)
            return ApplyOutcome::skippedOlder;
        if (order == 0) {
            // Equal stamps from a real node count as the same version. Those ending in the zero
            // node can belong to different contents, so these are compared.
            if (!isZeroNodeStamp(change.hlc))
                return ApplyOutcome::skippedOlder;
            // When the row and the parked version share the stamp, the row is the one compared. A
            // parked version without payload stands for a deletion.
            const bool holderIsLocal = local && local->hlc == *newest;
            const LocalVersion holder = holderIsLocal
                                            ? LocalVersion{local->deleted, local->payload}
                                            : LocalVersion{!parked->payload, parked->payload};
            const int tie = compareVersions(LocalVersion{change.deleted, change.payload}, holder);
            if (tie == 0)
                return ApplyOutcome::skippedOlder;
            // Losing to the local row asks for that row to be restamped and sent again; losing to
            // a parked version just drops the change. A positive result falls through and is
            // written like a newer change.
            if (tie < 0)
                return holderIsLocal ? ApplyOutcome::tieKeptLocal : ApplyOutcome::skippedOlder;
        }
    }

    // Parks under the change's own stamp, so later arrivals are ranked against it as they would be
    // against a stored row.
    const auto park = [&](const std::optional<SyncPayload> &payload) {
        m_store.parkRecord(
            c, ParkedRecord{change.entity, change.uid, change.hlc, payload, scope.nowMs});
    };

    if (!change.deleted) {
        const ParentCheck parents = checkParents(scope, *source, change.payload);
        if (parents.requiredMissing) {
            park(change.payload);
            return ApplyOutcome::parked;
        }
        // An unreadable version changes nothing here: it is not parked, and an earlier
        // parked version (a deletion, say) keeps its place.
        if (!source->writeLocal(scope, change.uid, false, change.hlc, change.payload))
            return ApplyOutcome::applied;
        // The row is already written, but its optional parent is missing: the parked copy lets
        // retryParked write it once more when that parent arrives.
        if (parents.optionalMissing)
            park(change.payload);
        else if (parked)
            m_store.deleteParked(c, change.entity, change.uid);
        // The record just written may be the parent that a parked one waits for, so the next
        // retryParked has to look.
        m_retryParked = true;
        return ApplyOutcome::applied;
    }

    if (local) {
        // Deleted with a parent that came back here: kept, and sent again under a new
        // stamp, so that every computer gets the parent back whole.
        if (!local->deleted && isChildOfOutrankedDeletion(scope, *source, *local, change.hlc))
            return ApplyOutcome::tieKeptLocal;
        source->writeLocal(scope, change.uid, true, change.hlc, std::nullopt);
        if (parked)
            m_store.deleteParked(c, change.entity, change.uid);
        // Kept on the scope for now: the children are deleted later by cascadeDeletes, after this
        // transaction has succeeded.
        if (isRequiredParent(change.entity))
            scope.removedParents[change.entity].insert(change.uid);
        return ApplyOutcome::applied;
    }
    // Nothing to delete here yet, but the deletion is remembered: parked at stamp 9, it makes a
    // live version at stamp 7 that arrives later count as older.
    park(std::nullopt);
    return ApplyOutcome::parked;
}

// Remembers a deletion of a required parent that loses to a live, strictly newer local row.
// applyPage does not clear these entries, so the deletion of a child that arrives in a later page
// still finds its parent's.
void RemoteApplier::noteOutrankedDeletion(SyncWriteScope &scope, const SyncChange &change) {
    if (!change.deleted || !isRequiredParent(change.entity) || !isHlcText(change.hlc))
        return;
    SyncEntitySource *source = sourceFor(change.entity);
    if (!source || !source->acceptsUid(change.uid))
        return;
    const QString uid = source->canonicalUid(change.uid);
    const std::optional<LocalRecord> local = source->readLocalRecord(scope, uid);
    if (!local || local->deleted || compareStamps(local->hlc, change.hlc) <= 0)
        return;
    std::lock_guard lock(m_lock);
    m_outrankedDeletions.insert(change.entity + u'/' + uid, change.hlc);
}

// Tells whether a child's deletion came along with a parent deletion that lost here. Say the
// parent's deletion has stamp 5 and the local parent lives at 8: a child deletion at 6 is refused,
// one at 4 came before the parent's and stands, and one at 9 is newer than the living parent and
// stands too.
bool RemoteApplier::isChildOfOutrankedDeletion(SyncWriteScope &scope,
                                               const SyncEntitySource &source,
                                               const LocalRecord &local,
                                               const QString &deletionStamp) {
    for (const SyncParent &parent : source.parents()) {
        if (!parent.required)
            continue;
        SyncEntitySource *parentSource = sourceFor(parent.entity);
        if (!parentSource)
            continue;
        for (const QString &uid : parentUids(parent, local.payload)) {
            std::optional<QString> lost;
            {
                // Held just for the lookup, not during the database reads that follow.
                std::lock_guard lock(m_lock);
                const auto found = m_outrankedDeletions.constFind(parent.entity + u'/' + uid);
                if (found != m_outrankedDeletions.constEnd())
                    lost = *found;
            }
            // A child deleted on its own before its parent's deletion stays deleted.
            if (!lost || compareStamps(deletionStamp, *lost) < 0)
                continue;
            // Read again because the parent may have changed since the deletion was noted, for
            // instance through an earlier record of the same page.
            const std::optional<LocalRecord> kept = parentSource->readLocalRecord(scope, uid);
            if (kept && !kept->deleted && compareStamps(kept->hlc, deletionStamp) > 0)
                return true;
        }
    }
    return false;
}

// Goes over the parked records until a round writes nothing, because a record written now may be
// the parent of one passed over before. If a child is listed before its parent, round one leaves
// the child and writes the parent, round two writes the child, and round three finds nothing and
// ends the loop: two applied, none left.
int RemoteApplier::retryParked(SyncWriteScope &scope) {
    if (!m_retryParked)
        return 0;
    m_retryParked = false;
    db::Connection &c = scope.connection;
    int applied = 0;
    int left = 0; // of the last round, which made no progress
    bool progress = true;
    while (progress) {
        progress = false;
        left = 0;
        for (const ParkedRecord &record : m_store.listLiveParked(c)) {
            SyncEntitySource *source = sourceFor(record.entity);
            if (!source) {
                ++left;
                continue;
            }
            const std::optional<LocalRecord> local = source->readLocalRecord(scope, record.uid);
            // The row has moved past the parked version, which can no longer win.
            if (local && compareStamps(local->hlc, record.hlc) > 0) {
                m_store.deleteParked(c, record.entity, record.uid);
                continue;
            }
            const ParentCheck parents = checkParents(scope, *source, record.payload);
            // An equal stamp means that this version is already in the row. Writing it again while
            // an optional parent is still missing would count as progress in every round, and the
            // loop would not end.
            if (parents.requiredMissing ||
                (local && local->hlc == record.hlc && parents.optionalMissing)) {
                ++left;
                continue;
            }
            const bool written =
                source->writeLocal(scope, record.uid, false, record.hlc, record.payload);
            // An unreadable record never becomes readable: it leaves, and counts as no
            // progress, so the rounds end.
            if (!written || !parents.optionalMissing)
                m_store.deleteParked(c, record.entity, record.uid);
            else
                ++left;
            if (written) {
                ++applied;
                progress = true;
            }
        }
    }
    // Set only by a retry that really ran; applyPage empties it beforehand, so no value means that
    // the parked records were not looked at.
    m_parkedLeft = left > 0;
    return applied;
}

void RemoteApplier::restampKeptLocal(SyncWriteScope &scope, const std::vector<RecordKey> &records) {
    for (const auto &[entity, uid] : records) {
        SyncEntitySource *source = sourceFor(entity);
        if (!source)
            continue;
        const std::optional<LocalRecord> local = source->readLocalRecord(scope, uid);
        if (!local)
            continue;
        // The content stays as it is and just the stamp is new, so this version can win on the
        // other computers as well.
        const QString stamp = m_clock.nowText();
        scope.restamping = true;
        const bool written = source->writeLocal(scope, uid, local->deleted, stamp, local->payload);
        // Lowered straight after the write, because the same scope goes on to retryParked, whose
        // writes must not count as restamps.
        scope.restamping = false;
        if (!written)
            continue;
        // Uses the transaction's own connection, so the new stamp and its outbox row are stored
        // together or not at all.
        m_outbox.enqueueMany(scope.connection, entity, {source->canonicalUid(uid)});
    }
}

QCoro::Task<PageOutcome> RemoteApplier::applyPage(JournalDatabase *db,
                                                  std::vector<SyncChange> changes,
                                                  JournalChangeNotifier *notifier) {
    struct Result {
        PageOutcome outcome;
        std::vector<std::optional<QString>> notes;
        UidsByEntity removedParents;
        bool retryPending = false;
    };
    // retryParked clears the flag inside the transaction. The old value is saved here because a
    // rollback does not bring a member back.
    const bool retryBefore = m_retryParked;
    m_parkedLeft.reset();
    auto work = [this, changes = std::move(changes)](db::Connection &c) {
        SyncWriteScope scope = SyncWriteScope::at(c);
        Result result;
        std::vector<RecordKey> kept;
        // First, so that the order of the page does not matter.
        for (const SyncChange &change : changes)
            noteOutrankedDeletion(scope, change);
        for (const SyncChange &change : changes) {
            const ApplyOutcome outcome = applyRemoteChange(scope, change);
            if (outcome == ApplyOutcome::tieKeptLocal)
                kept.emplace_back(change.entity, canonicalUid(change.entity, change.uid));
            result.outcome.outcomes.push_back(outcome);
        }
        // Waits until the whole page is through: a fresh stamp given in the middle would outrank
        // later changes of the page to the same record. The retry comes last, when the parents
        // this page brought are in place.
        restampKeptLocal(scope, kept);
        result.outcome.retried = retryParked(scope);
        result.notes = std::move(scope.notes);
        result.removedParents = std::move(scope.removedParents);
        return result;
    };
    std::function<QCoro::Task<Result>()> page = [db, work = std::move(work)]() mutable {
        return db->transaction(std::move(work));
    };
    Result result;
    try {
        result = co_await m_clock.runInClockBatch<Result>(std::move(page));
    } catch (...) {
        // Nothing of the page stands; whatever was parked is worth another try.
        m_retryParked = retryBefore || m_retryParked;
        m_parkedLeft.reset();
        throw;
    }
    // Reached only when the transaction went through, so a failed page starts no cascade and
    // listeners do not hear of rows that were rolled back.
    restoreRemovedParents(result.removedParents);
    giveNotes(notifier, result.notes);
    co_return result.outcome;
}

void RemoteApplier::recordRemovedParent(const QString &entity, const QString &uid) {
    if (!isRequiredParent(entity))
        return;
    std::lock_guard lock(m_lock);
    m_removedParents[entity].insert(uid);
}

UidsByEntity RemoteApplier::takeRemovedParents() {
    std::lock_guard lock(m_lock);
    // Reads and empties the set under one lock, so a parent recorded meanwhile is either in this
    // result or left for the next call.
    return std::exchange(m_removedParents, {});
}

void RemoteApplier::restoreRemovedParents(const UidsByEntity &uids) {
    std::lock_guard lock(m_lock);
    for (auto it = uids.begin(); it != uids.end(); ++it)
        if (isRequiredParent(it.key()) && !it.value().isEmpty())
            m_removedParents[it.key()].unite(it.value());
}

// Forgets what is held in memory; parked records in the store are left alone.
void RemoteApplier::reset() {
    std::lock_guard lock(m_lock);
    m_removedParents.clear();
    m_outrankedDeletions.clear();
    m_retryParked = false;
    m_parkedLeft.reset();
}

// Deletes the children of removed parents level by level, one transaction per level, and returns
// how many records went. For a parent with 3 children that have 1 child each, the first round
// deletes 3 and the second 3, giving 6; if the last ones are no required parents, there is no
// third round.
QCoro::Task<int> cascadeDeletes(RemoteApplier *applier, JournalDatabase *db,
                                JournalChangeNotifier *notifier) {
    struct Round {
        UidsByEntity next;
        std::vector<std::optional<QString>> notes;
        int deleted = 0;
    };
    UidsByEntity current = applier->takeRemovedParents();
    int deleted = 0;
    while (!current.isEmpty()) {
        // Works on a copy of the parents, since the original is needed to hand them back if the
        // transaction fails.
        auto work = [applier, current](db::Connection &c) {
            SyncWriteScope scope = SyncWriteScope::at(c);
            Round round;
            for (SyncEntitySource *source : applier->sources()) {
                for (const SyncParent &parent : source->parents()) {
                    if (!parent.required)
                        continue;
                    const QSet<QString> parents = current.value(parent.entity);
                    if (parents.isEmpty())
                        continue;
                    for (const QString &uid : source->childrenOf(scope, parent, parents)) {
                        const std::optional<LocalRecord> local =
                            source->readLocalRecord(scope, uid);
                        // A child reached through two parents is deleted and counted once, and
                        // records that refer to each other do not keep the rounds going.
                        if (!local || local->deleted)
                            continue;
                        // Each deletion made here is a change of this computer: it gets its own
                        // new stamp and is queued for sending in the same transaction.
                        const QString stamp = applier->clock().nowText();
                        if (!source->writeLocal(scope, uid, true, stamp, std::nullopt))
                            continue;
                        applier->outbox().enqueueMany(c, source->entity(), {uid});
                        round.next[source->entity()].insert(uid);
                        ++round.deleted;
                    }
                }
            }
            round.notes = std::move(scope.notes);
            return round;
        };
        Round round;
        try {
            round = co_await db->transaction(std::move(work));
        } catch (...) {
            // The next cycle takes these parents up again.
            applier->restoreRemovedParents(current);
            throw;
        }
        giveNotes(notifier, round.notes);
        deleted += round.deleted;
        UidsByEntity next;
        // Deleted records that can have dependent children form the next level; with none of them
        // the loop ends.
        for (auto it = round.next.begin(); it != round.next.end(); ++it)
            if (applier->isRequiredParent(it.key()))
                next.insert(it.key(), it.value());
        current = std::move(next);
    }
    co_return deleted;
}

} // namespace qn
