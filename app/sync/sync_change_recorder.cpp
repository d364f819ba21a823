#include "app/sync/sync_change_recorder.h"

#include "app/sync/hlc_clock.h"
#include "app/sync/outbox_notifier.h"
#include "app/sync/sync_store.h"

namespace qn {

SyncChangeRecorder::SyncChangeRecorder(SyncStore &store, HlcClock &clock, OutboxNotifier &notifier)
    : m_store(store)
    , m_clock(clock)
    , m_notifier(notifier) {}

QCoro::Task<> SyncChangeRecorder::ready() {
    // The engine may not have started when the first journal write comes; the outbox
    // table must exist before that write's enqueue.
    if (m_tablesReady.load())
        co_return;
    co_await m_store.ensureTables();
    m_tablesReady = true;
}

QString SyncChangeRecorder::nowText() {
    return m_clock.nowText();
}

void SyncChangeRecorder::enqueue(db::Connection &connection, const QString &entity,
                                 const QStringList &uids) {
    if (uids.isEmpty())
        return;
    m_notifier.enqueueMany(connection, entity, uids);
}

} // namespace qn
