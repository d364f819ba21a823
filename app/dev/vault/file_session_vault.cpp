/*
 * Stores a session, a device identifier and a seed mark as keys of one JSON object in a file. Each
 * writer reads the whole object, changes its own key and writes everything back, so the other keys
 * survive. Nothing is cached, so a driver's edit counts from the next call. writeTestSession fills
 * the vault from a seed, using the mark to take each refresh token once.
 */
#include "app/dev/vault/file_session_vault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "app/account/cloud_api_client.h"
#include "app/account/cloud_errors.h"
#include "core/json_depth.h"
#include "core/log.h"

namespace qn {

QN_ERROR_TYPE(VaultFileError, Error);

FileSessionVault::FileSessionVault(QString file)
    : m_file(std::move(file)) {}

// Content that is not UTF-8 or not a JSON object counts as an empty vault, and the next write
// replaces it. A file that exists but cannot be opened throws instead, which stops a writer before
// it replaces content it could not read.
nlohmann::ordered_json FileSessionVault::readVaultFile() const {
    QFile f(m_file);
    if (!f.exists())
        return nlohmann::ordered_json::object();
    if (!f.open(QIODevice::ReadOnly))
        throw VaultFileError("the vault file cannot be read");
    const QByteArray bytes = f.readAll();
    QStringDecoder strict(QStringDecoder::Utf8);
    const QString text = strict.decode(bytes);
    if (strict.hasError())
        return nlohmann::ordered_json::object();
    auto json = parseBoundedJson<nlohmann::ordered_json>(text.toStdString());
    if (json.is_discarded() || !json.is_object())
        return nlohmann::ordered_json::object();
    return json;
}

void FileSessionVault::writeVaultFile(const nlohmann::ordered_json &map) const {
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile f(m_file);
    // The permissions given to open() apply only to a file it creates, so an existing one is
    // narrowed first.
    if (f.exists())
        f.setPermissions(ownerOnly);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly))
        throw VaultFileError("the vault file cannot be written");
    const QByteArray bytes = QByteArray::fromStdString(map.dump());
    if (f.write(bytes) != bytes.size())
        throw VaultFileError("the vault file was not written whole");
}

QCoro::Task<std::optional<AccountSession>> FileSessionVault::readStoredSession() {
    const auto map = readVaultFile();
    auto it = map.find("session");
    if (it == map.end() || !it->is_object())
        co_return std::nullopt;
    try {
        // A session refused with CloudFormatError reads as no session; other exceptions pass
        // through to the caller.
        co_return sessionFromJson(*it);
    } catch (const CloudFormatError &) {
        co_return std::nullopt;
    }
}

QCoro::Task<> FileSessionVault::writeStoredSession(AccountSession session) {
    auto map = readVaultFile();
    map["session"] = sessionToJson(session);
    writeVaultFile(map);
    co_return;
}

QCoro::Task<> FileSessionVault::deleteStoredSession() {
    auto map = readVaultFile();
    // The seed mark and device identifier stay, so the same seed does not bring the session back
    // after a sign-out.
    map.erase("session");
    writeVaultFile(map);
    co_return;
}

QCoro::Task<QString> FileSessionVault::loadDeviceId() {
    auto map = readVaultFile();
    auto it = map.find("device_id");
    if (it != map.end() && it->is_string()) {
        const QString stored = QString::fromStdString(it->get<std::string>());
        // A stored identifier that fails the check is replaced, and the new one is saved so that
        // later calls return the same.
        if (isDeviceId(stored))
            co_return stored;
    }
    const QString fresh = randomHexId();
    map["device_id"] = fresh.toStdString();
    writeVaultFile(map);
    co_return fresh;
}

std::optional<QString> FileSessionVault::readSeedMark() {
    const auto map = readVaultFile();
    auto it = map.find("dev_seed");
    if (it == map.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

void FileSessionVault::writeSeedMark(const QString &mark) {
    auto map = readVaultFile();
    map["dev_seed"] = mark.toStdString();
    writeVaultFile(map);
}

// Stores the text unchecked; if isDeviceId refuses it, the next loadDeviceId puts a fresh one in
// its place.
void FileSessionVault::writeVaultDeviceId(const QString &deviceId) {
    auto map = readVaultFile();
    map["device_id"] = deviceId.toStdString();
    writeVaultFile(map);
}

nlohmann::ordered_json parseSessionSeed(const QString &seed) {
    // A character outside Latin-1 turns into "?", which is not base64, so the decoding below fails
    // as it should for a bad seed.
    QByteArray text = seed.trimmed().toLatin1();
    // Maps the URL alphabet to the standard one, so "-_8A" is decoded as "+/8A"; a seed already in
    // the standard alphabet passes unchanged.
    text.replace('-', '+').replace('_', '/');
    const auto decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw CloudFormatError("a semente não é base64");
    QStringDecoder strict(QStringDecoder::Utf8);
    const QString json = strict.decode(*decoded);
    if (strict.hasError())
        throw CloudFormatError("a semente não é UTF-8");
    auto parsed = parseBoundedJson<nlohmann::ordered_json>(json.toStdString());
    if (parsed.is_discarded() || !parsed.is_object())
        throw CloudFormatError("a semente não é um objeto");
    // Only the required keys are checked here; the types of "name" and "email" are left to
    // writeTestSession.
    for (const char *key : {"device_id", "user_id", "refresh_token"}) {
        if (!parsed.contains(key) || !parsed[key].is_string())
            throw CloudFormatError(std::string("a semente não tem \"") + key + "\"");
    }
    return parsed;
}

QCoro::Task<bool> writeTestSession(FileSessionVault *vault, QString seedText) {
    const auto seed = parseSessionSeed(seedText);
    const QString refresh = QString::fromStdString(seed["refresh_token"].get<std::string>());
    // The mark depends on the refresh token alone: a seed that differs only in its name counts as
    // already written.
    const QString mark = sha256Hex(refresh.toUtf8());
    if (vault->readSeedMark() == mark)
        co_return false;
    // Leaves without setting the mark, so this seed can still be taken once the stored session is
    // gone.
    if (co_await vault->readStoredSession())
        co_return false;
    vault->writeVaultDeviceId(QString::fromStdString(seed["device_id"].get<std::string>()));
    auto optionalText = [&](const char *key) -> std::optional<QString> {
        if (!seed.contains(key) || seed[key].is_null())
            return std::nullopt;
        if (!seed[key].is_string())
            throw CloudFormatError(std::string("a semente tem \"") + key + "\" de outro tipo");
        return QString::fromStdString(seed[key].get<std::string>());
    };
    AccountSession session;
    // An expiry at the epoch is long past, so the session starts out expired, with the refresh
    // token to renew it.
    session.accessExpiresAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    session.refreshToken = refresh;
    session.user = {QString::fromStdString(seed["user_id"].get<std::string>()),
                    optionalText("name"), optionalText("email")};
    session.provider = QStringLiteral("dev");
    co_await vault->writeStoredSession(session);
    // Set last: if storing the session throws, the seed stays unmarked and a later run can try it
    // again.
    vault->writeSeedMark(mark);
    logText("conta: a sessão de prova foi gravada na pasta de prova", QString());
    co_return true;
}

} // namespace qn
