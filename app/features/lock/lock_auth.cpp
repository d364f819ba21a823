/*
 * Turns lock results into names, and system authentication errors into text and a yes or no for a
 * computer without credentials, and holds the process-wide call counters.
 */
#include "app/features/lock/lock_auth.h"

namespace qn {

// The names are indexed by enum value, so the list must keep the enum's order.
QString lockAuthOutcomeName(LockAuthOutcome outcome) {
    static const char *names[] = {"done", "cancelled", "deviceNotSecured", "failed"};
    return QString::fromLatin1(names[static_cast<int>(outcome)]);
}

QString unlockResultName(UnlockResult result) {
    static const char *names[] = {"unlocked", "cancelled", "deviceNotSecured", "failed"};
    return QString::fromLatin1(names[static_cast<int>(result)]);
}

// The base is initialised first, so its text is built before code and message are moved into the
// members.
LockAuthError::LockAuthError(QString code, std::optional<QString> message)
    : Error((message ? code + QStringLiteral(": ") + *message : code).toStdString())
    , m_code(std::move(code))
    , m_message(std::move(message)) {}

QString LockAuthError::text() const {
    return m_message ? m_code + QStringLiteral(": ") + *m_message : m_code;
}

bool isDeviceNotSecuredError(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const LockAuthError &e) {
        return e.code() == QStringLiteral("noCredentialsSet") ||
               e.code() == QStringLiteral("noBiometricsEnrolled");
    } catch (...) {
        return false;
    }
}

LocalAuthCounters &localAuthCounters() {
    static LocalAuthCounters counters;
    return counters;
}

} // namespace qn
