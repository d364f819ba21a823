/*
 * Keeps sync's bookkeeping in three tables: the outbox of records to send, the parked records, and
 * key/value notes, which also hold the refusals. The SyncTables functions work on a connection the
 * caller already holds, so they can join a larger piece of work; the SyncStore coroutines wrap
 * them, or SQL of their own, in a database run or transaction. A queued row goes from unbatched
 * through assignBatch to acknowledgeBatch or releaseBatch, and changed_after_send tells whether it
 * was queued again in between.
 */
#include "app/sync/sync_store.h"

namespace qn {
namespace {

// One row stands for a record however often it changes. A new row starts without a batch; a repeat
// moves enqueued_at, leaves batch_id alone and sets the flag to 1 if a batch holds the row. A row
// in batch b1 queued at 100 and again at 200 ends as 200, b1, 1, so acknowledgeBatch will keep it.
const QString kEnqueue = QStringLiteral(
    "INSERT INTO sync_outbox (entity, uid, enqueued_at, batch_id, changed_after_send) VALUES "
    "(?, ?, ?, NULL, 0) ON CONFLICT (entity, uid) DO UPDATE SET enqueued_at = "
    "excluded.enqueued_at, changed_after_send = CASE WHEN sync_outbox.batch_id IS NULL THEN 0 "
    "ELSE 1 END");

// This list and kOutboxColumns must name the columns that parkedFromRow and outboxFromRow read;
// callers append their own WHERE and ORDER BY.
const QString kParkedColumns =
    QStringLiteral("SELECT entity, uid, hlc, payload, parked_at FROM sync_parked");
const QString kOutboxColumns =
    QStringLiteral("SELECT entity, uid, enqueued_at, batch_id FROM sync_outbox");

OutboxEntry outboxFromRow(const db::Row &r) {
    OutboxEntry e;
    e.entity = r.text(QStringLiteral("entity"));
    e.uid = r.text(QStringLiteral("uid"));
    e.enqueuedAt = r.integer(QStringLiteral("enqueued_at"));
    e.batchId = r.optionalText(QStringLiteral("batch_id"));
    return e;
}

std::vector<OutboxEntry> outboxRows(db::Connection &c, const QString &sql,
                                    const db::Params &params) {
    std::vector<OutboxEntry> rows;
    for (const db::Row &r : c.query(sql, params))
        rows.push_back(outboxFromRow(r));
    return rows;
}

// Finds the batch of the oldest batched row and loads that batch whole, without a limit. If
// several batches are left, they come one at a time: with a row at 10 in b1 and one at 20 in b2,
// only b1 is returned. Entity and uid break ties between equal times, so the order is stable.
std::vector<OutboxEntry> unfinishedBatch(db::Connection &c) {
    const auto first =
        c.queryOne(QStringLiteral("SELECT batch_id FROM sync_outbox WHERE batch_id IS NOT "
                                  "NULL ORDER BY enqueued_at, entity, uid LIMIT 1"));
    if (!first)
        return {};
    return outboxRows(c, kOutboxColumns + " WHERE batch_id = ? ORDER BY enqueued_at, entity, uid",
                      {db::sqlText(first->text(QStringLiteral("batch_id")))});
}

// The most rows one fresh batch can take; the rest wait for a later call.
constexpr int kUnbatchedLimit = 500;

std::vector<OutboxEntry> unbatchedRows(db::Connection &c) {
    return outboxRows(
        c, kOutboxColumns + " WHERE batch_id IS NULL ORDER BY enqueued_at, entity, uid LIMIT ?",
        {db::sqlInt(kUnbatchedLimit)});
}

} // namespace

// A NULL payload is a deletion and leaves p.payload empty. A text that is present must parse to a
// JSON object: "[]" and "null" are valid JSON and still throw SyncPayloadException.
ParkedRecord parkedFromRow(const db::Row &row) {
    ParkedRecord p;
    if (const std::optional<QString> text = row.optionalText(QStringLiteral("payload"))) {
        std::optional<SyncPayload> payload = parseJsonText(*text);
        if (!payload || !payload->is_object())
            throw SyncPayloadException(QStringLiteral("payload"));
        p.payload = std::move(*payload);
    }
    p.entity = row.text(QStringLiteral("entity"));
    p.uid = row.text(QStringLiteral("uid"));
    p.hlc = row.text(QStringLiteral("hlc"));
    p.parkedAt = row.integer(QStringLiteral("parked_at"));
    return p;
}

QString ParkedRecord::toString() const {
    return QStringLiteral("ParkedRecord(") + entity + QLatin1Char(':') + uid + QLatin1Char(' ') +
           (payload ? QStringLiteral("vivo") : QStringLiteral("lápide")) + QLatin1Char(')');
}

QString OutboxEntry::toString() const {
    return QStringLiteral("OutboxEntry(") + entity + QLatin1Char(':') + uid +
           " batch=" + (batchId ? *batchId : QStringLiteral("null")) + QLatin1Char(')');
}

SyncStore::SyncStore(JournalDatabase &database)
    : m_db(database) {}

// IF NOT EXISTS makes these repeatable, but it also leaves an existing table as it is: a column
// added here would not reach a database that already has the table. The ON CONFLICT clauses of the
// upserts rely on the primary keys; without them SQLite refuses those statements.
const QStringList &SyncTables::creationStatements() {
    static const QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS sync_outbox (entity TEXT NOT NULL, uid TEXT "
                       "NOT NULL, enqueued_at INTEGER NOT NULL, batch_id TEXT NULL, "
                       "changed_after_send INTEGER NOT NULL DEFAULT 0 CHECK (changed_after_send "
                       "IN (0, 1)), PRIMARY KEY (entity, uid))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS sync_meta (key TEXT NOT NULL, value TEXT NOT "
                       "NULL, PRIMARY KEY (key))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS sync_parked (entity TEXT NOT NULL, uid TEXT NOT "
                       "NULL, hlc TEXT NOT NULL, payload TEXT NULL, parked_at INTEGER NOT NULL, "
                       "PRIMARY KEY (entity, uid))"),
    };
    return statements;
}

