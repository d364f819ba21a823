#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/error.h"

namespace qn {

// The system authentication, reduced to what its callers tell apart.
enum class LockAuthOutcome { done, cancelled, deviceNotSecured, failed };
enum class UnlockResult { unlocked, cancelled, deviceNotSecured, failed };
enum class LockAvailability { available, notConfigured, unsupported };

QString lockAuthOutcomeName(LockAuthOutcome outcome);
QString unlockResultName(UnlockResult result);

// A dismissed prompt; it carries nothing.
QN_ERROR_TYPE(LockAuthCancelled, Error);

// Every other failure of the system's authentication: the name of its code and the
// system's own message, when it gave one.
class LockAuthError : public Error {
public:
    LockAuthError(QString code, std::optional<QString> message = std::nullopt);
    const char *typeName() const noexcept override { return "LockAuthError"; }
    const QString &code() const { return m_code; }
    const std::optional<QString> &message() const { return m_message; }
    // "code: message", or the code alone.
    QString text() const;

private:
    QString m_code;
    std::optional<QString> m_message;
};

// The codes that mean this computer has no way to confirm its user.
bool isDeviceNotSecuredError(const std::exception_ptr &error);

// What confirms the user: completes when they were confirmed, raises
// LockAuthCancelled or LockAuthError otherwise.
class SystemAuthenticator {
public:
    virtual ~SystemAuthenticator() = default;
    virtual QCoro::Task<> authenticate(QString reason) = 0;
    virtual QCoro::Task<LockAvailability> availability() = 0;
};

// Calls of the system authenticator, counted for the developer lock report.
struct LocalAuthCounters {
    int authenticateCalls = 0;
    int availabilityChecks = 0;
};
LocalAuthCounters &localAuthCounters();

} // namespace qn
