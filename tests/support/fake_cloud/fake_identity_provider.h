#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <map>
#include <optional>

#include "tests/support/fake_cloud/fake_http_server.h"

namespace qn::test {

// The identity provider of the browser sign-in: its authorisation endpoint (which
// a test's browser visits) and its token endpoint, which checks the client, the
// redirect and the PKCE verifier before it gives an identity token.
class FakeIdentityProvider : public QObject {
    Q_OBJECT
public:
    explicit FakeIdentityProvider(QObject *parent = nullptr);

    FakeHttpServer &http() { return *m_http; }
    QString authorizationEndpoint() const {
        return m_http->baseUrl() + QStringLiteral("/authorize");
    }
    QString tokenEndpoint() const { return m_http->baseUrl() + QStringLiteral("/token"); }

    QString clientId = QStringLiteral("test-client.apps.example");
    QString clientSecret = QStringLiteral("TESTSEC-0123456789abcdefghijklmnopqr");
    // The identity token the exchange gives; its picture claim when set.
    QString subject = QStringLiteral("google-sub-1");
    std::optional<QString> picture;
    QString idTokenOverride; // non-empty: given as it is

    // What the test's browser does with the authorisation address.
    struct BrowserScript {
        bool deny = false;          // the user refuses: no code, an error instead
        bool wrongState = false;    // the state comes back changed
        bool iconFirst = false;     // asks the loopback for /favicon.ico first
        bool callbackTwice = false; // sends the callback twice at once
        bool strangerFirst = false; // another local process sends a wrong state first
    };
    BrowserScript script;

    // The answers the loopback gave to the browser, in order.
    struct Page {
        QString path;
        int status = 0;
        RawHeaders headers;
        QByteArray body;
    };
    std::vector<Page> pages;
    std::vector<QUrl> visited;

    // The operation the sign-in opens its address with: visits it later and answers true.
    bool openInBrowser(const QUrl &url);
    // The identity token the exchange gives for the current subject and picture.
    QString makeIdToken() const;
    int exchanges() const { return m_exchanges; }

private:
    void visit(QUrl url);
    void get(QUrl url, std::function<void()> then);

    FakeHttpServer *m_http;
    QNetworkAccessManager m_browser;
    struct Grant {
        QString clientId;
        QString redirect;
        QString challenge;
    };
    std::map<QString, Grant> m_codes;
    int m_serial = 0;
    int m_exchanges = 0;
};

} // namespace qn::test
