/*
 * Drives CloudApiClient against a fake HTTP server and checks how each reply, fault or timeout
 * surfaces: as a JSON map, a SyncApiException or a SyncNetworkException. Most tests first set a
 * fault or a route on the server, then call send(), which waits for the call and folds those three
 * endings into one Outcome. The fixture builds a new server and client for each test, so faults
 * and recorded requests do not carry over. Tests that need more than Outcome holds catch the
 * exception themselves. The last one works below the client and awaits a ReplyWait directly.
 */
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "app/account/cloud_api_client.h"
#include "app/account/reply_wait.h"
#include "core/json_depth.h"
#include "tests/support/fake_cloud/fake_cloud.h"
#include "tests/support/wait.h"

using namespace qn;
using namespace std::chrono_literals;
using qn::test::FakeReply;
using qn::test::Fault;

namespace {

// After send() returns, exactly one of body, apiStatus and networkKind is set, and that one tells
// how the call ended. The two plain strings mean something only when apiStatus is set. An empty
// map still counts as a body, so a 204 is told apart from a failure.
struct Outcome {
    std::optional<nlohmann::ordered_json> body;
    std::optional<int> apiStatus;
    QString apiError;
    QString apiMessage;
    std::optional<QString> networkKind;
    std::optional<std::chrono::seconds> retryAfter;
};

// Catches only the client's two exception types. Anything else leaves through send() and fails the
// test instead of passing for an ordinary outcome.
Outcome send(CloudApiClient &client, CloudRequest request) {
    Outcome out;
    try {
        out.body = qn::test::waitFor(client.cloudRequest(std::move(request)), 20000);
    } catch (const SyncApiException &e) {
        out.apiStatus = e.status;
        out.apiError = e.error;
        out.apiMessage = e.message;
        out.retryAfter = e.retryAfter;
    } catch (const SyncNetworkException &e) {
        out.networkKind = e.kind;
    }
    return out;
}

class CloudRequestTest : public ::testing::Test {
protected:
    // Must stay above client: members are initialised in declaration order and the client's
    // initializer calls server.baseUrl(). Destruction runs the other way, so the client goes
    // before the server it talks to.
    qn::test::FakeHttpServer server;
    // The client drops one trailing slash from its base URL, so with the slash added here a path
    // such as "/v1/x" still reaches the server with a single slash. The 2 s limit holds unless a
    // request sets its own with withTimeout().
    CloudApiClient client{
        {.baseUrl = server.baseUrl() + u'/', .httpClient = nullptr, .timeout = 2s}};
};

} // namespace

