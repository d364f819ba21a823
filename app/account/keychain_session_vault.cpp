#include "app/account/keychain_session_vault.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include "app/account/cloud_errors.h"
#include "core/json_depth.h"

namespace qn {

std::optional<AccountSession> parseStoredSession(const QString &text, bool &malformed) {
    malformed = false;
    auto json = parseBoundedJson<nlohmann::ordered_json>(text.toStdString());
    try {
        if (json.is_discarded())
            throw CloudFormatError("the stored session is not JSON");
        return sessionFromJson(json);
    } catch (const CloudFormatError &) {
        malformed = true;
        return std::nullopt;
    }
}

namespace {

// Runs one job to its end or its time limit. The job is deleted later either way:
// a late answer of the keyring then reaches nothing.
QCoro::Task<QKeychain::Job *> runJob(QKeychain::Job *job, std::chrono::milliseconds limit) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    auto finished = co_await qCoro(job, &QKeychain::Job::finished, limit);
    if (!finished) {
        job->deleteLater();
        throw SecureStoreException(KeychainSessionVault::kTimeoutCode,
                                   QStringLiteral("the keyring did not answer in time"));
    }
    co_return job;
}

} // namespace

KeychainSessionVault::KeychainSessionVault(QString service, std::chrono::milliseconds jobLimit)
    : m_service(std::move(service))
    , m_jobLimit(jobLimit) {}

QCoro::Task<std::optional<QString>> KeychainSessionVault::readEntry(QString key) {
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    co_await runJob(job, m_jobLimit);
    const auto error = job->error();
    const QString value = job->textData();
    const QString detail = job->errorString();
    job->deleteLater();
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (error != QKeychain::NoError)
        throw SecureStoreException(error, detail);
    co_return value;
}

QCoro::Task<> KeychainSessionVault::writeEntry(QString key, QString value) {
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job, m_jobLimit);
    const auto error = job->error();
    const QString detail = job->errorString();
    job->deleteLater();
    if (error != QKeychain::NoError)
        throw SecureStoreException(error, detail);
}

QCoro::Task<> KeychainSessionVault::deleteEntry(QString key) {
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    co_await runJob(job, m_jobLimit);
    const auto error = job->error();
    const QString detail = job->errorString();
    job->deleteLater();
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        throw SecureStoreException(error, detail);
}

QCoro::Task<std::optional<AccountSession>> KeychainSessionVault::readStoredSession() {
    const auto text = co_await readEntry(kSessionKey);
    if (!text)
        co_return std::nullopt;
    bool malformed = false;
    auto session = parseStoredSession(*text, malformed);
    if (malformed)
        co_await deleteEntry(kSessionKey);
    co_return session;
}

QCoro::Task<> KeychainSessionVault::writeStoredSession(AccountSession session) {
    co_await deleteEntry(kSessionKey);
    co_await writeEntry(kSessionKey, sessionJsonText(session));
}

QCoro::Task<> KeychainSessionVault::deleteStoredSession() {
    co_await deleteEntry(kSessionKey);
}

QCoro::Task<QString> KeychainSessionVault::loadDeviceId() {
    const auto stored = co_await readEntry(kDeviceIdKey);
    if (stored && isDeviceId(*stored))
        co_return *stored;
    const QString fresh = randomHexId();
    co_await deleteEntry(kDeviceIdKey);
    co_await writeEntry(kDeviceIdKey, fresh);
    co_return fresh;
}

} // namespace qn
