#pragma once

#include <functional>
#include <memory>

#include "app/account/session_vault.h"

namespace qn {

// A vault in front of the keyring that asks it nothing until an account is used. A
// desktop whose keyring does not exist yet or is locked answers the first question
// with a password prompt over the window, so a start with no account must not ask:
// whether a session was ever written is kept outside the keyring, in the settings.
// The mark is set before a session is written and cleared after it is deleted, so
// it is never missing while a session is stored.
class MarkedSessionVault final : public SessionVault {
public:
    // Whether a session may be stored; not a secret.
    struct Mark {
        std::function<bool()> isSet;
        std::function<void(bool)> set;
    };
    MarkedSessionVault(std::unique_ptr<SessionVault> keyring, Mark mark);

    QCoro::Task<std::optional<AccountSession>> readStoredSession() override;
    QCoro::Task<> writeStoredSession(AccountSession session) override;
    QCoro::Task<> deleteStoredSession() override;
    // Asked only where an account is in use: signing in, and sync for a signed-in user.
    QCoro::Task<QString> loadDeviceId() override;

private:
    std::unique_ptr<SessionVault> m_keyring;
    Mark m_mark;
};

} // namespace qn