// Every status class meets every kind of body: the reply is a map, an API error or
// a network failure exactly as the rules say.
TEST_F(CloudRequestTest, StatusByBodyTable) {
    // A row names one ending, and the loop looks at expectBody first, then expectNetwork, then the
    // API error. An expectBody of {} means no body is expected, which is not the same as the empty
    // object that the 204 row expects.
    struct Case {
        int status;
        QByteArray body;
        std::optional<nlohmann::ordered_json> expectBody;
        std::optional<int> expectStatus;
        const char *expectError;
        const char *expectMessage;
        const char *expectNetwork;
    };
    // A braced list of pairs that start with a string becomes an object in this library, so this
    // is {"a":1} and not an array.
    const auto object = nlohmann::ordered_json{{"a", 1}};
    // With a 2xx status, valid JSON that is no map ("null", "42", "[1,2]") fails just like HTML
    // does. With an error status the same bodies keep their status and get the stand-by texts
    // "internal" and "bad_response"; so does a map whose "error" is the number 5. The bytes ff fe,
    // and c3 followed by 28, are not valid UTF-8, so those bodies are unreadable although their
    // brackets match.
    const std::vector<Case> cases = {
        {200, R"({"a":1})", object, {}, "", "", nullptr},
        {201, R"({"a":1})", object, {}, "", "", nullptr},
        {204, "", nlohmann::ordered_json::object(), {}, "", "", nullptr},
        {200, "", nlohmann::ordered_json::object(), {}, "", "", nullptr},
        {200, "null", {}, {}, "", "", "bad_response"},
        {200, "42", {}, {}, "", "", "bad_response"},
        {200, "[1,2]", {}, {}, "", "", "bad_response"},
        {200, "<html>oops</html>", {}, {}, "", "", "bad_response"},
        {200, "{\"a\":\"\xff\xfe\"}", {}, {}, "", "", "bad_response"},
        {401,
         R"({"error":"unauthorized","message":"token_expired"})",
         {},
         401,
         "unauthorized",
         "token_expired",
         nullptr},
        {404, "[1]", {}, 404, "internal", "bad_response", nullptr},
        {404, "null", {}, 404, "internal", "bad_response", nullptr},
        {500, "<html>boom</html>", {}, 500, "internal", "bad_response", nullptr},
        {500, "", {}, 500, "", "", nullptr},
        {400,
         R"({"error":5,"message":null,"hint":"x"})",
         {},
         400,
         "internal",
         "bad_response",
         nullptr},
        {503,
         "{\"error\":\"x\",\"message\":\"\xc3\x28\"}",
         {},
         503,
         "internal",
         "bad_response",
         nullptr},
    };
    for (const Case &c : cases) {
        // fromLatin1 turns each byte into one character, so the rows with invalid UTF-8 can be
        // printed as well.
        SCOPED_TRACE(
            QStringLiteral("%1 %2").arg(c.status).arg(QString::fromLatin1(c.body)).toStdString());
        server.injectFault(QStringLiteral("GET"), QStringLiteral("/v1/x"),
                           Fault::malformed(c.status, c.body));
        const Outcome out =
            send(client, CloudRequest(QStringLiteral("GET"), QStringLiteral("/v1/x")));
        if (c.expectBody) {
            // ASSERT, not EXPECT, because the next line dereferences the optional. A failure here
            // leaves the whole test, so later rows do not run.
            ASSERT_TRUE(out.body.has_value());
            EXPECT_EQ(*out.body, *c.expectBody);
        } else if (c.expectNetwork) {
            ASSERT_TRUE(out.networkKind.has_value());
            EXPECT_EQ(*out.networkKind, QLatin1String(c.expectNetwork));
        } else {
            ASSERT_TRUE(out.apiStatus.has_value());
            EXPECT_EQ(*out.apiStatus, *c.expectStatus);
            // Looks at the first character, so an API error row needs a non-null expectError. Only
            // the row with status 500 and an empty body has "" here and takes the else branch.
            if (*c.expectError) {
                EXPECT_EQ(out.apiError, QLatin1String(c.expectError));
                EXPECT_EQ(out.apiMessage, QLatin1String(c.expectMessage));
            } else {
                // An empty error body is the unreadable map.
                EXPECT_EQ(out.apiError, u"internal");
                EXPECT_EQ(out.apiMessage, u"bad_response");
            }
        }
    }
}

// Of the other members only those a caller reads are kept, and only as numbers.
TEST_F(CloudRequestTest, ErrorDetailsKeepOnlyTheMembersCallersRead) {
    // Only "index" survives into the details: "zeta" and "hint" are not among the kept members,
    // and "server_time" holds a string. As "error" is a number and "message" is null, both texts
    // fall back too.
    server.injectFault(
        QStringLiteral("GET"), QStringLiteral("/v1/x"),
        Fault::malformed(
            400, R"({"zeta":1,"error":5,"message":null,"hint":"x","index":3,"server_time":"x"})"));
    try {
        qn::test::waitFor(
            client.cloudRequest(CloudRequest(QStringLiteral("GET"), QStringLiteral("/v1/x"))));
        // Reached when the call returns a body; without it the test would pass with nothing
        // checked.
        FAIL() << "no failure";
    } catch (const SyncApiException &e) {
        EXPECT_EQ(e.details.dump(), R"({"index":3})");
        EXPECT_EQ(e.text(), u"SyncApiException(400 internal: bad_response)");
    }
}

