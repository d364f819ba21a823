/*
 * Keeps the lock's on/off setting, the locked flag and the suppression window, and runs the
 * authentication that changes them. Turning the lock on or off and unlocking go through
 * authenticateForLock, which suppresses locking around the system prompt and reduces its
 * exceptions to an outcome. The new setting is written to the store before the flags in memory
 * change, so a failed write in enableLock or disableLock leaves the state as it was. The flags
 * change through setters that also emit the signals or switch the core dump blocking.
 */
#include "app/features/lock/app_lock_state.h"

#include <QPromise>
#include <qcoro/qcorofuture.h>

#include "app/features/lock/core_dump_guard.h"
#include "app/platform/platform_services.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "core/log.h"

namespace qn {
namespace {

// Indexed by the enum's value, so the order must match AppLockTimeout. The names are also the
// stored text: after renaming one, an earlier saved choice reads back as immediately.
const char *const kTimeoutNames[] = {"immediately", "oneMinute", "fiveMinutes", "fifteenMinutes",
                                     "thirtyMinutes"};

// Rethrows to reach the error by its type, so the pointer must not be null.
QString errorText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const LockAuthError &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

} // namespace

// Seconds by enum position: fifteenMinutes is index 3 and gives 900.
int lockTimeoutSeconds(AppLockTimeout timeout) {
    static const int seconds[] = {0, 60, 300, 900, 1800};
    return seconds[static_cast<int>(timeout)];
}

QString lockTimeoutName(AppLockTimeout timeout) {
    return QString::fromLatin1(kTimeoutNames[static_cast<int>(timeout)]);
}

AppLockTimeout parseLockTimeout(const std::optional<QString> &text) {
    if (text)
        for (AppLockTimeout timeout : kAppLockTimeouts)
            if (*text == lockTimeoutName(timeout))
                return timeout;
    return AppLockTimeout::immediately;
}

bool readLockEnabled(SettingsStore &settings) {
    return settings.readSetting(QString(settings_keys::appLockEnabled)) == QStringLiteral("true");
}

AppLockTimeout readLockTimeout(SettingsStore &settings) {
    return parseLockTimeout(settings.readSetting(QString(settings_keys::appLockTimeout)));
}

QCoro::Task<> writeLockEnabled(SettingsStore *settings, bool enabled) {
    co_await settings->writeSetting(QString(settings_keys::appLockEnabled),
                                    enabled ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<> writeLockTimeout(SettingsStore *settings, AppLockTimeout timeout) {
    co_await settings->writeSetting(QString(settings_keys::appLockTimeout),
                                    lockTimeoutName(timeout));
}

AppLockState::AppLockState(Clock &clock, SystemAuthenticator &authenticator,
                           std::unique_ptr<SettingsStore> settings, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_authenticator(authenticator)
    , m_settings(std::move(settings)) {}

AppLockState::~AppLockState() {
    *m_alive = false;
}

// The flag is stored before the signal goes out, so listeners that read locked() see the new
// value. Setting the same value again emits nothing.
void AppLockState::setLocked(bool locked) {
    if (m_locked == locked)
        return;
    m_locked = locked;
    emit lockedChanged(locked);
}

void AppLockState::setTurnedOffNotice(bool notice) {
    if (m_turnedOffNotice == notice)
        return;
    m_turnedOffNotice = notice;
    emit turnedOffNoticeChanged(notice);
}

void AppLockState::loadLockPreferences() {
    try {
        setEnabled(readLockEnabled(*m_settings));
    } catch (const std::exception &e) {
        logText("bloqueio: falha ao ler as preferências: ", QString::fromUtf8(e.what()));
        setEnabled(false);
    }
    setLocked(m_enabled);
}

// With the lock off this does nothing, so callers need not check first.
void AppLockState::markLocked() {
    if (m_enabled)
        setLocked(true);
}

// Changes of m_enabled go through here, so the core dump blocking stays in step with it.
void AppLockState::setEnabled(bool enabled) {
    m_enabled = enabled;
    setCoreDumpsBlocked(enabled);
}

void AppLockState::resetLock() {
    setEnabled(false);
    setLocked(false);
}

void AppLockState::beginSuppression() {
    ++m_suppressionCount;
}

void AppLockState::endSuppression() {
    // An end without a begin stays at zero, so the count cannot go negative and swallow a later
    // begin.
    m_suppressionCount = std::max(0, m_suppressionCount - 1);
    const QDateTime graceEnd = m_clock.now().addMSecs(kSuppressionGraceMs);
    // The later deadline wins: after an end at 10.0 s set it to 12.0 s, an end at a clock reading
    // of 9.5 s gives 11.5 s and changes nothing.
    if (!m_suppressUntil || graceEnd > *m_suppressUntil)
        m_suppressUntil = graceEnd;
}

// Open dialogs count first; after them the grace lasts up to, but not including, its deadline.
bool AppLockState::isLockSuppressed() const {
    if (m_suppressionCount > 0)
        return true;
    return m_suppressUntil && m_clock.now() < *m_suppressUntil;
}

QCoro::Task<LockAuthOutcome> AppLockState::authenticateForLock(QString reason) {
    std::exception_ptr error;
    try {
        co_await runWithLockSuppressed<void>(
            this, [this, reason]() { return m_authenticator.authenticate(reason); });
        co_return LockAuthOutcome::done;
    } catch (const LockAuthCancelled &) {
        co_return LockAuthOutcome::cancelled;
    } catch (...) {
        error = std::current_exception();
    }
    if (isDeviceNotSecuredError(error))
        co_return LockAuthOutcome::deviceNotSecured;
    logText("bloqueio: falha na autenticação: ", errorText(error));
    co_return LockAuthOutcome::failed;
}

QCoro::Task<UnlockResult> AppLockState::unlock(QString reason) {
    if (!m_locked)
        co_return UnlockResult::unlocked;
    std::optional<QFuture<UnlockResult>> running = m_unlockInFlight;
    if (!running) {
        auto promise = std::make_shared<QPromise<UnlockResult>>();
        promise->start();
        running = promise->future();
        m_unlockInFlight = running;
        runUnlock(std::move(reason), promise);
    }
    // The local copy of the future is needed: runUnlock can finish before it returns and has then
    // already cleared m_unlockInFlight.
    QFuture<UnlockResult> future = *running;
    const UnlockResult result = co_await future;
    co_return result;
}

QCoro::Task<> AppLockState::runUnlock(QString reason,
                                      std::shared_ptr<QPromise<UnlockResult>> promise) {
    auto alive = m_alive;
    UnlockResult result = UnlockResult::failed;
    try {
        result = co_await unlockOutcome(std::move(reason));
    } catch (...) {
        result = UnlockResult::failed;
    }
    // The shared flag outlives this object and tells whether the member may still be touched. The
    // member is cleared before the promise finishes, so a caller resumed by the result can start a
    // new unlock.
    if (*alive)
        m_unlockInFlight.reset();
    promise->addResult(result);
    promise->finish();
}

QCoro::Task<UnlockResult> AppLockState::unlockOutcome(QString reason) {
    const LockAuthOutcome outcome = co_await authenticateForLock(std::move(reason));
    switch (outcome) {
    case LockAuthOutcome::done:
        setLocked(false);
        co_return UnlockResult::unlocked;
    case LockAuthOutcome::cancelled:
        co_return UnlockResult::cancelled;
    case LockAuthOutcome::deviceNotSecured:
        // The lock goes off and the journal opens before the notice is raised, so listeners of the
        // notice already see enabled() as false.
        co_await turnLockOffUnsecured();
        setTurnedOffNotice(true);
        co_return UnlockResult::deviceNotSecured;
    case LockAuthOutcome::failed:
        break;
    }
    co_return UnlockResult::failed;
}

QCoro::Task<> AppLockState::turnLockOffUnsecured() {
    std::exception_ptr error;
    try {
        co_await writeLockEnabled(m_settings.get(), false);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        logText("bloqueio: falha ao gravar o desligado: ", errorText(error));
    resetLock();
}

QCoro::Task<LockAuthOutcome> AppLockState::enableLock(QString reason) {
    if (m_enabled)
        co_return LockAuthOutcome::done;
    const LockAuthOutcome outcome = co_await authenticateForLock(std::move(reason));
    if (outcome != LockAuthOutcome::done)
        co_return outcome;
    std::exception_ptr error;
    try {
        co_await writeLockEnabled(m_settings.get(), true);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logText("bloqueio: falha ao gravar: ", errorText(error));
        co_return LockAuthOutcome::failed;
    }
    // Reached only after the write succeeded. This does not lock the journal; m_locked stays as it
    // was.
    setEnabled(true);
    co_return LockAuthOutcome::done;
}

QCoro::Task<LockAuthOutcome> AppLockState::disableLock(QString reason) {
    if (!m_enabled)
        co_return LockAuthOutcome::done;
    const LockAuthOutcome outcome = co_await authenticateForLock(std::move(reason));
    // deviceNotSecured goes on just like done: with no way to confirm the user, the lock can still
    // be turned off, and the caller gets done.
    if (outcome == LockAuthOutcome::cancelled || outcome == LockAuthOutcome::failed)
        co_return outcome;
    std::exception_ptr error;
    try {
        co_await writeLockEnabled(m_settings.get(), false);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logText("bloqueio: falha ao gravar: ", errorText(error));
        co_return LockAuthOutcome::failed;
    }
    resetLock();
    co_return LockAuthOutcome::done;
}

} // namespace qn
