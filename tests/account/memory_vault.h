#pragma once

#include <vector>

#include "app/account/session_vault.h"
#include "core/error.h"

namespace qn::test {

// A vault in memory for tests of the service's own rules; the keychain and the
// file vault have tests of their own against the real stores.
class MemoryVault final : public SessionVault {
public:
    std::optional<AccountSession> stored;
    QString deviceId = QStringLiteral("0123456789abcdef0123456789abcdef");
    std::vector<QString> operations; // "read", "delete", "write:<refresh token>"
    bool failWrites = false;
    int deviceIdLoads = 0;

    QCoro::Task<std::optional<AccountSession>> readStoredSession() override {
        operations.push_back(QStringLiteral("read"));
        std::optional<AccountSession> copy = stored; // co_return moves from lvalues
        co_return copy;
    }
    QCoro::Task<> writeStoredSession(AccountSession session) override {
        if (failWrites)
            throw Error("vault write refused");
        operations.push_back(QStringLiteral("write:") + session.refreshToken);
        stored = session;
        co_return;
    }
    QCoro::Task<> deleteStoredSession() override {
        operations.push_back(QStringLiteral("delete"));
        stored.reset();
        co_return;
    }
    QCoro::Task<QString> loadDeviceId() override {
        ++deviceIdLoads;
        co_return QString(deviceId);
    }
};

} // namespace qn::test