// A reply with 100,000 members is read whole and right, as a success or as an error
// whose unknown members are not copied; one larger than the client reads is a bad
// response, counted on the bytes that arrive.
TEST_F(CloudRequestTest, WideAndOversizedReplies) {
    // Left without its closing brace so that the loop can append members. These three plus the
    // 100,000 added ones give the 100,003 expected below.
    QByteArray wide = R"({"error":"quota","message":"full","index":7)";
    for (int i = 0; i < 100'000; ++i)
        wide += ",\"m" + QByteArray::number(i) + "\":" + QByteArray::number(i);
    wide += '}';
    for (const int status : {200, 400}) {
        SCOPED_TRACE(status);
        server.injectFault(QStringLiteral("GET"), QStringLiteral("/v1/x"),
                           Fault::malformed(status, wide));
        try {
            // Not sent through send(), because Outcome has no details and the wait here is longer,
            // 60000 instead of 20000.
            const auto body = qn::test::waitFor(
                client.cloudRequest(CloudRequest(QStringLiteral("GET"), QStringLiteral("/v1/x"))),
                60000);
            // Together with the check for 400 in the handler, this ties each status to its own
            // path. Otherwise a 400 that came back as a body would go unnoticed.
            EXPECT_EQ(status, 200);
            EXPECT_EQ(body.size(), 100'003u);
            EXPECT_EQ(body.at("m0"), 0);
            EXPECT_EQ(body.at("m99999"), 99'999);
            EXPECT_EQ(body.at("message"), "full");
        } catch (const SyncApiException &e) {
            EXPECT_EQ(status, 400);
            EXPECT_EQ(e.error, u"quota");
            EXPECT_EQ(e.message, u"full");
            EXPECT_EQ(e.details.dump(), R"({"index":7})");
        }
    }
    // A string member alone above the limit.
    QByteArray huge = R"({"message":")";
    // The opening text adds 12 bytes and the closing one 2, so the body is 14 bytes above
    // kMaxReplyBytes.
    huge += QByteArray(kMaxReplyBytes, 'a');
    huge += R"("})";
    // Size outranks status: an oversized 500 is a network failure, while an unreadable 500 of
    // normal size is an API error in the table above.
    for (const int status : {200, 500}) {
        SCOPED_TRACE(status);
        server.injectFault(QStringLiteral("GET"), QStringLiteral("/v1/x"),
                           Fault::malformed(status, huge));
        // The limit is raised from the fixture's 2 s so that the size, not the clock, ends the
        // call.
        const Outcome out = send(
            client, CloudRequest(QStringLiteral("GET"), QStringLiteral("/v1/x")).withTimeout(60s));
        EXPECT_EQ(out.networkKind, QStringLiteral("bad_response"));
        EXPECT_FALSE(out.body);
    }
    // Within the limit it still arrives.
    EXPECT_EQ(decodeReplyBody(R"({"a":1})")->at("a"), 1);
}

