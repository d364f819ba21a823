#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <array>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/features/lock/app_lifecycle.h"
#include "app/features/lock/app_lock_state.h"

namespace qn {

enum class LockReason { opening, away, idle, now };
inline constexpr int kLockReasonCount = 4;
QString lockReasonName(LockReason reason);

// The idle period: the time of the last activity, and a one-shot timer for the
// lock-after time while armed. Activity after the time has passed (the computer
// slept, the timer was late) locks instead of keeping the journal open.
class IdleTimer : public QObject {
    Q_OBJECT
public:
    IdleTimer(Clock &clock, std::function<bool()> check, QObject *parent = nullptr);

    void recordActivity();
    void start(int seconds, std::function<void()> callback);
    void stop();
    bool armed() const { return m_duration.has_value(); }
    std::optional<int> duration() const { return m_duration; }
    // Since the last activity, in milliseconds.
    qint64 idleElapsedMs() const;
    QDateTime lastActivity() const { return m_lastActivity; }

private:
    Clock &m_clock;
    std::function<bool()> m_check;
    QDateTime m_lastActivity;
    std::optional<int> m_duration;
    std::function<void()> m_callback;
    QTimer m_timer;
};

// Decides when the journal locks: at start-up, on leaving the window with the
// lock-after time immediately, after the lock-after time without activity, and
// on Lock now. Tells its listeners (commands, menus, settings) through changed().
class AppLockController : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 15000;

    AppLockController(AppLockState &state, Clock &clock, SystemAuthenticator &authenticator,
                      QObject *parent = nullptr);
    ~AppLockController() override;

    // Before the first frame: the lock's settings, and the journal locked when it is on.
    void loadAppLock();
    void startAppLock();
    void stopAppLock();
    void disposeAppLock();

    void lockApp(LockReason reason);
    bool checkIdle();
    void armIdleTimer();
    void onLifecycleChange(AppLifecycleState state);
    // A flush hook of closing the window: locks on leaving; the close goes on.
    bool lockOnWindowClose();

    QCoro::Task<> setLockTimeout(AppLockTimeout timeout);
    QCoro::Task<LockAuthOutcome> setLockEnabled(bool on, QString reason);
    QCoro::Task<LockAvailability> refreshLockAvailability();
    std::optional<LockAvailability> lockAvailability() const { return m_lockAvailability; }
    QCoro::Task<UnlockResult> unlock(QString reason);
    bool consumeOpeningPrompt();

    AppLockState &state() const { return m_state; }
    AppLockTimeout timeout() const { return m_timeout; }
    bool openingPromptPending() const { return m_openingPromptPending; }
    bool started() const { return m_started; }
    bool away() const { return m_away; }
    int lockCount(LockReason reason) const { return m_lockCounts[static_cast<int>(reason)]; }
    IdleTimer &idleTimer() { return m_idleTimer; }
    const IdleTimer &idleTimer() const { return m_idleTimer; }
    bool checkTimerRunning() const { return m_checkTimer.isActive(); }

signals:
    void changed();

private:
    void onLockedChanged(bool locked);
    void onTurnedOffNoticeChanged();

    AppLockState &m_state;
    Clock &m_clock;
    SystemAuthenticator &m_authenticator;
    AppLockTimeout m_timeout = AppLockTimeout::immediately;
    bool m_openingPromptPending = false;
    bool m_started = false;
    bool m_away = false;
    bool m_disposed = false;
    QTimer m_checkTimer;
    std::optional<LockAvailability> m_lockAvailability;
    std::array<int, kLockReasonCount> m_lockCounts{};
    IdleTimer m_idleTimer;
    QMetaObject::Connection m_lockedConnection;
    QMetaObject::Connection m_noticeConnection;
};

} // namespace qn
