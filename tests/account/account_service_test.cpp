/*
 * Drives AccountService through a real CloudApiClient against a FakeCloud, with a MemoryVault as
 * session store and scripted sign-in providers. The fixture owns these parts and a clock that the
 * tests move by hand. A test usually puts a session into the vault, lets the service load it,
 * injects faults for chosen routes, and then compares the held session, the stored session and the
 * number of requests. Many tests depend on two things overlapping, so they delay a reply and wait
 * until the request has reached the server before the next step. The AccountSessionJson tests at
 * the side need no server and cover the stored form of a session and device ids.
 */
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

#include "app/account/account_service.h"
#include "app/account/cloud_api_client.h"
#include "app/account/device_descriptor.h"
#include "tests/account/memory_vault.h"
#include "tests/support/fake_cloud/fake_cloud.h"
#include "tests/support/wait.h"

using namespace qn;
using namespace std::chrono_literals;
using qn::test::FakeReply;
using qn::test::Fault;

namespace {

using Json = nlohmann::ordered_json;

// A provider step that answers what the test says.
class ScriptedProvider final : public SignInProvider {
public:
    // Starts as canceled, so a test that wants a sign-in to succeed must put a ProviderCredential
    // here first.
    ProviderSignInResult answer = ProviderFailure::canceled;
    int signOuts = 0;
    QCoro::Task<ProviderSignInResult> signIn() override { co_return answer; }
    QCoro::Task<> signOut() override {
        ++signOuts;
        co_return;
    }
};

class AccountServiceTest : public ::testing::Test {
protected:
    AccountServiceTest() {
        cloud.addUser(
            {QStringLiteral("user-1"), QStringLiteral("Ana"), QStringLiteral("ana@example.com")},
            QStringLiteral("id-token-ana"));
        // The service already exists when this body runs, but it holds a pointer to device, so a
        // name set here or in a test is still the one it sends.
        device.name = QStringLiteral("Ana's desk");
    }

    // Holds a session of user-1 whose token expires in `left` from now.
    void signedIn(std::chrono::seconds left) {
        // The cloud issues the tokens, so it accepts them later. Only the expiry in the session
        // comes from the test: with a negative `left` the service sees an expired token that the
        // cloud itself may still take.
        const auto [access, refresh] = cloud.issueTokens(QStringLiteral("user-1"));
        AccountSession s;
        s.accessToken = access;
        s.accessExpiresAt = now.addSecs(left.count());
        s.refreshToken = refresh;
        s.user = {QStringLiteral("user-1"), QStringLiteral("Ana"),
                  QStringLiteral("ana@example.com")};
        s.provider = QStringLiteral("google");
        vault.stored = s;
        qn::test::waitFor(service->loadStoredSession());
        // Forgets what loading did to the vault, so that a test sees only the operations it causes
        // itself.
        vault.operations.clear();
    }

    QCoro::Task<Json> me() {
        // The request is built inside the lambda because authorizedCall may run it twice: after a
        // 401 for an expired token it calls it again with the refreshed one, and that request must
        // carry the new token.
        return service->authorizedCall<Json>([this](QString token) {
            return client.cloudRequest(
                CloudRequest(QStringLiteral("GET"), QStringLiteral("/v1/me")).withToken(token));
        });
    }

    int refreshes() {
        // Counts since the log was last cleared. Tests that do not clear it compare with a count
        // taken beforehand.
        return cloud.http().count(QStringLiteral("POST"), QStringLiteral("/v1/auth/refresh"));
    }

    qn::test::FakeCloud cloud;
    CloudApiClient client{{.baseUrl = cloud.baseUrl(), .httpClient = nullptr, .timeout = 5s}};
    qn::test::MemoryVault vault;
    ScriptedProvider google;
    UnconfiguredSignInProvider apple;
    DeviceDescriptor device;
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'767'000'000'123, Qt::UTC);
    std::unique_ptr<AccountService> makeService() {
        // The parts are passed by reference or pointer, so a new service starts without a session
        // but shares vault, cloud, providers and clock with the one before. That is how the tests
        // imitate a restart.
        return std::make_unique<AccountService>(AccountService::Parts{.client = client,
                                                                      .vault = vault,
                                                                      .google = google,
                                                                      .apple = apple,
                                                                      .photoCache = nullptr,
                                                                      .device = &device,
                                                                      .now = [this] { return now; },
                                                                      .interactiveGuard = {}});
    }
    // Declared last because makeService() uses the members above, which must be constructed first
    // and must outlive the service.
    std::unique_ptr<AccountService> service = makeService();
};

} // namespace