// A body nested deeper than the bound is no JSON: an error reply still fails as an API
// error, a success as a bad response, and nothing walks it. One at the bound is read.
TEST_F(CloudRequestTest, DeeplyNestedBodiesAreNoJson) {
    // The body is one level deeper than its "hint".
    auto nested = [](int hintDepth) {
        // The outer object counts as a level: a hintDepth of kMaxJsonDepth - 1 gives a body
        // exactly at the bound, and kMaxJsonDepth gives one level too many.
        return R"({"error":"quota","message":"full","hint":)" + QByteArray(hintDepth, '[') +
               QByteArray(hintDepth, ']') + '}';
    };
    struct Case {
        int status;
        int hintDepth;
        const char *expectError;   // an API error with this error text
        const char *expectNetwork; // or a network failure of this kind; neither: the body
    };
    // The last rows sit on either side of the bound for both kinds of status. For errors the text
    // shows whether the body was read: "quota" can only come from the body, "internal" is the
    // fallback.
    const std::vector<Case> cases = {
        {400, 200'000, "internal", nullptr},           {503, 200'000, "internal", nullptr},
        {200, 200'000, nullptr, "bad_response"},       {400, kMaxJsonDepth, "internal", nullptr},
        {200, kMaxJsonDepth, nullptr, "bad_response"}, {400, kMaxJsonDepth - 1, "quota", nullptr},
        {200, kMaxJsonDepth - 1, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at depth %2").arg(c.status).arg(c.hintDepth).toStdString());
        server.injectFault(QStringLiteral("GET"), QStringLiteral("/v1/x"),
                           Fault::malformed(c.status, nested(c.hintDepth)));
        const Outcome out =
            send(client, CloudRequest(QStringLiteral("GET"), QStringLiteral("/v1/x")));
        if (c.expectNetwork) {
            // An empty optional compares unequal to any value, so this fails cleanly when no
            // network failure came and needs no check beforehand.
            EXPECT_EQ(out.networkKind, QLatin1String(c.expectNetwork));
        } else if (c.expectError) {
            ASSERT_EQ(out.apiStatus, c.status);
            EXPECT_EQ(out.apiError, QLatin1String(c.expectError));
        } else {
            ASSERT_TRUE(out.body);
            EXPECT_EQ(out.body->at("message"), "full");
        }
    }
}

// Called with a value built elsewhere, the error copies neither a deep member nor any
// other it does not read.
TEST(ApiErrorFromReply, LeavesOutMembersNestedBeyondTheBound) {
    nlohmann::ordered_json body = {{"error", "quota"}, {"hint", "x"}};
    // Moved in, never copied: the parser and the destructor do not recurse.
    body["deep"] =
        nlohmann::ordered_json::parse(std::string(200'000, '[') + std::string(200'000, ']'));
    // Added after the deep member, so finding it in the details shows that the deep one does not
    // stop the later ones from being read.
    body["index"] = 2;
    const SyncApiException e = apiErrorFromReply(400, body, {});
    EXPECT_EQ(e.error, u"quota");
    EXPECT_EQ(e.details.dump(), R"({"index":2})");
}

// Only a plain run of digits counts, so "120" gives 120 s. The date form, a fraction and a
// negative number leave retryAfter empty, yet the call still ends as the 429 it was.
TEST_F(CloudRequestTest, RetryAfterOnlyFromWholeSeconds) {
    const std::vector<std::pair<QByteArray, std::optional<std::chrono::seconds>>> cases = {
        {"120", 120s},
        {"7", 7s},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
        {"1.5", std::nullopt},
        {"-3", std::nullopt}};
    for (const auto &[header, expected] : cases) {
        FakeReply reply =
            FakeReply::error(429, QStringLiteral("rate_limited"), QStringLiteral("slow_down"));
        reply.headers.append({"Retry-After", header});
        server.injectFault(QStringLiteral("GET"), QStringLiteral("/v1/x"), Fault::answer(reply));
        const Outcome out =
            send(client, CloudRequest(QStringLiteral("GET"), QStringLiteral("/v1/x")));
        ASSERT_EQ(out.apiStatus, 429);
        EXPECT_EQ(out.retryAfter, expected) << header.toStdString();
    }
}

TEST_F(CloudRequestTest, SendsTheHeadersQueryAndBody) {
    // The 204 only lets the call finish. The outcome is ignored, since the checks look at the
    // request the server recorded.
    server.route(QStringLiteral("POST"), QStringLiteral("/v1/echo"),
                 [](const qn::test::FakeRequest &) { return FakeReply::empty(204); });
    send(client, CloudRequest(QStringLiteral("POST"), QStringLiteral("/v1/echo"))
                     .withToken(QStringLiteral("tok"))
                     .withQuery({{QStringLiteral("since"), QStringLiteral("a b&c")}})
                     .withHeader("X-Extra", "1")
                     .withBody(nlohmann::ordered_json{{"k", "v"}}));
    // Must stop the test on failure, because front() on an empty list is undefined.
    ASSERT_EQ(server.requests().size(), 1u);
    const auto &r = server.requests().front();
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header("Authorization"), "Bearer tok");
    EXPECT_EQ(r.header("X-Extra"), "1");
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.body, R"({"k":"v"})");
    // The space and the "&" make this a test of escaping: a bare "&" would end the item, and the
    // value would read back as "a b".
    EXPECT_EQ(r.query.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded), u"a b&c");
}

TEST_F(CloudRequestTest, NoBodyNoContentTypeAndNoToken) {
    // The test registers no route for this path, and the result is dropped: it is the recorded
    // request that counts.
    send(client, CloudRequest(QStringLiteral("GET"), QStringLiteral("/v1/me")));
    const auto &r = server.requests().front();
    EXPECT_FALSE(r.header("Authorization"));
    EXPECT_FALSE(r.header("Content-Type"));
}

