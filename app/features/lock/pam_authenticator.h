#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/features/lock/lock_auth.h"
#include "app/features/lock/pam_password_check.h"

namespace qn {

// The system authentication on Linux: the user's own login password, asked in the
// lock's password prompt and checked through PAM off the UI thread. A refused
// password is asked again in the same prompt; after three in a row each next check
// waits five seconds. A PAM stack that cannot run at all is a computer that has no
// way to confirm its user.
class PamAuthenticator final : public SystemAuthenticator {
public:
    static constexpr int kFailuresBeforeWait = 3;
    static constexpr int kWaitAfterFailuresMs = 5000;

    struct Parts {
        QString service = QStringLiteral("quillnest");
        // Empty: the system's PAM configuration.
        QString configDir = {};
        std::function<QString()> user = currentUserName;
        // The view the prompt opens over.
        std::function<QWidget *()> promptContext = {};
        // Waits that long; a timer by default.
        std::function<QCoro::Task<>(int ms)> wait = {};
    };

    explicit PamAuthenticator(Parts parts);

    QCoro::Task<> authenticate(QString reason) override;
    QCoro::Task<LockAvailability> availability() override;

    int failuresInRow() const { return *m_failuresInRow; }

private:
    Parts m_parts;
    // Shared with the checks of an open prompt.
    std::shared_ptr<int> m_failuresInRow = std::make_shared<int>(0);
};

} // namespace qn
