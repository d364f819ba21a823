#include "app/dev/test_authenticator.h"

#ifndef QN_TEST_LOCK_OUTCOME
#define QN_TEST_LOCK_OUTCOME ""
#endif

namespace qn {
namespace {
const char *const kNames[] = {"pass", "cancel", "notConfigured", "lockedOut"};
}

QString devLockOutcomeName(DevLockOutcome outcome) {
    return QString::fromLatin1(kNames[static_cast<int>(outcome)]);
}

DevLockOutcome devLockOutcomeFromText(const QString &text) {
    for (int i = 0; i < 4; ++i)
        if (text == QLatin1String(kNames[i]))
            return static_cast<DevLockOutcome>(i);
    return DevLockOutcome::pass;
}

DevLockOutcome devLockOutcomeFromBuild() {
    return devLockOutcomeFromText(QStringLiteral(QN_TEST_LOCK_OUTCOME));
}

QCoro::Task<> TestAuthenticator::authenticate(QString) {
    ++m_calls;
    switch (m_outcome) {
    case DevLockOutcome::pass:
        co_return;
    case DevLockOutcome::cancel:
        throw LockAuthCancelled("cancelled");
    case DevLockOutcome::notConfigured:
        throw LockAuthError(QStringLiteral("noCredentialsSet"));
    case DevLockOutcome::lockedOut:
        throw LockAuthError(QStringLiteral("temporaryLockout"));
    }
}

QCoro::Task<LockAvailability> TestAuthenticator::availability() {
    ++m_availabilityChecks;
    co_return m_outcome == DevLockOutcome::notConfigured ? LockAvailability::notConfigured
                                                         : LockAvailability::available;
}

} // namespace qn
