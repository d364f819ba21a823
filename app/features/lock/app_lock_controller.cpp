/*
 * Decides when the app locks: on opening, on leaving it, after idle time or on request.
 * AppLockState holds whether the lock is enabled and closed; the controller calls lockApp() to
 * close it and reacts to lockedChanged by arming or stopping the idle timer. Idle time is watched
 * twice, by a single-shot timer restarted on activity and by a periodic check that compares clock
 * times. loadAppLock() should come before startAppLock(), which arms the timer from the loaded
 * timeout.
 */
#include "app/features/lock/app_lock_controller.h"

#include "app/platform/platform_services.h"
#include "app/settings/settings_store.h"
#include "core/log.h"

namespace qn {

QString lockReasonName(LockReason reason) {
    static const char *names[] = {"opening", "away", "idle", "now"};
    return QString::fromLatin1(names[static_cast<int>(reason)]);
}

IdleTimer::IdleTimer(Clock &clock, std::function<bool()> check, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_check(std::move(check))
    , m_lastActivity(clock.now()) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Moved out first because stop() clears m_callback, and because the callback may itself
        // stop or rearm this timer while it runs.
        auto callback = std::move(m_callback);
        stop();
        if (callback)
            callback();
    });
}

void IdleTimer::recordActivity() {
    // Only a comparison of two times and a timer restart: this runs for every event.
    if (m_check && m_check()) {
        stop();
        return;
    }
    m_lastActivity = m_clock.now();
    if (m_duration)
        m_timer.start(*m_duration * 1000);
}

void IdleTimer::start(int seconds, std::function<void()> callback) {
    m_duration = seconds;
    m_callback = std::move(callback);
    m_timer.start(seconds * 1000);
}

void IdleTimer::stop() {
    m_timer.stop();
    m_duration.reset();
    m_callback = {};
}

qint64 IdleTimer::idleElapsedMs() const {
    return m_lastActivity.msecsTo(m_clock.now());
}