void SyncTables::ensureTables(db::Connection &c) {
    for (const QString &sql : creationStatements())
        c.execute(sql);
    // Set after the last statement, so a throw on the way leaves it unset and a later call tries
    // again.
    m_created = true;
}

QCoro::Task<> SyncStore::ensureTables() {
    if (m_tables->created())
        co_return;
    auto work = [tables = m_tables](db::Connection &c) { tables->ensureTables(c); };
    co_await m_db.run(std::move(work));
}

std::optional<QString> SyncTables::getMeta(db::Connection &c, const QString &key) {
    return guarded(c, [&](db::Connection &conn) -> std::optional<QString> {
        const auto row = conn.queryOne(QStringLiteral("SELECT value FROM sync_meta WHERE key = ?"),
                                       {db::sqlText(key)});
        if (!row)
            return std::nullopt;
        return row->text(QStringLiteral("value"));
    });
}

// No value deletes the key, so a later getMeta gives none; the column itself cannot hold NULL. Any
// other value is inserted or replaces the old one.
void SyncTables::setMeta(db::Connection &c, const QString &key,
                         const std::optional<QString> &value) {
    guarded(c, [&](db::Connection &conn) {
        if (!value)
            conn.execute(QStringLiteral("DELETE FROM sync_meta WHERE key = ?"), {db::sqlText(key)});
        else
            conn.execute(QStringLiteral("INSERT INTO sync_meta (key, value) VALUES (?, ?) ON "
                                        "CONFLICT (key) DO UPDATE SET value = excluded.value"),
                         {db::sqlText(key), db::sqlText(*value)});
    });
}

void SyncTables::enqueueOutboxMany(db::Connection &c, const QString &entity,
                                   const QStringList &uids, std::int64_t enqueuedAt) {
    if (uids.isEmpty())
        return;
    guarded(c, [&](db::Connection &conn) {
        // Prepared once per connection: a restore queues its rows a batch at a time.
        db::Statement &s = conn.cached(kEnqueue);
        for (const QString &uid : uids) {
            s.bind({db::sqlText(entity), db::sqlText(uid), db::sqlInt(enqueuedAt)});
            s.run();
        }
        // The statement stays cached on the connection after this call, so it is left reset for
        // its next use.
        s.reset();
    });
}

