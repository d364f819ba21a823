#pragma once

#include <atomic>

#include "app/store/journal_change_recorder.h"

namespace qn {

class HlcClock;
class OutboxNotifier;
class SyncStore;

// The sync side's recorder of local journal changes: stamps from the engine's clock,
// outbox rows through the notifier, in the journal write's own transaction.
class SyncChangeRecorder final : public JournalChangeRecorder {
public:
    SyncChangeRecorder(SyncStore &store, HlcClock &clock, OutboxNotifier &notifier);

    QCoro::Task<> ready() override;
    QString nowText() override;
    void enqueue(db::Connection &connection, const QString &entity,
                 const QStringList &uids) override;

private:
    SyncStore &m_store;
    HlcClock &m_clock;
    OutboxNotifier &m_notifier;
    std::atomic<bool> m_tablesReady{false};
};

} // namespace qn
