/*
 * Holds the account session and keeps it in step between memory, the vault and the cloud service.
 * Sign-in, refresh, sign-out and the picture setting change m_session and send their vault writes
 * through runVaultWrite, which runs them one at a time. Since these coroutines interleave at their
 * suspension points, m_sessionGeneration marks the session that work began under, and code that
 * resumes compares it before touching anything. Changes of user or picture setting are published
 * on the two streams, while a token refresh is not.
 */
#include "app/account/account_service.h"

#include <QTimer>
#include <QUrl>
#include <array>
#include <qcoro/qcorotimer.h>

#include "app/account/account_photo_cache.h"
#include "app/account/cloud_api_client.h"
#include "app/account/device_descriptor.h"
#include "app/account/session_vault.h"

namespace qn {

namespace {
using namespace std::chrono_literals;
constexpr qint64 kRefreshMarginMs = 60'000;
// The waits before a refresh that got no answer is sent again.
constexpr std::array<std::chrono::milliseconds, 2> kRefreshRetryWaits{250ms, 1000ms};
} // namespace

// Rethrows the error to find its type, so the pointer must not be null. A SyncApiException with
// status 401 gives the pair of 401 and its message.
std::optional<std::pair<int, QString>> apiStatusOf(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const SyncApiException &e) {
        return std::make_pair(e.status, e.message);
    } catch (...) {
        return std::nullopt;
    }
}

// The clients, vault and providers are kept by reference and must outlive the service. The picture
// cache and the device may be null, which their uses test for.
AccountService::AccountService(Parts parts)
    : m_client(parts.client)
    , m_vault(parts.vault)
    , m_google(parts.google)
    , m_apple(parts.apple)
    , m_photoCache(parts.photoCache)
    , m_device(parts.device)
    , m_now(std::move(parts.now))
    , m_guard(std::move(parts.interactiveGuard)) {
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTimeUtc(); };
}

std::optional<QString> AccountService::userId() const {
    if (!m_session)
        return std::nullopt;
    return m_session->user.id;
}

std::optional<AccountSessionSnapshot> AccountService::sessionSnapshot() const {
    if (!m_session)
        return std::nullopt;
    return snapshotOf(*m_session);
}

// A call made while another is still reading returns at once without waiting, so its return does
// not prove that the session is there; isLoaded() tells. A failed read clears m_loading, and a
// later call may try again.
QCoro::Task<> AccountService::loadStoredSession() {
    if (m_loaded || m_loading)
        co_return;
    m_loading = true;
    std::optional<AccountSession> stored;
    try {
        stored = co_await m_vault.readStoredSession();
    } catch (...) {
        m_loading = false;
        throw;
    }
    m_loading = false;
    // A sign-in that completed meanwhile wins over what was stored.
    if (m_loaded)
        co_return;
    m_session = stored;
    m_loaded = true;
    if (m_session) {
        m_users.publish(m_session->user);
        m_snapshots.publish(snapshotOf(*m_session));
    }
}

// Changes memory only: the caller sees to the vault, and nothing is published.
void AccountService::hold(const AccountSession &session) {
    m_session = session;
}

QCoro::Task<QString> AccountService::getAccessToken(bool force) {
    if (!m_session)
        throw SyncSignedOutException();
    // A token with 60,000 ms or less left counts as used up, so that it does not expire on its way
    // to the service; one with 60,001 ms is given as it is.
    const qint64 left = m_now().msecsTo(m_session->accessExpiresAt);
    if (force || left <= kRefreshMarginMs)
        co_return co_await runSharedRefresh();
    // A copy: QCoro moves from any non-const lvalue given to co_return.
    co_return QString(m_session->accessToken);
}

// Lets simultaneous callers share one refresh, since two requests would both spend the same
// refresh token. It reads *m_session unchecked; getAccessToken has made sure that there is one.
QCoro::Task<QString> AccountService::runSharedRefresh() {
    if (m_refresh)
        co_return co_await *m_refresh;
    SharedResult<QString> shared;
    m_refresh = shared;
    std::exception_ptr error;
    QString token;
    try {
        token = co_await refreshSession(*m_session);
    } catch (...) {
        error = std::current_exception();
    }
    // signIn drops m_refresh, and a newer refresh may stand there by now, so only this call's own
    // entry is removed. It goes before the result is given out, so that a resumed waiter that
    // needs another token starts a new refresh.
    if (m_refresh && *m_refresh == shared)
        m_refresh.reset();
    if (error)
        shared.fail(error);
    else
        shared.complete(token);
    co_return co_await shared;
}

