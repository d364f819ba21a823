#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/features/reminders/reminder_replanner.h"
#include "core/broadcast.h"

namespace qn {

class InProcessReminderScheduler;

struct ReminderPayload {
    enum class Kind { repeat, test, day };
    Kind kind = Kind::repeat;
    QString dayKey;
    friend bool operator==(const ReminderPayload &, const ReminderPayload &) = default;
};
std::optional<ReminderPayload> parseReminderPayload(const std::optional<QString> &text);

// What the reminders need of the app lock: a tap while locked waits for the unlock.
struct ReminderLockAccess {
    std::function<bool()> isLocked;
    // Calls back once the journal is unlocked, until the subscription goes.
    std::function<Subscription(std::function<void()>)> whenUnlocked;
};

// Starts the reminders once the journal is ready and keeps them current: replans on
// the day change, on resume, on synced reminder settings and on manual triggers,
// fires the in-process scheduler's due reminders every minute and turns a tap into a
// request to open a new entry.
class ReminderController {
public:
    struct Parts {
        ReminderNotifier *notifier = nullptr;
        ReminderReplanner *replanner = nullptr;
        std::function<QDateTime()> now;
        std::function<QCoro::Task<>()> showMainWindow;
        // Keys settings sync applied from the cloud.
        std::function<Subscription(std::function<void(const QString &)>)> watchSyncedKeys;
        ReminderLockAccess lock;
        // The scheduler that fires due reminders, when the back end has one.
        std::function<InProcessReminderScheduler *()> scheduler;
        // A clock that keeps running at its pace through clock changes and stands still
        // while the computer sleeps; empty: the process's own.
        std::function<qint64()> steadyMs = {};
    };

    explicit ReminderController(Parts parts);
    ~ReminderController();

    QCoro::Task<> startReminders();
    QFuture<void> replanWithReason(const QString &reason);
    QFuture<void> replanManual() { return replanWithReason(QStringLiteral("manual")); }
    QCoro::Task<> handleReminderTap(std::optional<QString> payload);
    QCoro::Task<> reminderTick();
    void disposeReminders();
    // The lock was added after start: a tap while locked then waits for the unlock.
    void setLockAccess(ReminderLockAccess lock) { m_parts.lock = std::move(lock); }

    bool started() const { return m_started; }
    int openRequests() const { return m_openRequests; }
    Broadcast<int> &openRequestChanges() { return m_openRequestChanges; }
    const std::map<QString, int> &replanReasonCounts() const { return m_reasonCounts; }
    bool tapWaitsForUnlock() const { return m_waitingUnlock; }
    ReminderNotifier &notifier() const { return *m_parts.notifier; }
    ReminderReplanner &replanner() const { return *m_parts.replanner; }

private:
    void raiseOpenRequests();
    // The wall clock moved other than the steady one (a clock or zone change, a sleep).
    bool clockJumped(const QDateTime &now, qint64 steady) const;
    qint64 steadyNow() const;

    Parts m_parts;
    bool m_started = false;
    int m_openRequests = 0;
    Broadcast<int> m_openRequestChanges;
    std::map<QString, int> m_reasonCounts{{QStringLiteral("resume"), 0},
                                          {QStringLiteral("midnight"), 0},
                                          {QStringLiteral("settings"), 0},
                                          {QStringLiteral("manual"), 0}};
    QTimer m_tick;
    QString m_lastDayKey;
    QDateTime m_lastTickWall;
    qint64 m_lastTickSteady = 0;
    QElapsedTimer m_steady;
    Subscription m_taps;
    Subscription m_syncedKeys;
    bool m_waitingUnlock = false;
    Subscription m_unlockSubscription;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
