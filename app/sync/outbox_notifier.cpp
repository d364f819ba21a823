/*
 * Stores outbox rows through the sync store with the current time in milliseconds, then announces
 * them through one queued signal, which may be requested from the database worker.
 */
#include "app/sync/outbox_notifier.h"

#include <QDateTime>

#include "app/sync/sync_store.h"

namespace qn {

OutboxNotifier::OutboxNotifier(SyncStore &store, SystemMs systemMs, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_systemMs(std::move(systemMs)) {
    if (!m_systemMs)
        m_systemMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

void OutboxNotifier::notify() {
    // Queued even when called on the notifier's own thread, so changed never runs inside the
    // enqueue call. The closed flag is read on delivery, which also silences events queued before
    // close.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_closed)
                emit changed();
        },
        Qt::QueuedConnection);
}

QCoro::Task<> OutboxNotifier::enqueue(QString entity, QString uid) {
    co_await m_store.enqueueOutbox(entity, uid, m_systemMs());
    notify();
}

QCoro::Task<> OutboxNotifier::enqueueMany(QString entity, QStringList uids) {
    co_await m_store.enqueueOutboxMany(entity, uids, m_systemMs());
    notify();
}

void OutboxNotifier::enqueueMany(db::Connection &connection, const QString &entity,
                                 const QStringList &uids) {
    m_store.enqueueOutboxMany(connection, entity, uids, m_systemMs());
    notify();
}

} // namespace qn
