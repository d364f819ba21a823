#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include "app/account/session_vault.h"

namespace qn {

// The test build's vault: the session and the device identifier in one JSON file
// of the test data folder (mode 0600), so an automation driver can prepare and
// inspect the account. Never part of any other build.
class FileSessionVault final : public SessionVault {
public:
    explicit FileSessionVault(QString file);

    QCoro::Task<std::optional<AccountSession>> readStoredSession() override;
    QCoro::Task<> writeStoredSession(AccountSession session) override;
    QCoro::Task<> deleteStoredSession() override;
    QCoro::Task<QString> loadDeviceId() override;

    std::optional<QString> readSeedMark();
    void writeSeedMark(const QString &mark);
    void writeVaultDeviceId(const QString &deviceId);
    const QString &file() const { return m_file; }

private:
    nlohmann::ordered_json readVaultFile() const;
    void writeVaultFile(const nlohmann::ordered_json &map) const;
    QString m_file;
};

// A session seed: base64url of UTF-8 JSON with "device_id", "user_id" and
// "refresh_token" texts, "name" and "email" optional. Throws CloudFormatError.
nlohmann::ordered_json parseSessionSeed(const QString &seed);
// Writes the seed's session once; false when this seed was written already or a
// session is stored.
QCoro::Task<bool> writeTestSession(FileSessionVault *vault, QString seed);
// The environment variable a test run gives its seed in; empty means none.
inline constexpr auto kSessionSeedVariable = "QUILLNEST_TEST_SESSION_SEED";

} // namespace qn
