#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/store/journal_database.h"

namespace qn {

// One outbox row as the push step reads it.
struct OutboxEntry {
    QString entity;
    QString uid;
    std::optional<QString> batchId;
    friend bool operator==(const OutboxEntry &, const OutboxEntry &) = default;
    QString toString() const;
};

// The sync engine's own tables in the journal file: the outbox, the parked records and
// the meta keys. They live outside the journal schema and its version; the store
// creates them on first use and again when they have gone.
class SyncStore {
public:
    explicit SyncStore(JournalDatabase &database);

    JournalDatabase &database() { return m_db; }

    static const QStringList &creationStatements();

    QCoro::Task<> ensureTables();
    QCoro::Task<std::optional<QString>> getMeta(const QString &key);
    // An absent value deletes the key's row.
    QCoro::Task<> setMeta(const QString &key, const std::optional<QString> &value);
    QCoro::Task<> keepOnlyMeta(const QStringList &keys);

    QCoro::Task<> enqueueOutbox(const QString &entity, const QString &uid, std::int64_t enqueuedAt);
    QCoro::Task<> enqueueOutboxMany(const QString &entity, const QStringList &uids,
                                    std::int64_t enqueuedAt);
    QCoro::Task<> assignBatch(const QString &batchId, const std::vector<OutboxEntry> &entries);
    QCoro::Task<> dequeue(const QString &entity, const QString &uid);
    QCoro::Task<QSet<QString>> outboxUids(const QString &entity);
    QCoro::Task<std::int64_t> countOutbox();

    // The same operations on the worker, on a connection that may be inside a journal
    // transaction (they then commit or roll back with it).
    void ensureTables(db::Connection &c);
    std::optional<QString> getMeta(db::Connection &c, const QString &key);
    void setMeta(db::Connection &c, const QString &key, const std::optional<QString> &value);
    void enqueueOutboxMany(db::Connection &c, const QString &entity, const QStringList &uids,
                           std::int64_t enqueuedAt);

    // The table guard: creates missing tables first, and retries once after a
    // "no such table" failure.
    template <class F> auto guarded(db::Connection &c, F &&operation) {
        if (!m_tablesCreated.load())
            ensureTables(c);
        try {
            return operation(c);
        } catch (const db::DatabaseError &e) {
            if (!QString::fromUtf8(e.what()).contains(QLatin1String("no such table")))
                throw;
            m_tablesCreated = false;
            ensureTables(c);
            return operation(c);
        }
    }

private:
    JournalDatabase &m_db;
    std::atomic<bool> m_tablesCreated{false};
};

} // namespace qn
