#pragma once

#include "app/features/lock/lock_auth.h"

namespace qn {

// What every authentication of a test build answers.
enum class DevLockOutcome { pass, cancel, notConfigured, lockedOut };
QString devLockOutcomeName(DevLockOutcome outcome);
// The member named by the text; pass for anything else.
DevLockOutcome devLockOutcomeFromText(const QString &text);
// The outcome fixed when the build was made.
DevLockOutcome devLockOutcomeFromBuild();

// Stands in for the system's authentication in a test build: no prompt, no log
// line, the same answer every time, and counts of what it was asked.
class TestAuthenticator final : public SystemAuthenticator {
public:
    explicit TestAuthenticator(DevLockOutcome outcome = devLockOutcomeFromBuild())
        : m_outcome(outcome) {}

    QCoro::Task<> authenticate(QString reason) override;
    QCoro::Task<LockAvailability> availability() override;

    DevLockOutcome outcome() const { return m_outcome; }
    void setOutcome(DevLockOutcome outcome) { m_outcome = outcome; }
    int calls() const { return m_calls; }
    int availabilityChecks() const { return m_availabilityChecks; }

private:
    DevLockOutcome m_outcome;
    int m_calls = 0;
    int m_availabilityChecks = 0;
};

} // namespace qn