// Tokens come from the stored session and the picture settings from memory. With photoHidden false
// in the vault and true in memory, the result is true. For another user, or with no session held,
// the stored one is returned unchanged.
AccountSession AccountService::mergeStoredSession(const AccountSession &stored) const {
    if (!m_session || m_session->user.id != stored.user.id)
        return stored;
    AccountSession merged = stored;
    if (merged.photoHidden != m_session->photoHidden)
        merged = merged.withPhotoHidden(m_session->photoHidden);
    if (!merged.photoResolved && m_session->photoResolved)
        merged = merged.withResolvedPhoto(m_session->photoUrl.value_or(QString()));
    return merged;
}

// Reads the vault first and may find a newer token there; otherwise it asks the service, writes
// the new tokens to the vault and then holds them. The session is taken by value, so it survives a
// reset of m_session during a suspension.
QCoro::Task<QString> AccountService::refreshSession(AccountSession session) {
    const std::uint64_t generation = m_sessionGeneration;
    const auto stored = co_await m_vault.readStoredSession();
    if (m_sessionGeneration != generation)
        throw SyncSignedOutException();
    if (stored && stored->user.id == session.user.id &&
        stored->refreshToken != session.refreshToken) {
        // Another holder of the same vault already rotated the token.
        const bool hiddenChanged =
            stored->photoHidden != (m_session ? m_session->photoHidden : false);
        const AccountSession merged = mergeStoredSession(*stored);
        hold(merged);
        if (hiddenChanged) {
            auto write = runVaultWrite([this, merged]() -> QCoro::Task<> {
                // The inner lambda captures nothing and gets its values as parameters, which are
                // copied into its coroutine frame. Captures would live in the closure instead and
                // could be gone after a suspension. The same form is used for the other vault
                // writes that check first.
                return [](auto *self, auto merged) -> QCoro::Task<> {
                    if (self->m_session && *self->m_session == merged)
                        co_await self->m_vault.writeStoredSession(merged);
                }(this, merged);
            });
            Q_UNUSED(write);
        }
        // Should the merged token also be near its end, the request below must send the newer
        // refresh token, not the one that was replaced.
        session = merged;
        if (m_now().msecsTo(merged.accessExpiresAt) > kRefreshMarginMs)
            co_return merged.accessToken;
    }
    nlohmann::ordered_json reply;
    std::optional<QString> lost;
    // A refresh whose answer was lost may still have rotated the token on the service,
    // which then gives the same answer to the same token sent again: it is sent again
    // at once, a few times, instead of leaving the call without a token. Only the
    // service's refusal ends the session.
    for (std::size_t attempt = 0;; ++attempt) {
        try {
            reply = co_await m_client.cloudRequest(
                CloudRequest(QStringLiteral("POST"), QStringLiteral("/v1/auth/refresh"))
                    .withBody(nlohmann::ordered_json{
                        {"refresh_token", session.refreshToken.toStdString()}}));
            break;
        } catch (const SyncApiException &e) {
            if (e.status != 401)
                throw;
            // co_await is not allowed inside a catch block, so the message is kept and the session
            // is ended after the loop.
            lost = e.message;
            break;
        } catch (const SyncNetworkException &) {
            // With two waits there are at most three requests: attempt 0 fails and waits 250 ms,
            // attempt 1 fails and waits 1000 ms, and a failure of attempt 2 is thrown to the
            // caller with the session kept.
            if (attempt >= kRefreshRetryWaits.size() || m_sessionGeneration != generation)
                throw;
        }
        co_await QCoro::sleepFor(kRefreshRetryWaits[attempt]);
        if (m_sessionGeneration != generation)
            throw SyncSignedOutException();
    }
    if (lost) {
        // A refusal of a session that has already gone must not end its successor.
        if (m_sessionGeneration != generation)
            throw SyncSignedOutException();
        co_await loseSession(*lost);
        throw SyncSessionLostException(*lost);
    }
    const TokenResponse tokens = tokenResponseFromJson(reply, false);
    // A sign-out or another sign-in while the reply was on its way: these tokens belong
    // to a session that is gone, and must neither come back nor replace the new one.
    const auto stillHeld = [this, generation, refreshed = session.refreshToken,
                            user = session.user.id] {
        // Compares the user and the refresh token rather than the whole session, so a
        // setPhotoHidden call in between does not make the new tokens look outdated.
        return m_sessionGeneration == generation && m_session && m_session->user.id == user &&
               m_session->refreshToken == refreshed;
    };
    if (!stillHeld())
        throw SyncSignedOutException();
    // Merging picks up picture settings changed while the request ran. An expiresIn of 3600 s
    // received at 12:00:00 gives an expiry of 13:00:00, so getAccessToken refreshes from 12:59:00
    // on.
    const AccountSession fresh = mergeStoredSession(session).withTokens(
        tokens.accessToken, m_now().addSecs(tokens.expiresIn.count()), tokens.refreshToken);
    bool written = false;
    // The vault comes before memory: if the write throws, the old session stays held. The write
    // may have to queue, so stillHeld is asked again when its turn comes and once more afterwards.
    // The pointer to written stays valid because this frame waits for the write.
    co_await runVaultWrite([this, fresh, stillHeld, &written]() -> QCoro::Task<> {
        return [](auto *self, auto fresh, auto stillHeld, auto *written) -> QCoro::Task<> {
            if (!stillHeld())
                co_return;
            co_await self->m_vault.writeStoredSession(fresh);
            *written = true;
        }(this, fresh, stillHeld, &written);
    });
    if (!written || !stillHeld())
        throw SyncSignedOutException();
    hold(fresh);
    co_return fresh.accessToken;
}

