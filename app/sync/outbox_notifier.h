#pragma once

#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <qcoro/qcorotask.h>

namespace qn {

namespace db {
class Connection;
}
class SyncStore;

// Writes outbox rows and tells the engine, so a sync cycle follows the last change.
class OutboxNotifier : public QObject {
    Q_OBJECT
public:
    using SystemMs = std::function<std::int64_t()>;
    explicit OutboxNotifier(SyncStore &store, SystemMs systemMs = {}, QObject *parent = nullptr);

    QCoro::Task<> enqueue(QString entity, QString uid);
    QCoro::Task<> enqueueMany(QString entity, QStringList uids);
    // On the database worker, inside the caller's transaction.
    void enqueueMany(db::Connection &connection, const QString &entity, const QStringList &uids);

    void close() { m_closed = true; }

signals:
    // One event per enqueue call, delivered on the notifier's thread.
    void changed();

private:
    void notify();
    SyncStore &m_store;
    SystemMs m_systemMs;
    std::atomic<bool> m_closed{false};
};

} // namespace qn
