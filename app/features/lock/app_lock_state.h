#pragma once

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/features/lock/lock_auth.h"

namespace qn {

class Clock;
class SettingsStore;

// The lock-after choice, stored by member name.
enum class AppLockTimeout { immediately, oneMinute, fiveMinutes, fifteenMinutes, thirtyMinutes };
inline constexpr AppLockTimeout kAppLockTimeouts[] = {
    AppLockTimeout::immediately, AppLockTimeout::oneMinute, AppLockTimeout::fiveMinutes,
    AppLockTimeout::fifteenMinutes, AppLockTimeout::thirtyMinutes};
int lockTimeoutSeconds(AppLockTimeout timeout);
QString lockTimeoutName(AppLockTimeout timeout);
// The member of that exact name; immediately for anything else.
AppLockTimeout parseLockTimeout(const std::optional<QString> &text);

// Only the exact text "true" turns the lock on.
bool readLockEnabled(SettingsStore &settings);
AppLockTimeout readLockTimeout(SettingsStore &settings);
QCoro::Task<> writeLockEnabled(SettingsStore *settings, bool enabled);
QCoro::Task<> writeLockTimeout(SettingsStore *settings, AppLockTimeout timeout);

// What the privacy section of the settings edits.
struct LockSettingsValue {
    bool enabled = false;
    AppLockTimeout timeout = AppLockTimeout::immediately;
    LockSettingsValue withEnabled(bool value) const { return {value, timeout}; }
    LockSettingsValue withTimeout(AppLockTimeout value) const { return {enabled, value}; }
    friend bool operator==(const LockSettingsValue &, const LockSettingsValue &) = default;
};

// The one app-wide record of the lock: on or off, locked now, the notice that an
// unlock turned it off, and the suppression around the program's own dialogs.
class AppLockState : public QObject {
    Q_OBJECT
public:
    static constexpr int kSuppressionGraceMs = 2000;

    AppLockState(Clock &clock, SystemAuthenticator &authenticator,
                 std::unique_ptr<SettingsStore> settings, QObject *parent = nullptr);
    ~AppLockState() override;

    bool locked() const { return m_locked; }
    bool enabled() const { return m_enabled; }
    bool turnedOffNotice() const { return m_turnedOffNotice; }
    void setLocked(bool locked);
    void setTurnedOffNotice(bool notice);

    // Reads whether the lock is on; the journal opens locked exactly then.
    void loadLockPreferences();
    void markLocked();
    void resetLock();
    void consumeTurnedOffNotice() { setTurnedOffNotice(false); }

    // Suppression: the program's own dialogs and prompts do not lock on leaving.
    void beginSuppression();
    void endSuppression();
    bool isLockSuppressed() const;
    int suppressionCount() const { return m_suppressionCount; }

    // The system authentication, with the lock suppressed while its prompt is up.
    QCoro::Task<LockAuthOutcome> authenticateForLock(QString reason);
    // One unlock at a time: a second caller shares the running one's result.
    QCoro::Task<UnlockResult> unlock(QString reason);
    bool unlockInFlight() const { return m_unlockInFlight.has_value(); }
    QCoro::Task<LockAuthOutcome> enableLock(QString reason);
    QCoro::Task<LockAuthOutcome> disableLock(QString reason);
    QCoro::Task<> turnLockOffUnsecured();

    Clock &clock() const { return m_clock; }
    SystemAuthenticator &authenticator() const { return m_authenticator; }
    SettingsStore &settings() const { return *m_settings; }

signals:
    void lockedChanged(bool locked);
    void turnedOffNoticeChanged(bool notice);

private:
    // Also keeps the journal out of core dumps while the lock is on.
    void setEnabled(bool enabled);
    QCoro::Task<> runUnlock(QString reason, std::shared_ptr<class QPromise<UnlockResult>> promise);
    QCoro::Task<UnlockResult> unlockOutcome(QString reason);

    Clock &m_clock;
    SystemAuthenticator &m_authenticator;
    std::unique_ptr<SettingsStore> m_settings;
    bool m_locked = false;
    bool m_turnedOffNotice = false;
    bool m_enabled = false;
    int m_suppressionCount = 0;
    std::optional<QDateTime> m_suppressUntil;
    std::optional<QFuture<UnlockResult>> m_unlockInFlight;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Runs a system dialog or prompt with the lock suppressed, and 2 s of grace after
// it; its result or its error passes on unchanged.
template <class T>
QCoro::Task<T> runWithLockSuppressed(AppLockState *state,
                                     std::function<QCoro::Task<T>()> operation) {
    state->beginSuppression();
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await operation();
        } catch (...) {
            error = std::current_exception();
        }
        state->endSuppression();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        try {
            result.emplace(co_await operation());
        } catch (...) {
            error = std::current_exception();
        }
        state->endSuppression();
        if (error)
            std::rethrow_exception(error);
        co_return std::move(*result);
    }
}

} // namespace qn