AppLockController::AppLockController(AppLockState &state, Clock &clock,
                                     SystemAuthenticator &authenticator, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_clock(clock)
    , m_authenticator(authenticator)
    , m_idleTimer(clock, [this] { return checkIdle(); }) {
    m_checkTimer.setInterval(kCheckIntervalMs);
    connect(&m_checkTimer, &QTimer::timeout, this, [this] { checkIdle(); });
}

AppLockController::~AppLockController() {
    stopAppLock();
}

void AppLockController::loadAppLock() {
    m_state.loadLockPreferences();
    try {
        m_timeout = readLockTimeout(m_state.settings());
    } catch (const std::exception &e) {
        // An unreadable timeout falls back to locking as soon as the app is left.
        logError("bloqueio: falha ao ler o prazo: ", e);
        m_timeout = AppLockTimeout::immediately;
    }
    m_openingPromptPending = m_state.locked();
    if (m_state.locked())
        ++m_lockCounts[static_cast<int>(LockReason::opening)];
}

void AppLockController::startAppLock() {
    if (m_started)
        return;
    m_started = true;
    m_lockedConnection = connect(&m_state, &AppLockState::lockedChanged, this,
                                 [this](bool locked) { onLockedChanged(locked); });
    m_noticeConnection = connect(&m_state, &AppLockState::turnedOffNoticeChanged, this,
                                 [this] { onTurnedOffNoticeChanged(); });
    m_checkTimer.start();
    armIdleTimer();
}

void AppLockController::stopAppLock() {
    if (!m_started)
        return;
    m_started = false;
    disconnect(m_lockedConnection);
    disconnect(m_noticeConnection);
    m_checkTimer.stop();
    m_idleTimer.stop();
}

void AppLockController::disposeAppLock() {
    stopAppLock();
    // Repeated because stopAppLock() returns early when the controller was never started, yet the
    // idle timer can still have been armed, for example by setLockTimeout().
    m_idleTimer.stop();
    m_disposed = true;
}

void AppLockController::armIdleTimer() {
    // With the immediate timeout the lock comes from leaving the app, so no idle timer runs.
    if (!m_state.enabled() || m_state.locked() || m_timeout == AppLockTimeout::immediately) {
        m_idleTimer.stop();
        return;
    }
    m_idleTimer.start(lockTimeoutSeconds(m_timeout), [this] { lockApp(LockReason::idle); });
}

bool AppLockController::checkIdle() {
    if (!m_idleTimer.armed())
        return false;
    if (!m_state.enabled() || m_state.locked())
        return false;
    // Measured from the last activity by the clock, so it also catches a deadline the single-shot
    // timer has not fired for.
    if (m_idleTimer.idleElapsedMs() >= qint64(lockTimeoutSeconds(m_timeout)) * 1000) {
        lockApp(LockReason::idle);
        return true;
    }
    return false;
}

// Does nothing when the lock is off or already closed, so each lock is counted once, under the
// reason that came first.
void AppLockController::lockApp(LockReason reason) {
    if (!m_state.enabled() || m_state.locked())
        return;
    m_openingPromptPending = false;
    ++m_lockCounts[static_cast<int>(reason)];
    m_state.markLocked();
}

void AppLockController::onLockedChanged(bool locked) {
    if (!locked) {
        m_openingPromptPending = false;
        // Unlocking counts as activity and must be recorded before the timer is armed; otherwise
        // checkIdle() would measure from before the lock and could close it again at once.
        m_idleTimer.recordActivity();
    }
    armIdleTimer();
    if (!m_disposed)
        emit changed();
}

void AppLockController::onTurnedOffNoticeChanged() {
    armIdleTimer();
    if (!m_disposed)
        emit changed();
}

void AppLockController::onLifecycleChange(AppLifecycleState state) {
    switch (state) {
    case AppLifecycleState::inactive:
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
        // Inactive, hidden and paused may follow one another in a single departure; only the first
        // is acted on. If locking is suppressed at that moment, the later ones do not lock either,
        // until resumed clears m_away.
        if (!m_away) {
            m_away = true;
            if (m_timeout == AppLockTimeout::immediately && !m_state.isLockSuppressed())
                lockApp(LockReason::away);
        }
        break;
    case AppLifecycleState::resumed:
        m_away = false;
        // Catches a timeout that ran out while the app was away.
        checkIdle();
        break;
    case AppLifecycleState::detached:
        break;
    }
}

bool AppLockController::lockOnWindowClose() {
    if (m_timeout == AppLockTimeout::immediately && !m_state.isLockSuppressed())
        lockApp(LockReason::away);
    return true;
}

QCoro::Task<> AppLockController::setLockTimeout(AppLockTimeout timeout) {
    // Written first: if this throws, the old timeout stays in force.
    co_await writeLockTimeout(&m_state.settings(), timeout);
    m_timeout = timeout;
    armIdleTimer();
    if (!m_disposed)
        emit changed();
}

QCoro::Task<LockAuthOutcome> AppLockController::setLockEnabled(bool on, QString reason) {
    const LockAuthOutcome outcome = on ? co_await m_state.enableLock(std::move(reason))
                                       : co_await m_state.disableLock(std::move(reason));
    if (!m_idleTimer.armed())
        m_idleTimer.recordActivity();
    // Runs whatever the outcome, since it reads the state afresh: a refused change leaves the
    // timer matching the unchanged setting.
    armIdleTimer();
    if (!m_disposed)
        emit changed();
    co_return outcome;
}

QCoro::Task<LockAvailability> AppLockController::refreshLockAvailability() {
    // Emptied first, so no old answer is shown while the query runs or after it throws.
    m_lockAvailability.reset();
    const LockAvailability availability = co_await m_authenticator.availability();
    m_lockAvailability = availability;
    co_return availability;
}

QCoro::Task<UnlockResult> AppLockController::unlock(QString reason) {
    const UnlockResult result = co_await m_state.unlock(std::move(reason));
    co_return result;
}

// Returns true at most once per locked opening; locking again or unlocking also clears it.
bool AppLockController::consumeOpeningPrompt() {
    return std::exchange(m_openingPromptPending, false);
}

} // namespace qn