QCoro::Task<> AccountService::loseSession(QString reason) {
    Q_UNUSED(reason);
    if (m_session)
        co_await clearSession();
}

QCoro::Task<> AccountService::clearSession() {
    // Both change before the first suspension, so a running refresh and queued writes that check
    // the session see at once that it is gone.
    ++m_sessionGeneration;
    m_session.reset();
    m_photoLookupStarted = false;
    std::exception_ptr error;
    try {
        co_await runVaultWrite([this]() -> QCoro::Task<> { return m_vault.deleteStoredSession(); });
    } catch (...) {
        // Kept until the end, so that a vault failure does not stop the picture from being deleted
        // or the streams from reporting the sign-out.
        error = std::current_exception();
    }
    if (m_photoCache)
        m_photoCache->clear();
    m_users.publish(std::nullopt);
    m_snapshots.publish(std::nullopt);
    if (error)
        std::rethrow_exception(error);
}

// Runs the action after the writes queued before it and passes its exception to the caller. An
// action must not itself wait for runVaultWrite: the inner call would wait for the outer marker,
// which completes only after the action.
QCoro::Task<> AccountService::runVaultWrite(std::function<QCoro::Task<>()> action) {
    SharedResult<Done> marker;
    // Puts this call's marker at the end of the queue and takes the one before it. With writes A,
    // B and C, B waits for A's marker and C for B's, so they run in that order.
    auto previous = std::exchange(m_lastVaultWrite, marker);
    if (previous) {
        try {
            co_await *previous;
        } catch (...) {
            // An earlier write's failure belongs to its own caller.
        }
    }
    std::exception_ptr error;
    try {
        co_await action();
    } catch (...) {
        error = std::current_exception();
    }
    // Completed even when the action failed, or the next write would wait forever.
    marker.complete(Done{});
    // If another write has queued behind this one, m_lastVaultWrite is that write's marker and has
    // to stay.
    if (m_lastVaultWrite && *m_lastVaultWrite == marker)
        m_lastVaultWrite.reset();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<SignInResult> AccountService::signIn(SignInProvider *provider) {
    // Only this interactive step runs inside the guard; the requests and vault work after it do
    // not.
    auto step = [provider]() { return provider->signIn(); };
    const ProviderSignInResult result = m_guard ? co_await m_guard(step) : co_await step();
    if (const auto *failure = std::get_if<ProviderFailure>(&result)) {
        switch (*failure) {
        case ProviderFailure::canceled:
            co_return SignInResult{SignInOutcome::canceled, {}, {}};
        case ProviderFailure::notConfigured:
            co_return SignInResult{SignInOutcome::notConfigured, {}, {}};
        case ProviderFailure::failed:
            co_return SignInResult{SignInOutcome::failed, {}, {}};
        }
    }
    const ProviderCredential credential = std::get<ProviderCredential>(result);
    const QString deviceId = co_await m_vault.loadDeviceId();
    const DeviceDescriptor device = m_device ? *m_device : DeviceDescriptor{};
    nlohmann::ordered_json reply;
    std::optional<SignInResult> refused;
    try {
        reply = co_await m_client.cloudRequest(
            CloudRequest(QStringLiteral("POST"), QStringLiteral("/v1/auth/google"))
                .withBody(nlohmann::ordered_json{{"id_token", credential.idToken.toStdString()},
                                                 {"device", deviceJson(device, deviceId)}}));
    } catch (const SyncNetworkException &e) {
        refused = SignInResult{SignInOutcome::offline, {}, e.kind};
    } catch (const SyncApiException &e) {
        // A 503 whose message is "google_not_configured" gives notConfigured; a 503 with another
        // ending, or another status, gives failed.
        const bool notConfigured =
            e.status == 503 && e.message.endsWith(QLatin1String("_not_configured"));
        refused = SignInResult{
            notConfigured ? SignInOutcome::notConfigured : SignInOutcome::failed, {}, e.message};
    }
    if (refused)
        co_return *refused;
    const TokenResponse tokens = tokenResponseFromJson(reply, true);
    AccountSession session;
    session.accessToken = tokens.accessToken;
    session.accessExpiresAt = m_now().addSecs(tokens.expiresIn.count());
    session.refreshToken = tokens.refreshToken;
    session.user = *tokens.user;
    session.provider = QStringLiteral("google");
    session.photoUrl =
        credential.picture && !credential.picture->isEmpty() ? credential.picture : std::nullopt;
    session.photoResolved = true;
    session.photoHidden = false;
    // A different user must not see the previous one's picture; signing in again as the same user
    // keeps the cached file.
    if (m_session && m_session->user.id != session.user.id && m_photoCache)
        m_photoCache->clear();
    // Raised before the write, so a refresh still running for the old session fails its stillHeld
    // test and cannot store old tokens over the new ones. If the write throws, m_session is
    // unchanged and nothing is published.
    ++m_sessionGeneration;
    co_await runVaultWrite(
        [this, session]() -> QCoro::Task<> { return m_vault.writeStoredSession(session); });
    m_session = session;
    m_loaded = true;
    // Callers under the new session must not join a refresh that was started for the old one.
    m_refresh.reset();
    m_photoLookupStarted = false;
    m_users.publish(session.user);
    m_snapshots.publish(snapshotOf(session));
    co_return SignInResult{SignInOutcome::ok, session.user, {}};
}

namespace {
QCoro::Task<> signOutOne(SignInProvider *provider, std::shared_ptr<int> done,
                         SharedResult<Done> all) {
    try {
        co_await provider->signOut();
    } catch (...) {
        // A provider that cannot sign out still counts as done: the session is cleared anyway.
    }
    // The second provider to finish completes the wait, unless the timer has already done so after
    // 2 s.
    if (++*done == 2 && !all.isDone())
        all.complete(Done{});
}
} // namespace

QCoro::Task<> AccountService::signOutProviders() {
    // Both providers at once, waited for at most 2 s together; errors are ignored.
    SharedResult<Done> all;
    // Shared ownership, because a slow provider may still count after signOutProviders has
    // returned.
    auto done = std::make_shared<int>(0);
    auto google = signOutOne(&m_google, done, all);
    auto apple = signOutOne(&m_apple, done, all);
    // Destroyed with this frame, which cancels the timer if both providers finish early.
    auto context = std::make_unique<QObject>();
    QTimer::singleShot(2000, context.get(), [all]() mutable {
        if (!all.isDone())
            all.complete(Done{});
    });
    co_await all;
}

QCoro::Task<> AccountService::logout() {
    if (!m_session)
        co_return;
    // Started before the request so that both run at the same time; the wait for it comes at the
    // end.
    auto providers = signOutProviders();
    try {
        // The service's logout needs a token, so it has to come before clearSession. The failures
        // caught below do not stop the sign-out here.
        const QString token = co_await getAccessToken(false);
        co_await m_client.cloudRequest(
            CloudRequest(QStringLiteral("POST"), QStringLiteral("/v1/auth/logout"))
                .withToken(token));
    } catch (const SyncSessionLostException &) {
    } catch (const SyncNetworkException &) {
    } catch (const SyncApiException &) {
    } catch (const SyncSignedOutException &) {
    }
    // The session may be gone already, for instance when the refresh inside getAccessToken was
    // refused.
    if (m_session)
        co_await clearSession();
    co_await std::move(providers);
}

QCoro::Task<> AccountService::deleteDevice(QString deviceId) {
    // Encoding keeps the id within one path segment: "a/b" becomes "a%2Fb".
    const QString path =
        QStringLiteral("/v1/me/devices/") + QString::fromLatin1(QUrl::toPercentEncoding(deviceId));
    co_await authorizedCall<nlohmann::ordered_json>([this, path](QString token) {
        return m_client.cloudRequest(CloudRequest(QStringLiteral("DELETE"), path).withToken(token));
    });
}

QCoro::Task<QString> AccountService::deleteAccount(QString confirm) {
    if (!m_session)
        throw SyncSignedOutException();
    const auto reply =
        co_await authorizedCall<nlohmann::ordered_json>([this, confirm](QString token) {
            return m_client.cloudRequest(
                CloudRequest(QStringLiteral("DELETE"), QStringLiteral("/v1/me"))
                    .withToken(token)
                    .withBody(nlohmann::ordered_json{{"confirm", confirm.toStdString()}}));
        });
    // The session is given up only once the reply has named a job; an error before that leaves the
    // providers signed in.
    auto job = reply.find("job_id");
    if (job == reply.end() || !job->is_string())
        throw CloudFormatError("the deletion reply has no job id");
    co_await signOutProviders();
    if (m_session)
        co_await clearSession();
    co_return QString::fromStdString(job->get<std::string>());
}

QCoro::Task<> AccountService::setPhotoHidden(bool hidden) {
    if (!m_session || m_session->photoHidden == hidden)
        co_return;
    const AccountSession changed = m_session->withPhotoHidden(hidden);
    // Memory and the stream change first, so the screens follow at once while the write waits its
    // turn.
    m_session = changed;
    m_snapshots.publish(snapshotOf(changed));
    co_await runVaultWrite([this, changed]() -> QCoro::Task<> {
        return [](auto *self, auto changed) -> QCoro::Task<> {
            // Writes the session held when its turn comes, not the copy made above. If a refresh
            // replaced the tokens while this write was queued, that copy would put the old ones
            // back.
            if (self->m_session && self->m_session->user.id == changed.user.id)
                co_await self->m_vault.writeStoredSession(*self->m_session);
        }(this, changed);
    });
}

// Asks the provider at most once per session: the flag is set before the wait, a failure does not
// clear it, and signIn and clearSession do. Sessions made by signIn are already resolved, so this
// concerns those loaded from the vault.
QCoro::Task<> AccountService::resolveAccountPhotoOnce() {
    if (!m_session || m_photoLookupStarted || m_session->photoResolved ||
        m_session->provider != u"google" ||
        m_session->user.email.value_or(QString()).trimmed().isEmpty())
        co_return;
    m_photoLookupStarted = true;
    try {
        // The provider gives nothing on this computer; the session stays as it is.
        const auto photo = co_await m_google.refreshPhoto();
        Q_UNUSED(photo);
    } catch (...) {
        // No photo is no failure: the card shows the initials.
    }
}

} // namespace qn
