/*
 * Runs the desktop Google sign-in from start to finish against a fake identity provider that also
 * plays the browser. The sign-in opens an authorisation address, listens on a loopback port for
 * the callback, exchanges the code and answers the browser with a page, while the fake records the
 * addresses visited and the pages received. A script on the fake varies what the browser does, and
 * faults on its server vary the exchange. The last tests check the helpers for the page, the
 * random texts and the picture claim directly.
 */
#include <QDir>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/account/desktop_google_sign_in.h"
#include "tests/support/fake_cloud/fake_identity_provider.h"
#include "tests/support/wait.h"

using namespace qn;
using namespace std::chrono_literals;
using qn::test::FakeIdentityProvider;

namespace {

LoopbackPageTexts texts() {
    return {QStringLiteral("en"), QStringLiteral("Quillnest"),
            QStringLiteral("Done. You can go back to Quillnest."),
            QStringLiteral("Sign-in canceled. You can go back to Quillnest.")};
}

class LoopbackSignInTest : public ::testing::Test {
protected:
    DesktopGoogleSignIn::Config config(std::chrono::milliseconds limit = 10s) {
        // The function reaches the fixture's idp through this, so a DesktopGoogleSignIn made from
        // the config must not outlive the fixture.
        return {.openInBrowser = [this](const QUrl &url) { return idp.openInBrowser(url); },
                .pageTexts = texts,
                .clientId = idp.clientId,
                .clientSecret = idp.clientSecret,
                .authorizationEndpoint = idp.authorizationEndpoint(),
                .tokenEndpoint = idp.tokenEndpoint(),
                .timeLimit = limit};
    }
    // The pages the browser got, once the flow is over and the last reply is in.
    ProviderSignInResult run(DesktopGoogleSignIn &signIn, size_t pages) {
        // The 15 s here exceed the default limit of 10 s, so a flow that times out still returns
        // its own result. That result may be ready before the browser has read its reply, hence
        // the second wait for the pages.
        const auto result = qn::test::waitFor(signIn.signIn(), 15000);
        EXPECT_TRUE(qn::test::waitUntil([&] { return idp.pages.size() >= pages; }));
        return result;
    }
    // Returns the nth callback page counted from 0, or null if there are fewer. nth goes down only
    // on a callback, since && stops at other paths: with nth 1 the first match lowers it to 0 and
    // the second is returned. The pointer refers into idp.pages and is void once that is cleared.
    const FakeIdentityProvider::Page *callbackPage(int nth = 0) {
        for (const auto &page : idp.pages) {
            if (page.path == u"/callback" && nth-- == 0)
                return &page;
        }
        return nullptr;
    }

    FakeIdentityProvider idp;
};

// Linux lists a process's open descriptors under /proc/self/fd, so connections held by the
// listener show up without asking it. Use the difference of two counts; a single count says
// little.
int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size());
}

} // namespace

TEST_F(LoopbackSignInTest, CodeExchangeGivesTheCredentialAndOnlyThenTheDonePage) {
    idp.picture = QStringLiteral("https://img.example/me.png");
    DesktopGoogleSignIn signIn(config());
    const auto result = run(signIn, 1);
    ASSERT_TRUE(std::holds_alternative<ProviderCredential>(result));
    const auto credential = std::get<ProviderCredential>(result);
    EXPECT_EQ(credential.provider, u"google");
    EXPECT_EQ(credential.idToken, idp.makeIdToken());
    EXPECT_EQ(credential.picture, u"https://img.example/me.png");
    EXPECT_EQ(idp.exchanges(), 1);
    const auto *page = callbackPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_TRUE(page->body.contains("Done. You can go back to Quillnest."));

    // The authorisation address carries the flow's parameters.
    ASSERT_EQ(idp.visited.size(), 1u);
    const QUrlQuery q(idp.visited.front());
    EXPECT_EQ(q.queryItemValue(QStringLiteral("response_type")), u"code");
    EXPECT_EQ(q.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
              u"openid email profile");
    EXPECT_EQ(q.queryItemValue(QStringLiteral("prompt")), u"select_account");
    // 32 bytes are 256 bits, which at 6 bits per character take 43 characters of base64url without
    // padding. The code challenge has the same length because a SHA-256 digest is 32 bytes too.
    EXPECT_EQ(q.queryItemValue(QStringLiteral("state")).size(), 43);
    EXPECT_EQ(q.queryItemValue(QStringLiteral("code_challenge")).size(), 43);
    // The port differs from run to run, so the pattern leaves its digits open and fixes the rest
    // of the address.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+/callback$"))
                    .match(q.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded))
                    .hasMatch());
}

