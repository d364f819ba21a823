#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/store/journal_database.h"
#include "app/sync/sync_payload.h"

namespace qn {

// One outbox row as the push step reads it.
struct OutboxEntry {
    QString entity;
    QString uid;
    std::optional<QString> batchId;
    std::int64_t enqueuedAt = 0;
    friend bool operator==(const OutboxEntry &, const OutboxEntry &) = default;
    QString toString() const;
};

// A record that could not be sent, with the reason ("payload_too_large", …).
struct RefusedRecord {
    QString entity;
    QString uid;
    QString reason;
    friend bool operator==(const RefusedRecord &, const RefusedRecord &) = default;
};

// The next batch to send: the unfinished one when there is one, under its own id.
struct OutboxBatch {
    std::optional<QString> batchId;
    std::vector<OutboxEntry> rows;
};

// An incoming record waiting for a parent it needs, or a deletion of a record this
// computer never had (no payload).
struct ParkedRecord {
    QString entity;
    QString uid;
    QString hlc;
    std::optional<SyncPayload> payload;
    std::int64_t parkedAt = 0;
    friend bool operator==(const ParkedRecord &, const ParkedRecord &) = default;
    QString toString() const;
};

// A sync_parked row as a record; a payload that is not a JSON object fails with
// SyncPayloadException("payload").
ParkedRecord parkedFromRow(const db::Row &row);

// The sync tables as the database worker sees them: the operations on a connection that
// may be inside a journal transaction (they then commit or roll back with it), and the flag
// that the tables exist. The store's jobs hold it by a shared pointer of their own, never
// the store itself.
class SyncTables {
public:
    static const QStringList &creationStatements();
    bool created() const { return m_created.load(); }
    void ensureTables(db::Connection &c);
    std::optional<QString> getMeta(db::Connection &c, const QString &key);
    void setMeta(db::Connection &c, const QString &key, const std::optional<QString> &value);
    void enqueueOutboxMany(db::Connection &c, const QString &entity, const QStringList &uids,
                           std::int64_t enqueuedAt);
    QSet<QString> outboxUids(db::Connection &c, const QString &entity);
    std::optional<ParkedRecord> getParked(db::Connection &c, const QString &entity,
                                          const QString &uid);
    std::vector<ParkedRecord> listLiveParked(db::Connection &c);
    void parkRecord(db::Connection &c, const ParkedRecord &record);
    void deleteParked(db::Connection &c, const QString &entity, const QString &uid);
    int pruneParkedNotIn(db::Connection &c, const QHash<QString, QSet<QString>> &keep);

    // The table guard: creates missing tables first, and retries once after a
    // "no such table" failure.
    template <class F> auto guarded(db::Connection &c, F &&operation) {
        if (!m_created.load())
            ensureTables(c);
        try {
            return operation(c);
        } catch (const db::DatabaseError &e) {
            if (!QString::fromUtf8(e.what()).contains(QLatin1String("no such table")))
                throw;
            m_created = false;
            ensureTables(c);
            return operation(c);
        }
    }

private:
    std::atomic<bool> m_created{false};
};

// The sync engine's own tables in the journal file: the outbox, the parked records and
// the meta keys. They live outside the journal schema and its version; the store
// creates them on first use and again when they have gone.
class SyncStore {
public:
    explicit SyncStore(JournalDatabase &database);

    JournalDatabase &database() { return m_db; }

    static const QStringList &creationStatements() { return SyncTables::creationStatements(); }

    QCoro::Task<> ensureTables();
    QCoro::Task<std::optional<QString>> getMeta(QString key);
    // An absent value deletes the key's row.
    QCoro::Task<> setMeta(QString key, std::optional<QString> value);
    QCoro::Task<> keepOnlyMeta(QStringList keys);

