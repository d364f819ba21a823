#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <mutex>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

#include "app/sync/sync_entity_source.h"
#include "app/sync/sync_wire.h"

namespace qn {

class HlcClock;
class JournalChangeNotifier;
class JournalDatabase;
class OutboxNotifier;
class SyncStore;

enum class ApplyOutcome { applied, parked, skippedOlder, tieKeptLocal, skippedUnknownEntity };

using RecordKey = std::pair<QString, QString>; // entity, uid
using UidsByEntity = QHash<QString, QSet<QString>>;

struct PageOutcome {
    std::vector<ApplyOutcome> outcomes; // one per change, in page order
    int retried = 0;                    // parked records applied at the end
};

// Decides for every received record whether it replaces the local version, by stamp,
// with ties of back-filled stamps broken by content; holds back records whose parent
// has not arrived, and retries them. Its synchronous steps run on the database worker
// inside the caller's transaction.
class RemoteApplier {
public:
    RemoteApplier(std::vector<SyncEntitySource *> sources, HlcClock &clock, SyncStore &store,
                  OutboxNotifier &outbox);

    const std::vector<SyncEntitySource *> &sources() const { return m_sources; }
    HlcClock &clock() { return m_clock; }
    SyncStore &store() { return m_store; }
    OutboxNotifier &outbox() { return m_outbox; }
    SyncEntitySource *sourceFor(const QString &entity) const;
    // The uid a received record is kept under (its source may know more than one form).
    QString canonicalUid(const QString &entity, const QString &uid) const;

    ApplyOutcome applyRemoteChange(SyncWriteScope &scope, const SyncChange &change);
    struct ParentCheck {
        bool requiredMissing = false;
        bool optionalMissing = false;
    };
    ParentCheck checkParents(SyncWriteScope &scope, const SyncEntitySource &source,
                             const std::optional<SyncPayload> &payload) const;
    // Parked live records, oldest first, round after round until one applies nothing;
    // only when something was applied since the last retry. The number applied.
    int retryParked(SyncWriteScope &scope);
    // Writes each local version again under a fresh stamp and enqueues it, so the next
    // push carries it past the incoming tie.
    void restampKeptLocal(SyncWriteScope &scope, const std::vector<RecordKey> &records);

    // One page of received records in one transaction: each change, then the ties kept
    // here re-stamped, then the parked retry. The journal-change notes are given after
    // the commit; clock persistence waits for the end of the page.
    QCoro::Task<PageOutcome> applyPage(JournalDatabase *db, std::vector<SyncChange> changes,
                                       JournalChangeNotifier *notifier);

    // Only entities that some source needs as a required parent are remembered.
    void recordRemovedParent(const QString &entity, const QString &uid);
    UidsByEntity takeRemovedParents();
    // Puts uids back whose cascade did not finish, so the next cycle tries again.
    void restoreRemovedParents(const UidsByEntity &uids);
    bool isRequiredParent(const QString &entity) const;
    // A received deletion of a required parent that a newer live version here outranks
    // (an edit won over the deletion): the parent comes back, and so do the children
    // that the same deletion took with it.
    void noteOutrankedDeletion(SyncWriteScope &scope, const SyncChange &change);
    bool isChildOfOutrankedDeletion(SyncWriteScope &scope, const SyncEntitySource &source,
                                    const LocalRecord &local, const QString &deletionStamp);

    // The first cycle after start retries whatever is parked.
    void markRetryParked() { m_retryParked = true; }
    bool retryParkedPending() const { return m_retryParked; }
    // Whether live parked records are left, as the last page's retry found them; none
    // when that page did not look (or did not commit) or the parked set changed since.
    std::optional<bool> parkedLeft() const { return m_parkedLeft; }
    void forgetParkedLeft() { m_parkedLeft.reset(); }
    // After a wipe of the local journal.
    void reset();

private:
    std::vector<SyncEntitySource *> m_sources;
    HlcClock &m_clock;
    SyncStore &m_store;
    OutboxNotifier &m_outbox;
    QSet<QString> m_requiredParents;
    bool m_retryParked = false;
    std::optional<bool> m_parkedLeft;
    mutable std::mutex m_lock; // the removed parents are taken on the UI thread
    UidsByEntity m_removedParents;
    // "entity/uid" of a parent → the stamp of its received deletion that lost.
    QHash<QString, QString> m_outrankedDeletions;
};

// After each cycle's pull: deletes, as local changes, every live record whose required
// parent an incoming deletion removed, and repeats for what that removed. One round per
// transaction; a failed round puts its parents back and propagates. The number deleted.
QCoro::Task<int> cascadeDeletes(RemoteApplier *applier, JournalDatabase *db,
                                JournalChangeNotifier *notifier);

} // namespace qn