TEST_F(LoopbackSignInTest, CallbackTable) {
    // One row of the table. An expected ProviderCredential{} stands for the kind of result alone;
    // its token is compared with the fake's further down. pages is the number of replies run()
    // waits for, counting those to the icon request, the stranger or the second callback.
    struct Case {
        const char *name;
        FakeIdentityProvider::BrowserScript script;
        bool exchangeFails;
        ProviderSignInResult expect;
        int expectStatus;
        const char *expectText;
        size_t pages;
    };
    const char *canceled = "Sign-in canceled. You can go back to Quillnest.";
    const std::vector<Case> cases = {
        {"wrong state, never the right one",
         {.wrongState = true},
         false,
         ProviderFailure::canceled,
         400,
         canceled,
         1},
        {"a stranger's wrong state, then the browser's callback",
         {.strangerFirst = true},
         false,
         ProviderCredential{},
         200,
         "Done.",
         2},
        {"no code", {.deny = true}, false, ProviderFailure::canceled, 200, canceled, 1},
        {"exchange refused", {}, true, ProviderFailure::failed, 200, canceled, 1},
        {"site icon first", {.iconFirst = true}, false, ProviderCredential{}, 200, "Done.", 2},
        {"second callback", {.callbackTwice = true}, false, ProviderCredential{}, 200, "Done.", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one idp, so pages, script and faults are reset first. A page left from
        // the row before would satisfy the wait in run() too early.
        idp.pages.clear();
        idp.script = c.script;
        idp.http().clearFaults();
        if (c.script.callbackTwice) // the first one's exchange still runs when the second comes
            idp.http().injectFault(QStringLiteral("POST"), QStringLiteral("/token"),
                                   qn::test::Fault::delay(200));
        if (c.exchangeFails)
            idp.http().injectFault(QStringLiteral("POST"), QStringLiteral("/token"),
                                   qn::test::Fault::malformed(400, R"({"error":"invalid_grant"})"));
        // A callback with a wrong state ends nothing: the sign-in waits for its time-out.
        DesktopGoogleSignIn signIn(config(c.script.wrongState ? 1500ms : 10s));
        const auto result = run(signIn, c.pages);
        // index() tells a credential from a failure; the reason of a failure is compared in the
        // next step.
        EXPECT_EQ(result.index(), c.expect.index());
        if (std::holds_alternative<ProviderFailure>(c.expect))
            EXPECT_EQ(std::get<ProviderFailure>(result), std::get<ProviderFailure>(c.expect));
        const FakeIdentityProvider::Page *page = nullptr;
        // Keeps the last callback reply that is not a 404. In the stranger's row the 400 comes
        // first and the 200 replaces it; in the row with two callbacks the 404 is passed over.
        for (const auto &p : idp.pages) {
            if (p.path == u"/callback" && p.status != 404)
                page = &p;
        }
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, c.expectStatus);
        EXPECT_TRUE(page->body.contains(c.expectText)) << page->body.toStdString();
        for (const auto &p : idp.pages) {
            // Compared by address, so just the chosen reply is skipped, even if another one has
            // the same content.
            if (&p == page)
                continue;
            if (c.script.strangerFirst) { // the stranger gets the error page
                EXPECT_EQ(p.status, 400);
                EXPECT_TRUE(p.body.contains(canceled));
            } else { // the icon and a second callback get a bare 404
                EXPECT_EQ(p.status, 404);
            }
        }
        if (std::holds_alternative<ProviderCredential>(c.expect))
            EXPECT_EQ(std::get<ProviderCredential>(result).idToken, idp.makeIdToken());
        if (page->status != 404) {
            // Header names ignore case in HTTP, so the name is lowered before it is compared.
            bool noStore = false;
            for (const auto &[name, value] : page->headers)
                noStore = noStore || (name.toLower() == "cache-control" && value == "no-store");
            EXPECT_TRUE(noStore);
        }
    }
}

