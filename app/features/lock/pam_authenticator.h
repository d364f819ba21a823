#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/features/lock/lock_auth.h"
#include "app/features/lock/pam_password_check.h"

namespace qn {

// The system authentication on Linux: the user's own login password, asked in the
// lock's password prompt and checked through PAM off the UI thread. After three
// refused passwords in a row the next check waits five seconds.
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

    int failuresInRow() const { return m_failuresInRow; }

private:
    Parts m_parts;
    int m_failuresInRow = 0;
};

} // namespace qn