TEST_F(AccountServiceTest, TokenLifetimeBoundary) {
    // A token is used as it is only while more than 60 s are left. At 61 s the held one is
    // returned without a request; one second later, at exactly 60 s, it is replaced.
    signedIn(61s);
    const QString held = service->currentSession()->accessToken;
    EXPECT_EQ(qn::test::waitFor(service->getAccessToken()), held);
    EXPECT_EQ(refreshes(), 0);
    now = now.addSecs(1); // exactly 60 s left
    EXPECT_NE(qn::test::waitFor(service->getAccessToken()), held);
    EXPECT_EQ(refreshes(), 1);
}

TEST_F(AccountServiceTest, TenConcurrentCallsShareOneRefresh) {
    signedIn(-5s);
    const QString oldRefresh = service->currentSession()->refreshToken;
    // Holds the one refresh open long enough for the other nine calls to arrive while it is still
    // running.
    cloud.http().injectFault(QStringLiteral("POST"), QStringLiteral("/v1/auth/refresh"),
                             Fault::delay(100));
    auto all = [this]() -> QCoro::Task<int> {
        return [](auto *self) -> QCoro::Task<int> {
            std::vector<QCoro::Task<Json>> calls;
            // All ten calls are started before the first is awaited. Awaiting each inside this
            // loop would run them one after another, and nothing would be shared.
            for (int i = 0; i < 10; ++i)
                calls.push_back(self->me());
            int done = 0;
            for (auto &call : calls) {
                const Json reply = co_await std::move(call);
                if (reply["id"] == "user-1")
                    ++done;
            }
            co_return done;
        }(this);
    };
    EXPECT_EQ(qn::test::waitFor(all()), 10);
    EXPECT_EQ(refreshes(), 1);
    // The rotated session is held and stored.
    ASSERT_TRUE(service->currentSession());
    EXPECT_NE(service->currentSession()->refreshToken, oldRefresh);
    ASSERT_TRUE(vault.stored);
    EXPECT_EQ(vault.stored->refreshToken, service->currentSession()->refreshToken);
    EXPECT_EQ(vault.stored->accessExpiresAt, now.addSecs(3600));
}