TEST_F(CloudRequestTest, ResolveUrlRules) {
    CloudApiClient twoSlashes(
        {.baseUrl = QStringLiteral("https://c.example//"), .httpClient = nullptr, .timeout = 1s});
    // Only one slash is removed, not the whole run: "//" at the end becomes "/".
    EXPECT_EQ(twoSlashes.baseUrl(), u"https://c.example/");
    CloudApiClient plain(
        {.baseUrl = QStringLiteral("https://c.example/"), .httpClient = nullptr, .timeout = 1s});
    EXPECT_EQ(plain.resolveUrl(QStringLiteral("/v1/sync")).toString(),
              u"https://c.example/v1/sync");
    EXPECT_EQ(plain.resolveUrl(QStringLiteral("/v1/sync"), {}).toString(),
              u"https://c.example/v1/sync");
    // A query item passed in replaces the one of the same name in the path instead of being added
    // beside it: cursor=0 becomes cursor=5, while keep=1 stays.
    const QUrl merged = plain.resolveUrl(QStringLiteral("/v1/p?keep=1&cursor=0"),
                                         {{QStringLiteral("cursor"), QStringLiteral("5")}});
    EXPECT_EQ(merged.toString(QUrl::FullyEncoded), u"https://c.example/v1/p?keep=1&cursor=5");
}

TEST_F(CloudRequestTest, HeadThatNeverComesTimesOut) {
    server.injectFault(QStringLiteral("GET"), QStringLiteral("/v1/x"), Fault::stallHead());
    CloudRequest request(QStringLiteral("GET"), QStringLiteral("/v1/x"));
    // The 300 ms replace the fixture's 2 s for this request only and keep the test short.
    const Outcome out = send(client, request.withTimeout(300ms));
    EXPECT_EQ(out.networkKind, u"timeout");
}

TEST_F(CloudRequestTest, SlowBodyTimesOutAfterTheHeadArrived) {
    server.route(QStringLiteral("GET"), QStringLiteral("/v1/slow"),
                 [](const qn::test::FakeRequest &) {
                     return FakeReply::json(200, {{"padding", std::string(200, 'x')}});
                 });
    // The head arrives after about 300 ms, inside the 400 ms limit, and the body then gets 400 ms
    // of its own, so the failure falls near 700 ms. One limit over the whole exchange would end it
    // near 400 ms, which the 650 below rules out.
    server.injectFault(QStringLiteral("GET"), QStringLiteral("/v1/slow"), Fault::slowBody(10, 300));
    QElapsedTimer clock;
    clock.start();
    CloudRequest request(QStringLiteral("GET"), QStringLiteral("/v1/slow"));
    const Outcome out = send(client, request.withTimeout(400ms));
    EXPECT_EQ(out.networkKind, u"timeout");
    // The head came late but in time, so the body had its own full limit.
    EXPECT_GE(clock.elapsed(), 650);
}

TEST_F(CloudRequestTest, SlowBodyWithinTheLimitsArrives) {
    // Unlike the padded reply in the test above, this body is short enough to arrive in slow
    // pieces before the 2 s limit.
    server.route(
        QStringLiteral("GET"), QStringLiteral("/v1/slow"),
        [](const qn::test::FakeRequest &) { return FakeReply::json(200, {{"ok", true}}); });
    server.injectFault(QStringLiteral("GET"), QStringLiteral("/v1/slow"), Fault::slowBody(5));
    const Outcome out =
        send(client, CloudRequest(QStringLiteral("GET"), QStringLiteral("/v1/slow")));
    ASSERT_TRUE(out.body);
    EXPECT_EQ((*out.body)["ok"], true);
}

TEST_F(CloudRequestTest, DroppedAndTruncatedRepliesAreSocketFailures) {
    server.injectFault(QStringLiteral("GET"), QStringLiteral("/v1/x"), Fault::drop(), 5);
    EXPECT_EQ(
        send(client, CloudRequest(QStringLiteral("GET"), QStringLiteral("/v1/x"))).networkKind,
        u"socket");
    // Truncation needs a real reply to cut short, hence a route with a body of some length.
    server.route(QStringLiteral("GET"), QStringLiteral("/v1/x"), [](const qn::test::FakeRequest &) {
        return FakeReply::json(200, {{"long", std::string(100, 'y')}});
    });
    // A drop left over from the first half would also give "socket", and the truncated case could
    // then pass without being tried.
    server.clearFaults();
    server.injectFault(QStringLiteral("GET"), QStringLiteral("/v1/x"), Fault::truncate(), 5);
    EXPECT_EQ(
        send(client, CloudRequest(QStringLiteral("GET"), QStringLiteral("/v1/x"))).networkKind,
        u"socket");
}