// Local connections that never send a request neither pile up in the program nor keep
// the browser's callback out: the listener holds a few at a time and closes the idle.
TEST_F(LoopbackSignInTest, IdleConnectionsAreBoundedAndTheCallbackIsStillAnswered) {
    constexpr int kIdle = 200;
    // The 60 s limit lies beyond the 15 s that run() waits, so this flow cannot end by timing out.
    // The idle limit of 50 ms lets the listener shed silent connections quickly enough for the
    // callback to get its turn.
    auto c = config(60s);
    c.connectionIdleLimit = 50ms;
    // Declared outside the browser function so that the sockets stay open after it returns, for as
    // long as the flow runs.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    int baseline = 0;
    c.openInBrowser = [&](const QUrl &url) {
        const QUrl redirect(
            QUrlQuery(url).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        // Taken when the listener is already up but no idle socket exists yet, so the listening
        // socket is part of the baseline.
        baseline = openDescriptors();
        for (int i = 0; i < kIdle; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            // connectToHost() returns at once; the connections are made while the event loop
            // turns, during the flow.
            idle.back()->connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        }
        return idp.openInBrowser(url);
    };
    // The most descriptors open at any turn of the event loop while the flow runs.
    int most = 0;
    // The idle sockets' client ends belong to this process too, which is why kIdle is subtracted
    // from the peak below.
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] { most = std::max(most, openDescriptors()); });
    sample.start(1);

    DesktopGoogleSignIn signIn(c);
    const auto result = run(signIn, 1);
    sample.stop();
    ASSERT_TRUE(std::holds_alternative<ProviderCredential>(result));
    const auto *page = callbackPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_TRUE(page->body.contains("Done. You can go back to Quillnest."));
    // Beside the test's own idle sockets: the listener's connections, one more waiting to
    // be taken, and the few of the browser and the code exchange.
    EXPECT_LE(most - baseline - kIdle, DesktopGoogleSignIn::kMaxLoopbackConnections + 1 + 8);
}

TEST_F(LoopbackSignInTest, UnconfiguredProviderOpensNothing) {
    auto c = config();
    // A config without a client secret has to be turned down before the browser is opened.
    c.clientSecret.clear();
    DesktopGoogleSignIn signIn(c);
    EXPECT_EQ(std::get<ProviderFailure>(qn::test::waitFor(signIn.signIn())),
              ProviderFailure::notConfigured);
    EXPECT_TRUE(idp.visited.empty());
}

TEST_F(LoopbackSignInTest, BrowserThatCannotOpenFails) {
    auto c = config();
    // false means that no browser could be started, so no callback can come and the flow ends as
    // failed.
    c.openInBrowser = [](const QUrl &) { return false; };
    DesktopGoogleSignIn signIn(c);
    EXPECT_EQ(std::get<ProviderFailure>(qn::test::waitFor(signIn.signIn())),
              ProviderFailure::failed);
}

