#include "app/sync/sync_engine.h"

#include "app/account/cloud_errors.h"
#include "app/store/journal_database.h"
#include "app/sync/cloud_sync_api.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/journal_change_notifier.h"
#include "app/sync/sync_engine_detail.h"
#include "app/sync/sync_entity_source.h"

// The pull step and the snapshot.

namespace qn {

using namespace sync_engine_detail;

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
                &m_parts.database, std::move(changes), m_parts.journalChanges);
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
// try at the end of every pull, not only when a page brought something. Whether any is
// parked is read only when the last page's retry did not tell.
QCoro::Task<> SyncEngine::retryParkedRecords() {
    if (!m_applier->retryParkedPending()) {
        const std::optional<bool> left = m_applier->parkedLeft();
        if (left ? !*left : (co_await m_parts.store.listLiveParked()).empty())
            co_return;
    }
    m_applier->markRetryParked();
    co_await m_applier->applyPage(&m_parts.database, {}, m_parts.journalChanges);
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
            co_await m_applier->applyPage(&m_parts.database, std::move(page.state),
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

    m_applier->forgetParkedLeft();
    co_await m_parts.store.pruneParkedNotIn(seen);
    co_await setCursor(cursor);
    co_await m_parts.store.setMeta(kSnapshotPending, std::nullopt);
}

} // namespace qn
