#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/account/account_session.h"
#include "app/account/cloud_errors.h"
#include "app/account/shared_result.h"
#include "app/account/sign_in_provider.h"
#include "core/broadcast.h"

namespace qn {

class CloudApiClient;
class SessionVault;
class AccountPhotoCache;
struct DeviceDescriptor;

enum class SignInOutcome { ok, canceled, notConfigured, failed, offline };

struct SignInResult {
    SignInOutcome outcome = SignInOutcome::failed;
    std::optional<AccountUser> user;
    std::optional<QString> message; // the server's message or the network failure's kind
};

// The only holder of the signed-in session; every cloud call runs through its
// authorised call. Lives on the UI thread for the process.
class AccountService {
public:
    using Now = std::function<QDateTime()>;
    // Runs an interactive provider step with the app lock held off.
    using InteractiveGuard = std::function<QCoro::Task<ProviderSignInResult>(
        std::function<QCoro::Task<ProviderSignInResult>()>)>;

    struct Parts {
        CloudApiClient &client;
        SessionVault &vault;
        SignInProvider &google;
        SignInProvider &apple;
        AccountPhotoCache *photoCache = nullptr;
        const DeviceDescriptor *device = nullptr;
        Now now;
        InteractiveGuard interactiveGuard;
    };
    explicit AccountService(Parts parts);

    // Reads the stored session once; later calls do nothing.
    QCoro::Task<> loadStoredSession();
    bool isLoaded() const { return m_loaded; }
    const std::optional<AccountSession> &currentSession() const { return m_session; }
    std::optional<QString> userId() const;
    std::optional<AccountSessionSnapshot> sessionSnapshot() const;

    Broadcast<std::optional<AccountUser>> &userStream() { return m_users; }
    Broadcast<std::optional<AccountSessionSnapshot>> &snapshotStream() { return m_snapshots; }

    QCoro::Task<QString> getAccessToken(bool force = false);

    // Runs call with the access token; one refresh on "token_expired", any other 401
    // ends the session with SyncSessionLostException.
    template <class T> QCoro::Task<T> authorizedCall(std::function<QCoro::Task<T>(QString)> call);

    QCoro::Task<> loseSession(QString reason);
    QCoro::Task<> clearSession();
    QCoro::Task<> runVaultWrite(std::function<QCoro::Task<>()> action);

    QCoro::Task<SignInResult> signIn(SignInProvider *provider);
    SignInProvider &googleProvider() { return m_google; }
    SignInProvider &appleProvider() { return m_apple; }
    AccountPhotoCache *photoCache() const { return m_photoCache; }
    // Signs out on this computer; works offline.
    QCoro::Task<> logout();
    QCoro::Task<> signOutProviders();
    QCoro::Task<> deleteDevice(QString deviceId);
    // Deletes the account and forgets the session; gives the deletion job's id.
    QCoro::Task<QString> deleteAccount(QString confirm);
    QCoro::Task<> setPhotoHidden(bool hidden);
    QCoro::Task<> resolveAccountPhotoOnce();

    // The stored session taken over, keeping this computer's picture choices.
    AccountSession mergeStoredSession(const AccountSession &stored) const;

private:
    QCoro::Task<QString> refreshSession(AccountSession session);
    QCoro::Task<QString> runSharedRefresh();
    void hold(const AccountSession &session);

    CloudApiClient &m_client;
    SessionVault &m_vault;
    SignInProvider &m_google;
    SignInProvider &m_apple;
    AccountPhotoCache *m_photoCache;
    const DeviceDescriptor *m_device;
    Now m_now;
    InteractiveGuard m_guard;

    std::optional<AccountSession> m_session;
    // Grows when a sign-in or a sign-out begins, so a refresh that was under way knows
    // its session has gone even before the new one is held.
    std::uint64_t m_sessionGeneration = 0;
    bool m_loaded = false;
    bool m_loading = false;
    std::optional<SharedResult<QString>> m_refresh;
    std::optional<SharedResult<Done>> m_lastVaultWrite;
    bool m_photoLookupStarted = false;
    Broadcast<std::optional<AccountUser>> m_users;
    Broadcast<std::optional<AccountSessionSnapshot>> m_snapshots;
};

// The status and message of an error reply, none for other failures.
std::optional<std::pair<int, QString>> apiStatusOf(const std::exception_ptr &error);

template <class T>
QCoro::Task<T> AccountService::authorizedCall(std::function<QCoro::Task<T>(QString)> call) {
    const std::uint64_t generation = m_sessionGeneration;
    const QString token = co_await getAccessToken(false);
    std::exception_ptr failure;
    try {
        co_return co_await call(token);
    } catch (...) {
        failure = std::current_exception();
    }
    // The user signed out or another account signed in while the call ran: its 401 is
    // about a session that is gone. Retrying would send it under the new account's
    // token, and losing the session would sign the new account out.
    const auto unauthorised = apiStatusOf(failure);
    if (unauthorised && unauthorised->first == 401 && m_sessionGeneration != generation)
        throw SyncSignedOutException();
    if (isTokenExpired(failure)) {
        const QString fresh = co_await getAccessToken(true);
        try {
            co_return co_await call(fresh);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // A 401 left after at most one refresh ends the session.
    const auto api = apiStatusOf(failure);
    if (api && api->first == 401) {
        if (m_sessionGeneration != generation)
            throw SyncSignedOutException();
        co_await loseSession(api->second);
        throw SyncSessionLostException(api->second);
    }
    std::rethrow_exception(failure);
}

} // namespace qn
