#include "app/sync/sync_store.h"

namespace qn {
namespace {

const QString kEnqueue = QStringLiteral(
    "INSERT INTO sync_outbox (entity, uid, enqueued_at, batch_id, changed_after_send) VALUES "
    "(?, ?, ?, NULL, 0) ON CONFLICT (entity, uid) DO UPDATE SET enqueued_at = "
    "excluded.enqueued_at, changed_after_send = CASE WHEN sync_outbox.batch_id IS NULL THEN 0 "
    "ELSE 1 END");

} // namespace

QString OutboxEntry::toString() const {
    return QStringLiteral("OutboxEntry(") + entity + QLatin1Char(':') + uid + " batch=" +
           (batchId ? *batchId : QStringLiteral("null")) + QLatin1Char(')');
}

SyncStore::SyncStore(JournalDatabase &database) : m_db(database) {}

const QStringList &SyncStore::creationStatements() {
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

void SyncStore::ensureTables(db::Connection &c) {
    for (const QString &sql : creationStatements())
        c.execute(sql);
    m_tablesCreated = true;
}

QCoro::Task<> SyncStore::ensureTables() {
    if (m_tablesCreated.load())
        co_return;
    auto work = [this](db::Connection &c) { ensureTables(c); };
    co_await m_db.read(std::move(work));
}

std::optional<QString> SyncStore::getMeta(db::Connection &c, const QString &key) {
    return guarded(c, [&](db::Connection &conn) -> std::optional<QString> {
        const auto row = conn.queryOne(QStringLiteral("SELECT value FROM sync_meta WHERE key = ?"),
                                       {db::sqlText(key)});
        if (!row)
            return std::nullopt;
        return row->text(QStringLiteral("value"));
    });
}

void SyncStore::setMeta(db::Connection &c, const QString &key, const std::optional<QString> &value) {
    guarded(c, [&](db::Connection &conn) {
        if (!value)
            conn.execute(QStringLiteral("DELETE FROM sync_meta WHERE key = ?"), {db::sqlText(key)});
        else
            conn.execute(QStringLiteral("INSERT INTO sync_meta (key, value) VALUES (?, ?) ON "
                                        "CONFLICT (key) DO UPDATE SET value = excluded.value"),
                         {db::sqlText(key), db::sqlText(*value)});
    });
}

void SyncStore::enqueueOutboxMany(db::Connection &c, const QString &entity, const QStringList &uids,
                                  std::int64_t enqueuedAt) {
    if (uids.isEmpty())
        return;
    guarded(c, [&](db::Connection &conn) {
        db::Statement s(conn, kEnqueue);
        for (const QString &uid : uids) {
            s.bind({db::sqlText(entity), db::sqlText(uid), db::sqlInt(enqueuedAt)});
            s.run();
        }
    });
}

QCoro::Task<std::optional<QString>> SyncStore::getMeta(const QString &key) {
    auto work = [this, key](db::Connection &c) { return getMeta(c, key); };
    co_return co_await m_db.read(std::move(work));
}

QCoro::Task<> SyncStore::setMeta(const QString &key, const std::optional<QString> &value) {
    auto work = [this, key, value](db::Connection &c) { setMeta(c, key, value); };
    co_await m_db.read(std::move(work));
}

QCoro::Task<> SyncStore::keepOnlyMeta(const QStringList &keys) {
    auto work = [this, keys](db::Connection &c) {
        guarded(c, [&](db::Connection &conn) {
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
    co_await m_db.read(std::move(work));
}

QCoro::Task<> SyncStore::enqueueOutbox(const QString &entity, const QString &uid,
                                       std::int64_t enqueuedAt) {
    auto work = [this, entity, uid, enqueuedAt](db::Connection &c) {
        guarded(c, [&](db::Connection &conn) {
            conn.execute(kEnqueue, {db::sqlText(entity), db::sqlText(uid), db::sqlInt(enqueuedAt)});
        });
    };
    co_await m_db.read(std::move(work));
}

QCoro::Task<> SyncStore::enqueueOutboxMany(const QString &entity, const QStringList &uids,
                                           std::int64_t enqueuedAt) {
    if (uids.isEmpty())
        co_return;
    auto work = [this, entity, uids, enqueuedAt](db::Connection &c) {
        enqueueOutboxMany(c, entity, uids, enqueuedAt);
    };
    co_await m_db.transaction(std::move(work));
}

QCoro::Task<> SyncStore::assignBatch(const QString &batchId, const std::vector<OutboxEntry> &entries) {
    if (entries.empty())
        co_return;
    auto work = [this, batchId, entries](db::Connection &c) {
        guarded(c, [&](db::Connection &conn) {
            db::Statement s(conn, QStringLiteral("UPDATE sync_outbox SET batch_id = ?, "
                                                 "changed_after_send = 0 WHERE entity = ? AND uid = ?"));
            for (const OutboxEntry &e : entries) {
                s.bind({db::sqlText(batchId), db::sqlText(e.entity), db::sqlText(e.uid)});
                s.run();
            }
        });
    };
    co_await m_db.transaction(std::move(work));
}

QCoro::Task<> SyncStore::dequeue(const QString &entity, const QString &uid) {
    auto work = [this, entity, uid](db::Connection &c) {
        guarded(c, [&](db::Connection &conn) {
            conn.execute(QStringLiteral("DELETE FROM sync_outbox WHERE entity = ? AND uid = ?"),
                         {db::sqlText(entity), db::sqlText(uid)});
        });
    };
    co_await m_db.read(std::move(work));
}

QCoro::Task<QSet<QString>> SyncStore::outboxUids(const QString &entity) {
    auto work = [this, entity](db::Connection &c) {
        return guarded(c, [&](db::Connection &conn) {
            QSet<QString> uids;
            for (const db::Row &r : conn.query(QStringLiteral("SELECT uid FROM sync_outbox WHERE entity = ?"),
                                               {db::sqlText(entity)}))
                uids.insert(r.text(QStringLiteral("uid")));
            return uids;
        });
    };
    co_return co_await m_db.read(std::move(work));
}

QCoro::Task<std::int64_t> SyncStore::countOutbox() {
    auto work = [this](db::Connection &c) {
        return guarded(c, [&](db::Connection &conn) {
            return conn.queryOne(QStringLiteral("SELECT count(*) AS n FROM sync_outbox"))
                ->integer(QStringLiteral("n"));
        });
    };
    co_return co_await m_db.read(std::move(work));
}

} // namespace qn