TEST_F(AccountServiceTest, UnauthorizedVariants) {
    struct Case {
        const char *name;
        std::vector<Fault> meFaults; // answers of GET /v1/me in order
        std::optional<Fault> refreshFault;
        bool expectLost;
        std::optional<int> expectApiStatus; // a failure passed on unchanged
        int expectRefreshes;
        // Reason carried by the exception; compared only when expectLost is set.
        QString expectReason;
    };
    const auto expired =
        Fault::status(401, QStringLiteral("unauthorized"), QStringLiteral("token_expired"));
    // The rules behind the rows: a 401 with token_expired is worth one refresh and one retry. A
    // 401 with another message, a second 401 after the retry, or a 401 from the refresh itself
    // ends the session. Other failures, such as 500 or 403, reach the caller with their status and
    // leave the session in place, even when the refresh is what failed.
    const std::vector<Case> cases = {
        {"expired then fine", {expired}, {}, false, {}, 1, {}},
        {"expired twice", {expired, expired}, {}, true, {}, 1, QStringLiteral("token_expired")},
        {"expired then revoked",
         {expired, Fault::status(401, QStringLiteral("unauthorized"), QStringLiteral("revoked"))},
         {},
         true,
         {},
         1,
         QStringLiteral("revoked")},
        {"revoked",
         {Fault::status(401, QStringLiteral("unauthorized"), QStringLiteral("revoked"))},
         {},
         true,
         {},
         0,
         QStringLiteral("revoked")},
        {"expired then the refresh is refused",
         {expired},
         Fault::status(401, QStringLiteral("unauthorized"),
                       QStringLiteral("invalid_refresh_token")),
         true,
         {},
         1,
         QStringLiteral("invalid_refresh_token")},
        {"expired then the refresh fails with 500",
         {expired},
         Fault::status(500),
         false,
         500,
         1,
         {}},
        {"expired then the retry fails with 500",
         {expired, Fault::status(500)},
         {},
         false,
         500,
         1,
         {}},
        {"a 403 passes on",
         {Fault::status(403, QStringLiteral("forbidden"), QStringLiteral("nope"))},
         {},
         false,
         403,
         0,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cloud.http().clearFaults();
        cloud.http().clearLog();
        signedIn(3600s);
        // Faults on one route are used up in order, so the first meets the original call and the
        // second, if there is one, meets the retry. With none left, the fake's own route answers.
        for (const Fault &f : c.meFaults)
            cloud.http().injectFault(QStringLiteral("GET"), QStringLiteral("/v1/me"), f);
        if (c.refreshFault)
            cloud.http().injectFault(QStringLiteral("POST"), QStringLiteral("/v1/auth/refresh"),
                                     *c.refreshFault);
        std::optional<QString> lostReason;
        std::optional<int> apiStatus;
        bool ok = false;
        // waitFor throws what the task threw. The two catches keep a lost session apart from a
        // passed-on status; an exception of another type leaves the test body and fails it.
        try {
            const Json reply = qn::test::waitFor(me());
            ok = reply["id"] == "user-1";
        } catch (const SyncSessionLostException &e) {
            lostReason = e.reason;
        } catch (const SyncApiException &e) {
            apiStatus = e.status;
        }
        EXPECT_EQ(refreshes(), c.expectRefreshes);
        if (c.expectLost) {
            EXPECT_EQ(lostReason, c.expectReason);
            EXPECT_FALSE(service->currentSession());
            EXPECT_FALSE(vault.stored);
            // Deleting must be the last vault operation: a session written after it would come
            // back at the next load.
            EXPECT_EQ(vault.operations.back(), u"delete");
        } else {
            EXPECT_FALSE(lostReason);
            EXPECT_EQ(apiStatus, c.expectApiStatus);
            EXPECT_EQ(ok, !c.expectApiStatus.has_value());
            EXPECT_TRUE(service->currentSession());
            EXPECT_TRUE(vault.stored);
        }
        // Back to a signed-in state for the next case.
        service = makeService();
    }
}

TEST_F(AccountServiceTest, RotatedStoredSessionIsAdoptedWithoutANetworkCall) {
    signedIn(-5s);
    // Plays a second holder of the same vault that has already refreshed. The held token expired 5
    // s ago but the stored one has 600 s left, so the service must read the vault again before it
    // asks the cloud. Its own refresh token has been replaced by then.
    AccountSession rotated = *service->currentSession();
    rotated.accessToken = QStringLiteral("from-another-holder");
    rotated.refreshToken = QStringLiteral("rotated-elsewhere");
    rotated.accessExpiresAt = now.addSecs(600);
    rotated.photoHidden = true; // this computer's choice (false) wins
    vault.stored = rotated;
    EXPECT_EQ(qn::test::waitFor(service->getAccessToken()), u"from-another-holder");
    EXPECT_EQ(refreshes(), 0);
    EXPECT_FALSE(service->currentSession()->photoHidden);
    // The changed photo choice is written back.
    ASSERT_TRUE(qn::test::waitUntil([&] { return vault.stored && !vault.stored->photoHidden; }));
}

// A refresh answered after the user signed out, or after another account signed in,
// belongs to nobody: it neither brings the old session back nor replaces the new one.
TEST_F(AccountServiceTest, ARefreshThatEndsAfterTheSessionChangedIsDropped) {
    cloud.addUser({QStringLiteral("user-2"), QStringLiteral("Bo"), std::nullopt},
                  QStringLiteral("id-token-bo"));
    struct Case {
        const char *name;
        bool signInAgain;
        std::optional<FakeReply> refreshAnswer; // none: the fake's own rotation
    };
    const std::vector<Case> cases = {
        {"signed out", false, std::nullopt},
        {"another account signed in", true, std::nullopt},
        {"another account signed in, the refresh refused", true,
         FakeReply::error(401, QStringLiteral("unauthorized"),
                          QStringLiteral("invalid_refresh_token"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cloud.http().clearFaults();
        service = makeService();
        signedIn(3600s);
        // The reply is held back for 300, which leaves room for the logout and the second sign-in.
        // Without an answer of its own the fault only delays, and the fake rotates the token as
        // usual.
        cloud.http().injectFault(QStringLiteral("POST"), QStringLiteral("/v1/auth/refresh"),
                                 Fault{Fault::Kind::delay, c.refreshAnswer, 300, 0});
        const int before = refreshes();
        // The argument forces a refresh, since the held token still has 3600 s and would otherwise
        // be returned at once.
        auto refreshing = service->getAccessToken(true);
        // Logging out before the request has arrived would test a refresh that was never sent. The
        // count is relative because the log is not cleared between the cases.
        ASSERT_TRUE(qn::test::waitUntil([&] { return refreshes() == before + 1; }));
        qn::test::waitFor(service->logout());
        if (c.signInAgain) {
            google.answer = ProviderCredential{QStringLiteral("google"),
                                               QStringLiteral("id-token-bo"), std::nullopt};
            ASSERT_EQ(qn::test::waitFor(service->signIn(&google)).outcome, SignInOutcome::ok);
        }
        // The caller learns that it was signed out, not that the session was lost. This holds for
        // the refused refresh too: its 401 concerns the old token and must not end the session of
        // user-2.
        EXPECT_THROW(qn::test::waitFor(std::move(refreshing)), SyncSignedOutException);
        if (c.signInAgain) {
            ASSERT_TRUE(service->currentSession());
            EXPECT_EQ(service->currentSession()->user.id, u"user-2");
            ASSERT_TRUE(vault.stored);
            EXPECT_EQ(vault.stored->user.id, u"user-2");
            qn::test::waitFor(service->logout());
        } else {
            EXPECT_FALSE(service->currentSession());
            EXPECT_FALSE(vault.stored);
        }
    }
}

// A call made for one account whose 401 comes back after another account signed in is
// neither sent again under the new account's token nor allowed to sign that account out.
TEST_F(AccountServiceTest, ALate401OfAnEarlierSessionLeavesTheNewOneAlone) {
    cloud.addUser({QStringLiteral("user-2"), QStringLiteral("Bo"), std::nullopt},
                  QStringLiteral("id-token-bo"));
    // Each message would do its own harm if it were applied to the new session: token_expired
    // would cause a refresh and a second call, revoked would sign user-2 out.
    for (const char *message : {"token_expired", "revoked"}) {
        SCOPED_TRACE(message);
        cloud.http().clearFaults();
        service = makeService();
        signedIn(3600s);
        const int refreshesBefore = refreshes();
        const int callsBefore = cloud.http().count(QStringLiteral("GET"), QStringLiteral("/v1/me"));
        cloud.http().injectFault(QStringLiteral("GET"), QStringLiteral("/v1/me"),
                                 Fault{Fault::Kind::delay,
                                       FakeReply::error(401, QStringLiteral("unauthorized"),
                                                        QString::fromLatin1(message)),
                                       300, 0});
        auto call = me();
        // The call must have left with the token of user-1 before the account changes; only then
        // does its 401 belong to an earlier session.
        ASSERT_TRUE(qn::test::waitUntil([&] {
            return cloud.http().count(QStringLiteral("GET"), QStringLiteral("/v1/me")) ==
                   callsBefore + 1;
        }));
        qn::test::waitFor(service->logout());
        google.answer = ProviderCredential{QStringLiteral("google"), QStringLiteral("id-token-bo"),
                                           std::nullopt};
        ASSERT_EQ(qn::test::waitFor(service->signIn(&google)).outcome, SignInOutcome::ok);
        EXPECT_THROW(qn::test::waitFor(std::move(call)), SyncSignedOutException);
        // Still one call, so the request was not repeated with the token of user-2.
        EXPECT_EQ(cloud.http().count(QStringLiteral("GET"), QStringLiteral("/v1/me")),
                  callsBefore + 1);
        EXPECT_EQ(refreshes(), refreshesBefore);
        ASSERT_TRUE(service->currentSession());
        EXPECT_EQ(service->currentSession()->user.id, u"user-2");
        ASSERT_TRUE(vault.stored);
        EXPECT_EQ(vault.stored->user.id, u"user-2");
        qn::test::waitFor(service->logout());
    }
}

TEST_F(AccountServiceTest, SignedOutCallsFailBeforeSending) {
    // The vault is empty here, so loading leaves the service signed out. The error comes before
    // the lambda in me() can send anything, which the empty request log shows.
    qn::test::waitFor(service->loadStoredSession());
    EXPECT_THROW(qn::test::waitFor(me()), SyncSignedOutException);
    EXPECT_TRUE(cloud.http().requests().empty());
}

TEST_F(AccountServiceTest, SignInOutcomes) {
    struct Case {
        const char *name;
        ProviderSignInResult provider;
        std::optional<Fault> fault;
        SignInOutcome expect;
        std::optional<QString> message;
    };
    const ProviderCredential credential{QStringLiteral("google"), QStringLiteral("id-token-ana"),
                                        QStringLiteral("https://img.example/a.png")};
    // The message comes from the cloud's error body, or is "socket" when the connection fails, and
    // stays unset when the provider step ended the sign-in. The two 503 rows differ only in that
    // message: google_not_configured is reported as notConfigured, another text as failed.
    const std::vector<Case> cases = {
        {"ok", credential, {}, SignInOutcome::ok, {}},
        {"provider canceled", ProviderFailure::canceled, {}, SignInOutcome::canceled, {}},
        {"provider not configured",
         ProviderFailure::notConfigured,
         {},
         SignInOutcome::notConfigured,
         {}},
        {"provider failed", ProviderFailure::failed, {}, SignInOutcome::failed, {}},
        {"cloud not configured", credential,
         Fault::status(503, QStringLiteral("unavailable"), QStringLiteral("google_not_configured")),
         SignInOutcome::notConfigured, QStringLiteral("google_not_configured")},
        {"other 503", credential,
         Fault::status(503, QStringLiteral("unavailable"), QStringLiteral("maintenance")),
         SignInOutcome::failed, QStringLiteral("maintenance")},
        {"offline", credential, Fault::drop(), SignInOutcome::offline, QStringLiteral("socket")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cloud.http().clearFaults();
        cloud.http().clearLog();
        // The first row leaves a stored session behind. Without this reset the later rows would
        // find it and fail the check that nothing was stored.
        vault.stored.reset();
        service = makeService();
        google.answer = c.provider;
        // The fault is set for five requests because the HTTP client sends a closed request again
        // by itself. A single drop would let that second attempt succeed, and the offline row
        // would sign in.
        if (c.fault)
            cloud.http().injectFault(QStringLiteral("POST"), QStringLiteral("/v1/auth/google"),
                                     *c.fault, 5);
        const SignInResult result = qn::test::waitFor(service->signIn(&google));
        EXPECT_EQ(result.outcome, c.expect);
        EXPECT_EQ(result.message, c.message);
        const bool ok = c.expect == SignInOutcome::ok;
        EXPECT_EQ(service->currentSession().has_value(), ok);
        EXPECT_EQ(vault.stored.has_value(), ok);
        if (ok) {
            EXPECT_EQ(result.user->id, u"user-1");
            EXPECT_EQ(vault.stored->photoUrl, u"https://img.example/a.png");
            EXPECT_TRUE(vault.stored->photoResolved);
            EXPECT_EQ(vault.stored->provider, u"google");
            EXPECT_EQ(vault.stored->accessExpiresAt, now.addSecs(3600));
        }
        // Only a credential leads to a request. The check asks for more than zero, not exactly
        // one, since the dropped connection can be tried more than once.
        const bool sent = std::holds_alternative<ProviderCredential>(c.provider);
        EXPECT_EQ(cloud.http().count(QStringLiteral("POST"), QStringLiteral("/v1/auth/google")) > 0,
                  sent);
    }
}

TEST_F(AccountServiceTest, SignInSendsTheDeviceCutTo80) {
    // 79 times "a" plus "bc" makes 81 characters; the cut at 80 drops only the "c", as the
    // expected name below shows.
    device.name = QString(79, u'a') + QStringLiteral("bc");
    google.answer =
        ProviderCredential{QStringLiteral("google"), QStringLiteral("id-token-ana"), {}};
    bool published = false;
    auto subscription = service->userStream().subscribe(
        [&](const std::optional<AccountUser> &u) { published = u.has_value(); });
    ASSERT_EQ(qn::test::waitFor(service->signIn(&google)).outcome, SignInOutcome::ok);
    const Json body = cloud.http().requests().back().json();
    EXPECT_EQ(body["id_token"], "id-token-ana");
    // Comparing the dumped text also fixes the order of the keys, because ordered_json keeps them
    // as inserted.
    EXPECT_EQ(body["device"].dump(), Json({{"id", "0123456789abcdef0123456789abcdef"},
                                           {"app_id", "quillnest"},
                                           {"platform", "linux"},
                                           {"name", std::string(79, 'a') + "b"},
                                           {"app_version", "0.1.0"}})
                                         .dump());
    // The stream may deliver after signIn() has returned, so the test waits for the value.
    EXPECT_TRUE(qn::test::waitUntil([&] { return published; }));
}

TEST_F(AccountServiceTest, LogoutWorksOffline) {
    signedIn(3600s);
    // Dropped five times, so that the client's own second attempt fails as well. The local part of
    // the logout must finish all the same: session gone, vault emptied, and the provider named in
    // the session signed out once.
    cloud.http().injectFault(QStringLiteral("POST"), QStringLiteral("/v1/auth/logout"),
                             Fault::drop(), 5);
    qn::test::waitFor(service->logout());
    EXPECT_FALSE(service->currentSession());
    EXPECT_FALSE(vault.stored);
    EXPECT_EQ(google.signOuts, 1);
}

TEST_F(AccountServiceTest, VaultWritesRunOneAtATimeAndKeepTheirFailures) {
    signedIn(3600s);
    std::vector<int> order;
    auto slow = [&order]() -> QCoro::Task<> {
        return [](auto *order) -> QCoro::Task<> {
            QTimer timer;
            timer.setSingleShot(true);
            // The timer lives in the coroutine frame and so survives the suspension. While it
            // runs, the two later writes are already queued; if they did not wait for it, 2 and 3
            // would come before 1.
            timer.start(50);
            co_await qCoro(&timer, &QTimer::timeout);
            order->push_back(1);
        }(&order);
    };
    auto failing = [&order]() -> QCoro::Task<> {
        return [](auto *order) -> QCoro::Task<> {
            order->push_back(2);
            throw Error("refused");
            // Never reached, but it makes this lambda a coroutine. Without it the exception would
            // leave the call itself and not be stored in the task.
            co_return;
        }(&order);
    };
    auto last = [&order]() -> QCoro::Task<> {
        return [](auto *order) -> QCoro::Task<> {
            order->push_back(3);
            co_return;
        }(&order);
    };
    auto a = service->runVaultWrite(slow);
    auto b = service->runVaultWrite(failing);
    auto c = service->runVaultWrite(last);
    qn::test::waitFor(std::move(a));
    // The failure goes to the caller of that write alone. The queue continues, and the third write
    // still runs.
    EXPECT_THROW(qn::test::waitFor(std::move(b)), Error);
    qn::test::waitFor(std::move(c));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(AccountServiceTest, AccountAndDeviceCalls) {
    signedIn(3600s);
    // The e-mail is removed on both sides: from the fake's user here, and below from the stored
    // session, which is where the new service takes its user from.
    cloud.state().users[QStringLiteral("user-1")].email.reset();
    service = makeService();
    AccountSession noEmail = *vault.stored;
    noEmail.user.email.reset();
    vault.stored = noEmail;
    qn::test::waitFor(service->loadStoredSession());
    // The id holds a slash and a space. Unescaped, the slash would split it into two path segments
    // and the request would name another resource.
    cloud.state().devices[QStringLiteral("user-1")].push_back({{"id", "a/b c"}});
    qn::test::waitFor(service->deleteDevice(QStringLiteral("a/b c")));
    // A server-given id stays one path segment.
    EXPECT_EQ(cloud.http().requests().back().path, u"/v1/me/devices/a%2Fb%20c");
    EXPECT_TRUE(cloud.state().devices[QStringLiteral("user-1")].empty());
    // Without an e-mail the user id confirms the deletion.
    EXPECT_EQ(qn::test::waitFor(service->deleteAccount(QStringLiteral("user-1"))), u"job-user-1");
    EXPECT_EQ(cloud.http().requests().back().json()["confirm"], "user-1");
    EXPECT_FALSE(service->currentSession());
}

TEST(AccountSessionJson, RoundTripAndReadingRules) {
    AccountSession s;
    s.accessToken = QStringLiteral("a");
    s.accessExpiresAt = QDateTime::fromMSecsSinceEpoch(1'767'000'000'123, Qt::UTC);
    s.refreshToken = QStringLiteral("r");
    s.user = {QStringLiteral("u"), std::nullopt, QStringLiteral("e@x")};
    s.provider = QStringLiteral("google");
    s.photoUrl = QStringLiteral("https://p");
    s.photoResolved = true;
    const Json json = sessionToJson(s);
    // The text is compared literally because it is the stored form: key order, the expiry as a
    // number of milliseconds, and a missing name written as null with its key kept.
    EXPECT_EQ(json.dump(),
              R"({"access_token":"a","access_expires_at":1767000000123,"refresh_token":"r",)"
              R"("user":{"id":"u","display_name":null,"email":"e@x"},"provider":"google",)"
              R"("photo_url":"https://p","photo_resolved":true,"photo_hidden":false})");
    EXPECT_EQ(sessionFromJson(json), s);

    Json odd = json;
    odd["photo_url"] = "";
    // The photo flags are read leniently: a value that is not a JSON boolean counts as false, so
    // neither the text "true" nor the number 1 sets a flag, and the session remains readable.
    odd["photo_hidden"] = "true";
    odd["photo_resolved"] = 1;
    const AccountSession read = sessionFromJson(odd);
    EXPECT_FALSE(read.photoUrl);
    EXPECT_FALSE(read.photoHidden);
    EXPECT_FALSE(read.photoResolved);

    for (const char *key :
         {"access_token", "access_expires_at", "refresh_token", "provider", "user"}) {
        Json broken = json;
        // The expiry gets a string of digits, because 5 would be a valid number there. The other
        // keys expect text or an object, so 5 is wrong for them.
        broken[key] = key == std::string("access_expires_at") ? Json("1767000000123") : Json(5);
        EXPECT_THROW(sessionFromJson(broken), CloudFormatError) << key;
    }
    Json badName = json;
    // The name may be null, as in the round trip above, but a value of another type is refused.
    badName["user"]["display_name"] = 3;
    EXPECT_THROW(sessionFromJson(badName), CloudFormatError);
    Json fraction = json;
    // A fractional time is an error and is not cut down to 1.
    fraction["access_expires_at"] = 1.5;
    EXPECT_THROW(sessionFromJson(fraction), CloudFormatError);
}

TEST(AccountSessionJson, DeviceIds) {
    // A device id is exactly 32 lowercase hex digits: the upper-case form and the one with 31
    // digits are both refused.
    EXPECT_TRUE(isDeviceId(QStringLiteral("0123456789abcdef0123456789abcdef")));
    EXPECT_FALSE(isDeviceId(QStringLiteral("0123456789ABCDEF0123456789ABCDEF")));
    EXPECT_FALSE(isDeviceId(QStringLiteral("0123456789abcdef0123456789abcde")));
    const QString a = randomHexId();
    EXPECT_TRUE(isDeviceId(a));
    EXPECT_NE(a, randomHexId());
}

TEST_F(AccountServiceTest, PhotoHiddenIsPublishedAndStored) {
    signedIn(3600s);
    std::vector<bool> hidden;
    auto subscription =
        service->snapshotStream().subscribe([&](const std::optional<AccountSessionSnapshot> &s) {
            hidden.push_back(s && s->photoHidden);
        });
    qn::test::waitFor(service->setPhotoHidden(true));
    // The second call changes nothing, so it must neither write nor publish. The count of 1 below
    // relies on signedIn() having cleared the operations.
    qn::test::waitFor(service->setPhotoHidden(true)); // unchanged: nothing more
    EXPECT_TRUE(vault.stored->photoHidden);
    EXPECT_EQ(vault.operations.size(), 1u);
    ASSERT_TRUE(qn::test::waitUntil([&] { return !hidden.empty(); }));
    EXPECT_EQ(hidden, std::vector<bool>{true});
}

TEST_F(AccountServiceTest, LoadingPublishesTheStoredUserOnce) {
    std::vector<std::optional<AccountUser>> users;
    // Subscribed before signedIn(), because that helper already loads the session once. The
    // explicit load after it finds the same user and must not publish it again.
    auto subscription = service->userStream().subscribe([&](const auto &u) { users.push_back(u); });
    signedIn(3600s);
    qn::test::waitFor(service->loadStoredSession());
    ASSERT_TRUE(qn::test::waitUntil([&] { return !users.empty(); }));
    // Lets a second, late delivery arrive before the count is checked; otherwise a duplicate could
    // slip past.
    QCoreApplication::processEvents();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users.front()->id, u"user-1");
}

// A refresh whose answer never came (the service may have rotated the token, or never
// heard the request) is sent again with the same token, and the call goes on with the
// pair it gives. Only the service's refusal of the token ends the session.
TEST_F(AccountServiceTest, ARefreshThatGetsNoAnswerIsSentAgain) {
    struct Case {
        const char *name;
        Fault fault;
        int times;            // the HTTP client itself sends a closed request once more
        bool revokeMeanwhile; // the device is signed out before the token comes again
        bool expectSession;
    };
    // The count is 2 where the connection ends without a reply, so that the client's own repeat
    // fails too and the service has to send the refresh again. A truncated answer needs only one
    // fault.
    const std::vector<Case> cases = {
        {"answer lost after the rotation", Fault::lostReply(), 2, false, true},
        {"answer cut in half", Fault::truncate(), 1, false, true},
        {"connection closed unheard", Fault::drop(), 2, false, true},
        {"answer lost, then the token is refused", Fault::lostReply(), 2, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service = makeService();
        // 30 s is below the 60 s limit, so me() has to refresh before it can send its own request.
        signedIn(30s);
        const QString oldRefresh = service->currentSession()->refreshToken;
        cloud.http().clearLog();
        cloud.http().injectFault(QStringLiteral("POST"), QStringLiteral("/v1/auth/refresh"),
                                 c.fault, c.times);
        bool revoked = false;
        if (c.revokeMeanwhile) {
            // The first request rotates the token; before it comes again the service
            // takes every token of the user back.
            cloud.http().setAfterRoute([this, &revoked](const qn::test::FakeRequest &request) {
                if (revoked || request.path != QStringLiteral("/v1/auth/refresh"))
                    return;
                // Set first, so the tokens are taken back only once, after the first refresh. Both
                // tables are cleared: the old token must be unknown as a current one and also as
                // one that was already rotated.
                revoked = true;
                cloud.state().refreshTokens.clear();
                cloud.state().rotatedRefreshes.clear();
            });
        }
        std::string outcome = "ok";
        try {
            const Json user = qn::test::waitFor(me(), 30000);
            EXPECT_EQ(user["id"], "user-1");
        } catch (const Error &e) {
            outcome = e.typeName();
        }
        // The hook refers to `revoked`, which ends with this pass of the loop, so it has to be
        // removed before then.
        cloud.http().setAfterRoute({});
        EXPECT_EQ(revoked, c.revokeMeanwhile);
        // Each fault uses up one request and one more must get through: at least 3 for the rows
        // with two faults, at least 2 for the truncated answer.
        EXPECT_GE(refreshes(), c.times + 1);
        if (c.expectSession) {
            EXPECT_EQ(outcome, "ok");
            ASSERT_TRUE(service->currentSession());
            EXPECT_NE(service->currentSession()->refreshToken, oldRefresh);
            ASSERT_TRUE(vault.stored);
            EXPECT_EQ(vault.stored->refreshToken, service->currentSession()->refreshToken);
            // The new pair works on its own: the next refresh takes its token.
            now = now.addSecs(7200);
            // 7200 s is beyond the token's lifetime of 3600 s, so this call must refresh with the
            // new refresh token. It would fail if the service had kept a token the cloud no longer
            // accepts.
            EXPECT_EQ(qn::test::waitFor(me())["id"], "user-1");
            EXPECT_TRUE(service->currentSession());
            // Puts the clock back, so that each case starts at the same time.
            now = now.addSecs(-7200);
        } else {
            // Here the repeated refresh gets a real answer, a refusal, and that ends the session;
            // the lost replies before it did not.
            EXPECT_EQ(outcome, "SyncSessionLostException");
            EXPECT_FALSE(service->currentSession());
            EXPECT_FALSE(vault.stored);
        }
    }
}