TEST_F(LoopbackSignInTest, NoCallbackInTimeIsCanceledAndClosesTheListener) {
    auto c = config(200ms);
    QUrl opened;
    // Reports success but sends no callback. The address is kept because its redirect_uri holds
    // the port that the flow listened on.
    c.openInBrowser = [&](const QUrl &url) {
        opened = url;
        return true;
    };
    DesktopGoogleSignIn signIn(c);
    EXPECT_EQ(std::get<ProviderFailure>(qn::test::waitFor(signIn.signIn())),
              ProviderFailure::canceled);
    QTcpSocket probe;
    const QUrl redirect(
        QUrlQuery(opened).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    // The same port must no longer accept a connection once the result is out.
    probe.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
    EXPECT_FALSE(probe.waitForConnected(500));
}

TEST_F(LoopbackSignInTest, ASecondSignInCancelsTheFirst) {
    auto c = config();
    c.openInBrowser = [](const QUrl &) { return true; };
    DesktopGoogleSignIn signIn(c);
    // A QCoro task starts running when it is called, so the second call meets the first flow
    // already waiting for its callback.
    auto first = signIn.signIn();
    auto second = signIn.signIn();
    EXPECT_EQ(std::get<ProviderFailure>(qn::test::waitFor(std::move(first))),
              ProviderFailure::canceled);
    // The browser stub sends no callback, so without this call the second flow would run on to its
    // time limit.
    signIn.cancelPendingSignIn();
    EXPECT_EQ(std::get<ProviderFailure>(qn::test::waitFor(std::move(second))),
              ProviderFailure::canceled);
}

TEST(LoopbackPage, EscapesEveryOutsideText) {
    // The language lands inside a quoted attribute, where a bare quote would end it; the other two
    // texts land between tags. The ampersand must be escaped once: a "<" comes out as "&lt;", not
    // as "&amp;lt;".
    const QString page = authPageHtml(QStringLiteral("en\"><script>"), QStringLiteral("Quill/nest"),
                                      QStringLiteral("<b>Tom & Jerry's</b>"));
    EXPECT_FALSE(page.contains(u"<script>"));
    EXPECT_FALSE(page.contains(u"<b>"));
    EXPECT_TRUE(page.contains(u"&lt;b&gt;Tom &amp; Jerry&#x27;s&lt;&#x2F;b&gt;"));
    EXPECT_TRUE(page.contains(u"lang=\"en&quot;&gt;&lt;script&gt;\""));
    EXPECT_TRUE(page.contains(u"<title>Quill&#x2F;nest</title>"));
    EXPECT_TRUE(page.startsWith(u"<!DOCTYPE html><html lang="));
    EXPECT_FALSE(page.contains(u'\n'));
}

TEST(LoopbackPage, PkceAndRandomTexts) {
    EXPECT_EQ(makeRandomToken(32).size(), 43);
    // 48 bytes are 384 bits, exactly 64 characters of 6 bits, so the verifier has no incomplete
    // last character.
    const QString verifier = makeRandomToken(48);
    EXPECT_EQ(verifier.size(), 64);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{64}$")).match(verifier).hasMatch());
    EXPECT_NE(verifier, makeRandomToken(48));
    // SHA-256 in base64url without padding, as computed apart.
    EXPECT_EQ(codeChallengeFor(QStringLiteral("dBjftJeZ4CVP-mJ0kXMj8zM8pN6hBVcQPZ5V3ygQ4Tc")),
              u"8gQS__bc_Vjw_Bo54I_ycmaRISEhIE8JC0QCpTeuGN8");
}

TEST(LoopbackPage, PictureClaim) {
    // Builds the three dotted parts of an ID token with placeholders for header and signature.
    // That a picture is found all the same shows that the function reads the payload without
    // checking the signature.
    auto token = [](const QByteArray &payload) {
        return QStringLiteral("h.") +
               QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding |
                                                    QByteArray::OmitTrailingEquals)) +
               QStringLiteral(".s");
    };
    EXPECT_EQ(pictureFromIdToken(token(R"({"picture":"https://p.example/a"})")),
              u"https://p.example/a");
    // An address without https, a picture that is no string, a payload that is no JSON and a token
    // of two parts give no picture rather than an error.
    EXPECT_FALSE(pictureFromIdToken(token(R"({"picture":"http://p.example/a"})")));
    EXPECT_FALSE(pictureFromIdToken(token(R"({"picture":5})")));
    EXPECT_FALSE(pictureFromIdToken(token("not json")));
    EXPECT_FALSE(pictureFromIdToken(QStringLiteral("only.two")));
}
