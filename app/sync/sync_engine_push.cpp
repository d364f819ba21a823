/*
 * Fills the outbox for a first sync and empties it to the service in batches. pushOutbox drives
 * the loop: takeBatch builds the changes, holdBatch stores the batch's id, sendBatch sends it and
 * handles refusals, and settleReply clears the outbox and moves the cursor. A batch's changes and
 * its taken rows stay in the same order, because the service names records by their index.
 * PushProgress carries the retry counts and the need for a pull from one round to the next.
 */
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

namespace {

// The server's time a refusal of stamps from the future names, or this computer's.
std::int64_t serverTimeOf(const SyncApiException &e) {
    const auto serverTime = e.details.find("server_time");
    return serverTime != e.details.end() && serverTime->is_number_integer()
               ? serverTime->get<std::int64_t>()
               : QDateTime::currentMSecsSinceEpoch();
}

// The record of the batch a 400 or 413 refusal names, when it names one.
std::optional<std::size_t> refusedIndexOf(const SyncApiException &e, std::size_t batchSize) {
    if (e.status != 400 && e.status != 413)
        return std::nullopt;
    const auto index = e.details.find("index");
    if (index == e.details.end() || !index->is_number_integer())
        return std::nullopt;
    const std::int64_t i = index->get<std::int64_t>();
    // For a batch of 3 only 0 to 2 pass; any other index is treated as naming no record.
    if (i < 0 || i >= std::int64_t(batchSize))
        return std::nullopt;
    return std::size_t(i);
}

} // namespace

// Queues every local uid, deletions included where the source lists them. The done mark is set
// after the transaction, so a crash between the two repeats the queueing instead of skipping it.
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
            // While the adopt mark is set, this computer's settings are not queued and so cannot
            // overwrite those of the account.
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
    // A record may be edited while its batch is away; the newer version must stay queued, so a
    // sent row is dequeued only if unchanged.
    if (sent)
        co_await m_parts.store.dequeueUnlessChanged(row.entity, row.uid);
    else
        co_await m_parts.store.dequeue(row.entity, row.uid);
    co_await m_parts.store.markRefused(row.entity, row.uid, reason);
    logText("sync: registro recusado: ", row.entity + u' ' + row.uid + u' ' + reason);
    // Kept for the cycle as well as shown, so the rejection is not known from the status alone.
    m_cycleRejection = SyncError{QStringLiteral("record_rejected"), reason, std::nullopt};
    updateStatus([&](SyncStatus &s) { s.error = m_cycleRejection; });
}

// The push step: batch by batch, each stored under its id before it goes, so that a lost
// reply sends the same batch again. True when a pull must follow before the cursor can
// move on.
QCoro::Task<bool> SyncEngine::pushOutbox() {
    PushProgress progress;
    for (;;) {
        OutboxBatch next = co_await m_parts.store.nextOutboxBatch();
        if (next.rows.empty())
            co_return progress.pullNeeded;
        PushBatch batch = co_await takeBatch(std::move(next));
        // Every row was rejected while the batch was being built. A stored id has to be released,
        // or it would stay assigned with nothing to send.
        if (batch.changes.empty()) {
            if (batch.resumed)
                co_await m_parts.store.releaseBatch(batch.id);
            continue;
        }
        // A new batch is only stored in this round. The next round gets it back from the store
        // with its id and sends it, so first sends and resends take the same path.
        if (!batch.resumed) {
            co_await holdBatch(batch.id, batch.taken);
            continue;
        }
        SentBatch sent = co_await sendBatch(batch, progress);
        progress = sent.progress;
        // With neither a reply nor a stop, sendBatch has re-stamped, released or rejected rows,
        // and the loop takes the outbox up again.
        if (sent.reply)
            progress.pullNeeded =
                co_await settleReply(std::move(batch), std::move(*sent.reply), progress.pullNeeded);
        else if (sent.stop)
            co_return progress.pullNeeded;
    }
}

// Returns one result per row, in the same order. A row whose entity has no source comes back
// without a change, and takeBatch rejects it.
QCoro::Task<std::vector<SyncEngine::BuiltChange>>
SyncEngine::buildPayloads(std::vector<OutboxEntry> rows) {
    // Every row's local version in one go on the worker.
    std::vector<SyncEntitySource *> sources = m_parts.sources;
    HlcClock &clock = m_parts.clock;
    auto work = [sources, rows, &clock](db::Connection &c) {
        SyncWriteScope scope = SyncWriteScope::at(c);
        std::vector<BuiltChange> out;
        for (const OutboxEntry &row : rows) {
            BuiltChange b{row, std::nullopt};
            auto source = std::find_if(sources.begin(), sources.end(),
                                       [&](auto *s) { return s->entity() == row.entity; });
            if (source != sources.end()) {
                const auto local = (*source)->readLocalRecord(scope, row.uid);
                // A queued record that no longer exists locally is sent as a deletion stamped now.
                if (!local)
                    b.change =
                        SyncChange{row.entity, row.uid, clock.nowText(), true, 1, std::nullopt};
                else
                    b.change = SyncChange{
                        row.entity,     row.uid, local->hlc,
                        local->deleted, 1,       local->deleted ? std::nullopt : local->payload};
            }
            out.push_back(std::move(b));
        }
        return out;
    };
    co_return co_await m_parts.database.run(std::move(work));
}

