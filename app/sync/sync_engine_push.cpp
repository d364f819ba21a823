#include "app/sync/sync_engine.h"

#include <QDateTime>
#include <algorithm>

#include "app/account/cloud_errors.h"
#include "app/store/journal_database.h"
#include "app/sync/cloud_sync_api.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/sync_engine_detail.h"
#include "app/sync/sync_entity_source.h"
#include "core/log.h"

// First sync and the push step.

namespace qn {

using namespace sync_engine_detail;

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

QCoro::Task<> SyncEngine::rejectOutboxRow(OutboxEntry row, QString reason, bool sent) {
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
        std::vector<Built> built = co_await m_parts.database.run([sources, rows,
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

} // namespace qn
