#pragma once

#include <chrono>

#include "app/account/session_vault.h"

namespace qn {

// The session in the Secret Service keyring (GNOME Keyring, KWallet) through
// QtKeychain. A locked keyring can prompt forever, so every job has its own time
// limit; a missing or locked keyring is a SecureStoreException, never a file.
class KeychainSessionVault final : public SessionVault {
public:
    explicit KeychainSessionVault(QString service = QStringLiteral("Quillnest"),
                                  std::chrono::milliseconds jobLimit = std::chrono::seconds(10));

    QCoro::Task<std::optional<AccountSession>> readStoredSession() override;
    QCoro::Task<> writeStoredSession(AccountSession session) override;
    QCoro::Task<> deleteStoredSession() override;
    QCoro::Task<QString> loadDeviceId() override;

    // The raw entry operations; a missing entry reads as none and deletes quietly.
    QCoro::Task<std::optional<QString>> readEntry(QString key);
    QCoro::Task<> writeEntry(QString key, QString value);
    QCoro::Task<> deleteEntry(QString key);

    // The code a job that ran out of time reports.
    static constexpr int kTimeoutCode = -1;

private:
    QString m_service;
    std::chrono::milliseconds m_jobLimit;
};

} // namespace qn