// Rows beyond the limits are simply not taken and wait in the outbox for a later batch. The limits
// apply only once the batch holds something, so a first record is taken whatever kBatchBytes says,
// provided it is within kRecordBytes.
QCoro::Task<SyncEngine::PushBatch> SyncEngine::takeBatch(OutboxBatch next) {
    PushBatch batch;
    batch.resumed = next.batchId.has_value();
    batch.id = batch.resumed ? *next.batchId : newBatchId();
    std::vector<BuiltChange> built = co_await buildPayloads(std::move(next.rows));
    std::int64_t bytes = 0;
    for (BuiltChange &b : built) {
        if (!b.change) {
            co_await rejectOutboxRow(b.row, QStringLiteral("entity_unknown"));
            continue;
        }
        const std::int64_t size = payloadBytes(*b.change);
        if (size > kRecordBytes) {
            co_await rejectOutboxRow(b.row, QStringLiteral("payload_too_large"));
            continue;
        }
        // A batch already stored goes as it was; a new one stops at the limits.
        if (!batch.resumed && !batch.changes.empty() &&
            (int(batch.changes.size()) >= kBatchRecords || size + bytes > kBatchBytes))
            break;
        bytes += size;
        // A setting on its way to this account's other computers goes to the
        // family too, without waiting for the step's spacing.
        if (b.row.entity == kSettingsEntity)
            m_familyDue = true;
        // Both lists grow together, so index i in a reply or refusal means taken[i].
        batch.changes.push_back(std::move(*b.change));
        batch.taken.push_back(b.row);
    }
    co_return batch;
}

QCoro::Task<> SyncEngine::holdBatch(QString id, std::vector<OutboxEntry> taken) {
    // A record refused before goes now; until it is acknowledged its outbox row counts it.
    co_await m_parts.store.clearRefused(taken);
    // The id is stored before anything is sent, so a lost reply resends it.
    co_await m_parts.store.assignBatch(id, taken);
}

// Returns a reply, a request to stop, or neither when the rows should be tried again. Any refusal
// not dealt with here is thrown with the batch still stored, so a later cycle sends it under the
// same id.
QCoro::Task<SyncEngine::SentBatch> SyncEngine::sendBatch(PushBatch batch, PushProgress progress) {
    SentBatch sent{std::nullopt, progress, false};
    std::optional<SyncApiException> refused;
    try {
        sent.reply = co_await m_parts.api.push(PushRequest{batch.id, m_cursor, batch.changes});
    } catch (const SyncApiException &e) {
        // Copied out because C++ does not allow co_await inside a catch handler, and the steps
        // below need it.
        refused = e;
    }
    if (!refused)
        co_return sent;
    const SyncApiException &e = *refused;
    // The clock is moved to the service's time and the rows get new stamps, while the batch keeps
    // its id. The attempts are counted over the whole push; once used up, the refusal falls
    // through to the checks below.
    if (e.status == 400 && e.message == QLatin1String("hlc_in_future") &&
        sent.progress.restamps < kRestampAttempts) {
        m_parts.clock.setOffset(serverTimeOf(e));
        ++sent.progress.restamps;
        co_await restampRows(batch.taken);
        co_return sent;
    }
    if (e.status == 409) {
        // Releasing the id lets the rows be gathered into a new batch. Up to kConflictRebatches
        // conflicts are retried in this push, and the next one stops it.
        co_await m_parts.store.releaseBatch(batch.id);
        sent.progress.pullNeeded = true;
        if (++sent.progress.conflicts > kConflictRebatches) {
            // Pull first; the rows go again in a later cycle.
            m_conflictsExhausted = true;
            sent.stop = true;
        }
        co_return sent;
    }
    // Only the named record is given up: with index 1 of 3 refused, the other two are released and
    // go again in a new batch.
    if (const std::optional<std::size_t> i = refusedIndexOf(e, batch.taken.size())) {
        co_await rejectOutboxRow(batch.taken[*i], e.message, true);
        co_await m_parts.store.releaseBatch(batch.id);
        co_return sent;
    }
    throw e;
}

// Rejected rows are handled before the batch is acknowledged, while their outbox rows are still
// there. Once pullNeeded is true it stays true.
QCoro::Task<bool> SyncEngine::settleReply(PushBatch batch, PushResponse reply, bool pullNeeded) {
    // A refused setting stays to be sent: it goes again with a later cycle.
    QStringList refusedSettings;
    for (const std::int64_t i : reply.rejectedIndexes) {
        if (i < 0 || i >= std::int64_t(batch.taken.size()))
            continue;
        const OutboxEntry &row = batch.taken[std::size_t(i)];
        if (row.entity == kSettingsEntity) {
            logText("sync: registro recusado: ", row.entity + u' ' + row.uid);
            refusedSettings.append(row.uid);
            continue;
        }
        co_await rejectOutboxRow(row, QStringLiteral("rejected"), true);
    }
    co_await m_parts.store.acknowledgeBatch(batch.id);
    m_refusedSettings.append(refusedSettings);
    // A replayed reply repeats old sequence numbers, so a low one there is no sign of loss. With
    // the cursor at 40, a fresh reply for 41 to 43 moves it to 43; one starting at 45 means 41 to
    // 44 have not been read and a pull must come first; one starting at 38 means the service lost
    // records.
    if (!reply.replayed && reply.firstSeq <= m_cursor) {
        // The service took this batch below what this computer already read.
        co_await resendAfterServiceLoss();
        pullNeeded = true;
    } else if (pullNeeded || reply.firstSeq != m_cursor + 1)
        pullNeeded = true;
    else
        co_await setCursor(reply.acceptedUntilSeq);
    co_await refreshPendingCount();
    // Checked last, so what the service accepted is already settled when this throws.
    if (reply.maxSchemaVersion > 1)
        throw SyncSchemaTooNewException("max_schema_version");
    co_return pullNeeded;
}

// Rewrites each record with its content unchanged and a new stamp, in one transaction inside a
// clock batch.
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
            // Nothing to rewrite: buildPayloads gives a missing record a new stamp each time it
            // builds the batch.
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