QCoro::Task<std::optional<QString>> SyncStore::getMeta(QString key) {
    auto work = [tables = m_tables, key](db::Connection &c) { return tables->getMeta(c, key); };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<> SyncStore::setMeta(QString key, std::optional<QString> value) {
    auto work = [tables = m_tables, key, value](db::Connection &c) {
        tables->setMeta(c, key, value);
    };
    co_await m_db.run(std::move(work));
}

// Deletes the notes whose keys are not listed, refusals included, since they live in the same
// table. An empty list keeps nothing. Otherwise the SQL gets one placeholder per key: two keys
// give "NOT IN (?, ?)", with the keys themselves bound as parameters.
QCoro::Task<> SyncStore::keepOnlyMeta(QStringList keys) {
    auto work = [tables = m_tables, keys](db::Connection &c) {
        tables->guarded(c, [&](db::Connection &conn) {
            if (keys.isEmpty()) {
                conn.execute(QStringLiteral("DELETE FROM sync_meta"));
                return;
            }
            QStringList marks;
            db::Params params;
            for (const QString &k : keys) {
                marks << QStringLiteral("?");
                params.push_back(db::sqlText(k));
            }
            conn.execute(QStringLiteral("DELETE FROM ") + QStringLiteral("sync_meta") +
                             " WHERE key NOT IN (" + marks.join(QStringLiteral(", ")) + ")",
                         params);
        });
    };
    co_await m_db.run(std::move(work));
}

QCoro::Task<> SyncStore::enqueueOutbox(QString entity, QString uid, std::int64_t enqueuedAt) {
    auto work = [tables = m_tables, entity, uid, enqueuedAt](db::Connection &c) {
        tables->guarded(c, [&](db::Connection &conn) {
            conn.execute(kEnqueue, {db::sqlText(entity), db::sqlText(uid), db::sqlInt(enqueuedAt)});
        });
    };
    co_await m_db.run(std::move(work));
}

QCoro::Task<> SyncStore::enqueueOutboxMany(QString entity, QStringList uids,
                                           std::int64_t enqueuedAt) {
    if (uids.isEmpty())
        co_return;
    auto work = [tables = m_tables, entity, uids, enqueuedAt](db::Connection &c) {
        tables->enqueueOutboxMany(c, entity, uids, enqueuedAt);
    };
    // One transaction for the whole list, so the uids are queued together or not at all. They
    // share one time and are later read back in uid order.
    co_await m_db.transaction(std::move(work));
}

namespace {
const QString kRefusedPrefix = QStringLiteral("refused:");
}

// The key joins prefix, entity, slash and uid: entity "tag" with uid "ab12" is kept under
// "refused:tag/ab12". Refusing the same record again replaces the reason.
QCoro::Task<> SyncStore::markRefused(QString entity, QString uid, QString reason) {
    co_await setMeta(kRefusedPrefix + entity + u'/' + uid, reason);
}

// Forgets the refusals of the given entries. An entry without one matches no row, so a caller can
// pass a whole batch unfiltered.
QCoro::Task<> SyncStore::clearRefused(std::vector<OutboxEntry> sent) {
    if (sent.empty())
        co_return;
    auto work = [this, sent](db::Connection &c) {
        guarded(c, [&](db::Connection &conn) {
            db::Statement s(conn, QStringLiteral("DELETE FROM sync_meta WHERE key = ?"));
            for (const OutboxEntry &e : sent) {
                s.bind({db::sqlText(kRefusedPrefix + e.entity + u'/' + e.uid)});
                s.run();
            }
        });
    };
    co_await m_db.transaction(std::move(work));
}

QCoro::Task<std::vector<RefusedRecord>> SyncStore::listRefused() {
    auto work = [this](db::Connection &c) {
        return guarded(c, [&](db::Connection &conn) {
            std::vector<RefusedRecord> out;
            // The 8 in the SQL is the length of kRefusedPrefix, whose text is repeated there, so
            // the constant and the query must change together.
            for (const db::Row &row :
                 conn.query(QStringLiteral("SELECT key, value FROM sync_meta WHERE substr(key, 1, "
                                           "8) = 'refused:' ORDER BY key"))) {
                const QString name = row.text("key").mid(kRefusedPrefix.size());
                // The first slash splits the name, so an entity must not contain one, while a uid
                // may. In "tag/ab12" it is at 3, giving "tag" and "ab12". A name with no slash
                // (-1) or with nothing before it (0) is skipped.
                const qsizetype slash = name.indexOf(u'/');
                if (slash <= 0)
                    continue;
                out.push_back({name.left(slash), name.mid(slash + 1), row.text("value")});
            }
            return out;
        });
    };
    co_return co_await m_db.run(std::move(work));
}

// Puts the entries under one batch id and clears the flag, so that from here on it records changes
// made while the batch holds them. This is an UPDATE: an entry whose row is gone is not queued
// again. The transaction keeps a batch from being assigned in part.
QCoro::Task<> SyncStore::assignBatch(QString batchId, std::vector<OutboxEntry> entries) {
    if (entries.empty())
        co_return;
    auto work = [tables = m_tables, batchId, entries](db::Connection &c) {
        tables->guarded(c, [&](db::Connection &conn) {
            db::Statement s(conn,
                            QStringLiteral("UPDATE sync_outbox SET batch_id = ?, "
                                           "changed_after_send = 0 WHERE entity = ? AND uid = ?"));
            for (const OutboxEntry &e : entries) {
                s.bind({db::sqlText(batchId), db::sqlText(e.entity), db::sqlText(e.uid)});
                s.run();
            }
        });
    };
    co_await m_db.transaction(std::move(work));
}

// Removes the row whatever its state, even when a batch holds it or it was queued again since.
QCoro::Task<> SyncStore::dequeue(QString entity, QString uid) {
    auto work = [tables = m_tables, entity, uid](db::Connection &c) {
        tables->guarded(c, [&](db::Connection &conn) {
            conn.execute(QStringLiteral("DELETE FROM sync_outbox WHERE entity = ? AND uid = ?"),
                         {db::sqlText(entity), db::sqlText(uid)});
        });
    };
    co_await m_db.run(std::move(work));
}

// Spares a row that was queued again while a batch held it; that row keeps its batch id for
// acknowledgeBatch or releaseBatch to clear. The flag is not raised on a row without a batch, so
// such a row is deleted here.
QCoro::Task<> SyncStore::dequeueUnlessChanged(QString entity, QString uid) {
    auto work = [tables = m_tables, entity, uid](db::Connection &c) {
        tables->guarded(c, [&](db::Connection &conn) {
            conn.execute(QStringLiteral("DELETE FROM sync_outbox WHERE entity = ? AND uid = ? AND "
                                        "changed_after_send = 0"),
                         {db::sqlText(entity), db::sqlText(uid)});
        });
    };
    co_await m_db.run(std::move(work));
}

QCoro::Task<QSet<QString>> SyncStore::outboxUids(QString entity) {
    auto work = [tables = m_tables, entity](db::Connection &c) {
        return tables->outboxUids(c, entity);
    };
    co_return co_await m_db.run(std::move(work));
}

// Counts batched and unbatched rows alike. count(*) yields a row even for an empty table, so the
// result is read without a check.
QCoro::Task<std::int64_t> SyncStore::countOutbox() {
    auto work = [tables = m_tables](db::Connection &c) {
        return tables->guarded(c, [&](db::Connection &conn) {
            return conn.queryOne(QStringLiteral("SELECT count(*) AS n FROM sync_outbox"))
                ->integer(QStringLiteral("n"));
        });
    };
    co_return co_await m_db.run(std::move(work));
}

QSet<QString> SyncTables::outboxUids(db::Connection &c, const QString &entity) {
    return guarded(c, [&](db::Connection &conn) {
        QSet<QString> uids;
        for (const db::Row &r :
             conn.query(QStringLiteral("SELECT uid FROM sync_outbox WHERE entity = ?"),
                        {db::sqlText(entity)}))
            uids.insert(r.text(QStringLiteral("uid")));
        return uids;
    });
}

// None means nothing is parked; a parked deletion comes back as a record without a payload, so
// callers can tell the two apart.
std::optional<ParkedRecord> SyncTables::getParked(db::Connection &c, const QString &entity,
                                                  const QString &uid) {
    return guarded(c, [&](db::Connection &conn) -> std::optional<ParkedRecord> {
        const auto row = conn.queryOne(kParkedColumns + " WHERE entity = ? AND uid = ?",
                                       {db::sqlText(entity), db::sqlText(uid)});
        if (!row)
            return std::nullopt;
        return parkedFromRow(*row);
    });
}

// Oldest first, with deletions left out by the test on payload.
std::vector<ParkedRecord> SyncTables::listLiveParked(db::Connection &c) {
    return guarded(c, [&](db::Connection &conn) {
        std::vector<ParkedRecord> records;
        for (const db::Row &r : conn.query(
                 kParkedColumns + " WHERE payload IS NOT NULL ORDER BY parked_at, entity, uid"))
            records.push_back(parkedFromRow(r));
        return records;
    });
}

// Holds one record per entity and uid. A later one replaces hlc, payload and time without
// comparing the hlc values, so the caller decides which version wins. A missing payload is stored
// as NULL, which parkedFromRow reads back as a deletion.
void SyncTables::parkRecord(db::Connection &c, const ParkedRecord &record) {
    guarded(c, [&](db::Connection &conn) {
        conn.execute(
            QStringLiteral("INSERT INTO sync_parked (entity, uid, hlc, payload, parked_at) VALUES "
                           "(?, ?, ?, ?, ?) ON CONFLICT (entity, uid) DO UPDATE SET hlc = "
                           "excluded.hlc, payload = excluded.payload, parked_at = "
                           "excluded.parked_at"),
            {db::sqlText(record.entity), db::sqlText(record.uid), db::sqlText(record.hlc),
             record.payload ? db::sqlText(plainJson(*record.payload)) : db::sqlNull(),
             db::sqlInt(record.parkedAt)});
    });
}

void SyncTables::deleteParked(db::Connection &c, const QString &entity, const QString &uid) {
    guarded(c, [&](db::Connection &conn) {
        conn.execute(QStringLiteral("DELETE FROM sync_parked WHERE entity = ? AND uid = ?"),
                     {db::sqlText(entity), db::sqlText(uid)});
    });
}

// An entity absent from keep yields an empty set, so all its parked records go, and an empty map
// clears the table. With keep holding a under tag, and tag/a, tag/b and photo/c parked, the last
// two are deleted and 2 is returned.
int SyncTables::pruneParkedNotIn(db::Connection &c, const QHash<QString, QSet<QString>> &keep) {
    return guarded(c, [&](db::Connection &conn) {
        int deleted = 0;
        for (const db::Row &r : conn.query(QStringLiteral("SELECT entity, uid FROM sync_parked"))) {
            const QString entity = r.text(QStringLiteral("entity"));
            const QString uid = r.text(QStringLiteral("uid"));
            if (keep.value(entity).contains(uid))
                continue;
            conn.execute(QStringLiteral("DELETE FROM sync_parked WHERE entity = ? AND uid = ?"),
                         {db::sqlText(entity), db::sqlText(uid)});
            ++deleted;
        }
        return deleted;
    });
}

QCoro::Task<> SyncStore::clearOutbox() {
    auto work = [tables = m_tables](db::Connection &c) {
        tables->guarded(c, [](db::Connection &conn) {
            conn.execute(QStringLiteral("DELETE FROM sync_outbox"));
        });
    };
    co_await m_db.run(std::move(work));
}

QCoro::Task<std::vector<OutboxEntry>> SyncStore::selectUnfinishedBatch() {
    auto work = [tables = m_tables](db::Connection &c) {
        return tables->guarded(c, unfinishedBatch);
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<std::vector<OutboxEntry>> SyncStore::selectUnbatchedRows() {
    auto work = [tables = m_tables](db::Connection &c) {
        return tables->guarded(c, unbatchedRows);
    };
    co_return co_await m_db.run(std::move(work));
}

// An unfinished batch comes before new rows and is not mixed with them, so an interrupted send can
// be repeated under its own id. Fresh rows come without an id, which tells the caller that
// assignBatch is still to be done. With an empty outbox both the id and the entries are empty.
QCoro::Task<OutboxBatch> SyncStore::nextOutboxBatch() {
    std::vector<OutboxEntry> unfinished = co_await selectUnfinishedBatch();
    if (!unfinished.empty()) {
        // Braces initialise from left to right, so the id is copied from the front row before the
        // vector is moved away. Swapping the two would read from an emptied vector.
        OutboxBatch batch{unfinished.front().batchId, std::move(unfinished)};
        co_return batch;
    }
    OutboxBatch fresh{std::nullopt, co_await selectUnbatchedRows()};
    co_return fresh;
}

QCoro::Task<> SyncStore::acknowledgeBatch(QString batchId) {
    auto work = [tables = m_tables, batchId](db::Connection &c) {
        tables->guarded(c, [&](db::Connection &conn) {
            // The delete must come first: it finds the sent rows by their batch id, which the
            // update then clears. If b1 holds x with flag 0 and y with flag 1, x is deleted and y
            // goes back to unbatched with flag 0, to be sent again with its newer content. The
            // transaction keeps the two steps together.
            conn.execute(
                QStringLiteral(
                    "DELETE FROM sync_outbox WHERE batch_id = ? AND changed_after_send = 0"),
                {db::sqlText(batchId)});
            conn.execute(
                QStringLiteral("UPDATE sync_outbox SET batch_id = NULL, changed_after_send = 0 "
                               "WHERE batch_id = ?"),
                {db::sqlText(batchId)});
        });
    };
    co_await m_db.transaction(std::move(work));
}

// Gives up a batch without removing a row. Clearing the flag loses nothing, since each row becomes
// unbatched and is due to be sent again anyway.
QCoro::Task<> SyncStore::releaseBatch(QString batchId) {
    auto work = [tables = m_tables, batchId](db::Connection &c) {
        tables->guarded(c, [&](db::Connection &conn) {
            conn.execute(
                QStringLiteral("UPDATE sync_outbox SET batch_id = NULL, changed_after_send = 0 "
                               "WHERE batch_id = ?"),
                {db::sqlText(batchId)});
        });
    };
    co_await m_db.run(std::move(work));
}

QCoro::Task<std::optional<ParkedRecord>> SyncStore::getParked(QString entity, QString uid) {
    auto work = [tables = m_tables, entity, uid](db::Connection &c) {
        return tables->getParked(c, entity, uid);
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<std::vector<ParkedRecord>> SyncStore::listLiveParked() {
    auto work = [tables = m_tables](db::Connection &c) { return tables->listLiveParked(c); };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<> SyncStore::parkRecord(ParkedRecord record) {
    auto work = [tables = m_tables, record](db::Connection &c) { tables->parkRecord(c, record); };
    co_await m_db.run(std::move(work));
}

QCoro::Task<> SyncStore::deleteParked(QString entity, QString uid) {
    auto work = [tables = m_tables, entity, uid](db::Connection &c) {
        tables->deleteParked(c, entity, uid);
    };
    co_await m_db.run(std::move(work));
}

QCoro::Task<int> SyncStore::pruneParkedNotIn(QHash<QString, QSet<QString>> keep) {
    auto work = [tables = m_tables, keep](db::Connection &c) {
        return tables->pruneParkedNotIn(c, keep);
    };
    co_return co_await m_db.run(std::move(work));
}

// Deletes live records and deletions alike if parked strictly before the cutoff: with 1000, a
// record parked at 999 goes and one at 1000 stays. The count is taken first because it is the
// result, and with nothing to remove no write is made. Both statements must keep the same
// condition, or the number returned would be wrong.
QCoro::Task<std::int64_t> SyncStore::purgeParkedBefore(std::int64_t cutoffMs) {
    auto work = [tables = m_tables, cutoffMs](db::Connection &c) {
        return tables->guarded(c, [&](db::Connection &conn) -> std::int64_t {
            const std::int64_t n =
                conn.queryOne(
                        QStringLiteral("SELECT count(*) AS n FROM sync_parked WHERE parked_at < ?"),
                        {db::sqlInt(cutoffMs)})
                    ->integer(QStringLiteral("n"));
            if (n > 0)
                conn.execute(QStringLiteral("DELETE FROM sync_parked WHERE parked_at < ?"),
                             {db::sqlInt(cutoffMs)});
            return n;
        });
    };
    co_return co_await m_db.run(std::move(work));
}

QCoro::Task<> SyncStore::clearParked() {
    auto work = [tables = m_tables](db::Connection &c) {
        tables->guarded(c, [](db::Connection &conn) {
            conn.execute(QStringLiteral("DELETE FROM sync_parked"));
        });
    };
    co_await m_db.run(std::move(work));
}

} // namespace qn
