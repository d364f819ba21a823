/*
 * Drops parked records and tombstones once they are too old to matter. A tombstone must outlive
 * its own sending, so the outbox is consulted before one is deleted.
 */
#include "app/sync/sync_engine.h"

#include <QDateTime>

#include "app/store/journal_database.h"
#include "app/sync/sync_engine_detail.h"
#include "core/log.h"

// Parked records and tombstones past their keeping time.

namespace qn {

using namespace sync_engine_detail;

// The time of the last purge is held in memory and set only after success, so a failed purge is
// tried again at the next call.
QCoro::Task<> SyncEngine::purgeParkedIfDue() {
    const QDateTime now = QDateTime::currentDateTime();
    if (m_lastParkedPurgeAt && m_lastParkedPurgeAt->msecsTo(now) < kParkedPurgeSpacingMs)
        co_return;
    co_await m_parts.store.purgeParkedBefore(now.toMSecsSinceEpoch() - kParkedKeepMs);
    m_lastParkedPurgeAt = now;
}

QCoro::Task<> SyncEngine::purgeTombstones() {
    constexpr std::int64_t kKeepMs = 7'776'000LL * 1000; // 90 days
    SyncStore &store = m_parts.store;
    const std::int64_t cutoff = QDateTime::currentMSecsSinceEpoch() - kKeepMs;
    auto purge = [&store, cutoff](db::Connection &c) {
        // The older key counts too: an owner not yet moved to the new key still means sync has
        // run.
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
                // The queued rows must go as well, since buildPayloads would turn a row without a
                // record into a newly stamped deletion.
                for (const QString &uid : selected)
                    c.execute(
                        QStringLiteral("DELETE FROM sync_outbox WHERE entity = ? AND uid = ?"),
                        {entity, uid});
            } else {
                // Age alone is not enough: a tombstone 100 days old goes if it was sent and stays
                // if it is still queued, and one 30 days old stays either way.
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
    } catch (const DatabaseClosedError &) {
        // Quitting: the next start purges.
    } catch (...) {
        logError("sync: falha ao purgar as lápides: ", std::current_exception());
    }
}

} // namespace qn