TEST_F(CloudRequestTest, RefusedConnectionIsASocketFailure) {
    quint16 port = 0;
    {
        // The server lives just long enough to obtain a port. When the block ends nothing listens
        // there any more, so a connection to it is refused.
        qn::test::FakeHttpServer gone;
        port = gone.port();
    }
    CloudApiClient closed({.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port),
                           .httpClient = nullptr,
                           .timeout = 2s});
    EXPECT_EQ(
        send(closed, CloudRequest(QStringLiteral("GET"), QStringLiteral("/v1/me"))).networkKind,
        u"socket");
}

TEST_F(CloudRequestTest, UnconfiguredCloudSendsNothing) {
    CloudApiClient none({.baseUrl = QString(), .httpClient = nullptr, .timeout = 1s});
    // No server is involved, so the 503 is made by the client itself. Callers see an API error
    // here, not a network failure.
    const Outcome out = send(none, CloudRequest(QStringLiteral("GET"), QStringLiteral("/v1/me")));
    EXPECT_EQ(out.apiStatus, 503);
    EXPECT_TRUE(out.apiMessage.endsWith(u"_not_configured"));
}

TEST(ReadOnlyCloudApiClient, RefusesWritesBeforeSending) {
    qn::test::FakeHttpServer server;
    ReadOnlyCloudApiClient client(
        {.baseUrl = server.baseUrl(), .httpClient = nullptr, .timeout = 2s});
    // The lower-case "delete" shows that the method is matched whatever its case; the list of
    // refused requests holds it as "DELETE". send() takes a CloudApiClient &, so the refusal also
    // has to work through the base type.
    EXPECT_EQ(
        send(client, CloudRequest(QStringLiteral("delete"), QStringLiteral("/v1/me"))).networkKind,
        u"read_only");
    // Not every write is refused: this POST goes through, and with the GET it makes up the two
    // requests the server counts.
    send(client, CloudRequest(QStringLiteral("POST"), QStringLiteral("/v1/auth/refresh")));
    send(client, CloudRequest(QStringLiteral("GET"), QStringLiteral("/v1/me")));
    EXPECT_EQ(client.refusedRequests(), QStringList{QStringLiteral("DELETE /v1/me")});
    EXPECT_EQ(server.requests().size(), 2u);
}

// A reply that goes with its network manager while a call waits on it ends the wait
// with a network failure; nothing reads the reply after it went.
TEST(ReplyWaitTest, AReplyThatGoesWithItsManagerEndsTheWait) {
    QTcpServer silent; // takes the connection and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // A bare pointer, because the test itself deletes the manager in the middle of the wait.
    auto *http = new QNetworkAccessManager;
    // The manager is the parent of its replies, so deleting it deletes the reply, and the QPointer
    // then turns null instead of dangling.
    QPointer<QNetworkReply> reply = http->get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()))));
    bool ended = false, gone = false;
    // Everything comes in as parameters, which are copied into the coroutine's frame. The lambda
    // object is a temporary that is gone after this statement, so captures would dangle once the
    // coroutine resumes. The two flags must outlive the coroutine.
    auto waiting = [](QPointer<QNetworkReply> r, bool *ended, bool *gone) -> QCoro::Task<> {
        // Five minutes, so that the time limit cannot be what ends the wait.
        co_await ReplyWait(r, ReplyWait::Until::finished, std::chrono::minutes(5));
        *ended = true;
        *gone = r.isNull();
    }(reply, &ended, &gone);
    // Makes sure the request is under way before the manager goes; the check after it shows that
    // the wait had not ended by itself.
    ASSERT_TRUE(qn::test::waitUntil([&] { return silent.hasPendingConnections(); }));
    EXPECT_FALSE(ended);
    delete http;
    EXPECT_TRUE(qn::test::waitUntil([&] { return ended; }));
    EXPECT_TRUE(gone);
}
