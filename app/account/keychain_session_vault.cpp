#include "app/account/keychain_session_vault.h"

#include <QDeadlineTimer>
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

// QtKeychain runs one job at a time, in order, for the whole process. A job that ran
// out of time keeps its turn: its request is still with the keyring (a prompt nobody
// has answered yet) and the answer, whenever it comes, is handed to the job itself,
// so the job must live until then. The turn tells the next job when that is; a job
// is only made once the turn is free, so nothing a caller has given up on runs late.
class KeyringTurn final : public QObject {
    Q_OBJECT
public:
    bool isBusy() const { return m_holder != nullptr; }
    void take(QKeychain::Job *job) {
        m_holder = job;
        connect(job, &QKeychain::Job::finished, this, [this, job] {
            if (m_holder == job) {
                m_holder = nullptr;
                emit freed();
            }
        });
    }

signals:
    void freed();

private:
    QKeychain::Job *m_holder = nullptr;
};

// Lives as long as the process, like QtKeychain's own queue of jobs.
KeyringTurn &keyringTurn() {
    static auto *turn = new KeyringTurn;
    return *turn;
}

std::chrono::milliseconds timeLeft(const QDeadlineTimer &deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline.remainingTimeAsDuration());
}

SecureStoreException timedOut() {
    return SecureStoreException(KeychainSessionVault::kTimeoutCode,
                                QStringLiteral("the keyring did not answer in time"));
}

// Runs one job to its end or its time limit. A job that ran out of time is abandoned,
// not deleted: it goes once the keyring answers it, and that answer reaches no one.
QCoro::Task<QKeychain::Job *> runJob(std::function<QKeychain::Job *()> make,
                                     std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    KeyringTurn &turn = keyringTurn();
    while (turn.isBusy()) {
        if (timeLeft(deadline).count() <= 0)
            throw timedOut();
        co_await qCoro(&turn, &KeyringTurn::freed, timeLeft(deadline));
    }
    QKeychain::Job *job = make();
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    turn.take(job);
    job->start();
    auto finished = co_await qCoro(job, &QKeychain::Job::finished,
                                   std::max(timeLeft(deadline), std::chrono::milliseconds(1)));
    if (!finished) {
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        throw timedOut();
    }
    co_return job;
}

} // namespace

KeychainSessionVault::KeychainSessionVault(QString service, std::chrono::milliseconds jobLimit)
    : m_service(std::move(service))
    , m_jobLimit(jobLimit) {}

QCoro::Task<std::optional<QString>> KeychainSessionVault::readEntry(QString key) {
    auto *job = static_cast<QKeychain::ReadPasswordJob *>(co_await runJob(
        [&] {
            auto *read = new QKeychain::ReadPasswordJob(m_service);
            read->setKey(key);
            return read;
        },
        m_jobLimit));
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
    QKeychain::Job *job = co_await runJob(
        [&] {
            auto *write = new QKeychain::WritePasswordJob(m_service);
            write->setKey(key);
            write->setTextData(value);
            return write;
        },
        m_jobLimit);
    const auto error = job->error();
    const QString detail = job->errorString();
    job->deleteLater();
    if (error != QKeychain::NoError)
        throw SecureStoreException(error, detail);
}

QCoro::Task<> KeychainSessionVault::deleteEntry(QString key) {
    QKeychain::Job *job = co_await runJob(
        [&] {
            auto *erase = new QKeychain::DeletePasswordJob(m_service);
            erase->setKey(key);
            return erase;
        },
        m_jobLimit);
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

#include "keychain_session_vault.moc"