    QCoro::Task<> enqueueOutbox(QString entity, QString uid, std::int64_t enqueuedAt);
    QCoro::Task<> enqueueOutboxMany(QString entity, QStringList uids, std::int64_t enqueuedAt);
    QCoro::Task<> assignBatch(QString batchId, std::vector<OutboxEntry> entries);
    QCoro::Task<> dequeue(QString entity, QString uid);
    // Leaves the row when the record changed after its batch was sent: that version
    // has not been refused yet.
    QCoro::Task<> dequeueUnlessChanged(QString entity, QString uid);
    QCoro::Task<QSet<QString>> outboxUids(QString entity);
    QCoro::Task<std::int64_t> countOutbox();
    QCoro::Task<> clearOutbox();

    // Records this computer could not send (too large, refused): they stay marked, and
    // count as unsent, until a later version of them goes out.
    QCoro::Task<> markRefused(QString entity, QString uid, QString reason);
    QCoro::Task<> clearRefused(std::vector<OutboxEntry> sent);
    QCoro::Task<std::vector<RefusedRecord>> listRefused();

    // Push batches: an id is written into the rows before they are sent, so a batch
    // cut short is sent again under the same id.
    QCoro::Task<std::vector<OutboxEntry>> selectUnfinishedBatch();
    QCoro::Task<std::vector<OutboxEntry>> selectUnbatchedRows();
    QCoro::Task<OutboxBatch> nextOutboxBatch();
    // Deletes the rows sent and not changed since; rows changed in flight go back to
    // the waiting pool.
    QCoro::Task<> acknowledgeBatch(QString batchId);
    QCoro::Task<> releaseBatch(QString batchId);

    // Parked records.
    QCoro::Task<std::optional<ParkedRecord>> getParked(QString entity, QString uid);
    QCoro::Task<std::vector<ParkedRecord>> listLiveParked();
    QCoro::Task<> parkRecord(ParkedRecord record);
    QCoro::Task<> deleteParked(QString entity, QString uid);
    // Drops parked records whose uid the set of their entity lacks; the number dropped.
    QCoro::Task<int> pruneParkedNotIn(QHash<QString, QSet<QString>> keep);
    QCoro::Task<std::int64_t> purgeParkedBefore(std::int64_t cutoffMs);
    QCoro::Task<> clearParked();

    // The same operations on the worker, on a connection that may be inside a journal
    // transaction (they then commit or roll back with it).
    void ensureTables(db::Connection &c) { m_tables->ensureTables(c); }
    std::optional<QString> getMeta(db::Connection &c, const QString &key) {
        return m_tables->getMeta(c, key);
    }
    void setMeta(db::Connection &c, const QString &key, const std::optional<QString> &value) {
        m_tables->setMeta(c, key, value);
    }
    void enqueueOutboxMany(db::Connection &c, const QString &entity, const QStringList &uids,
                           std::int64_t enqueuedAt) {
        m_tables->enqueueOutboxMany(c, entity, uids, enqueuedAt);
    }
    QSet<QString> outboxUids(db::Connection &c, const QString &entity) {
        return m_tables->outboxUids(c, entity);
    }
    std::optional<ParkedRecord> getParked(db::Connection &c, const QString &entity,
                                          const QString &uid) {
        return m_tables->getParked(c, entity, uid);
    }
    std::vector<ParkedRecord> listLiveParked(db::Connection &c) {
        return m_tables->listLiveParked(c);
    }
    void parkRecord(db::Connection &c, const ParkedRecord &record) {
        m_tables->parkRecord(c, record);
    }
    void deleteParked(db::Connection &c, const QString &entity, const QString &uid) {
        m_tables->deleteParked(c, entity, uid);
    }
    int pruneParkedNotIn(db::Connection &c, const QHash<QString, QSet<QString>> &keep) {
        return m_tables->pruneParkedNotIn(c, keep);
    }
    template <class F> auto guarded(db::Connection &c, F &&operation) {
        return m_tables->guarded(c, std::forward<F>(operation));
    }

private:
    JournalDatabase &m_db;
    std::shared_ptr<SyncTables> m_tables = std::make_shared<SyncTables>();
};

} // namespace qn
