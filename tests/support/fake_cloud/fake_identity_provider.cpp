/*
 * Plays the provider and the user's browser in a sign-in that uses PKCE. openInBrowser leads to
 * visit, which reads the authorisation address directly instead of requesting it, stores a code
 * with its redirect and challenge in m_codes, and sends the callback to the redirect. The token
 * route then looks the code up there and checks the exchange against it. What the browser was
 * answered is kept in pages.
 */
#include "tests/support/fake_cloud/fake_identity_provider.h"

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

namespace qn::test {

namespace {
QByteArray base64Url(const QByteArray &bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}
} // namespace

FakeIdentityProvider::FakeIdentityProvider(QObject *parent)
    : QObject(parent)
    , m_http(new FakeHttpServer(this)) {
    m_http->route(QStringLiteral("POST"), QStringLiteral("/token"), [this](const FakeRequest &r) {
        // Counted before the checks, so refused exchanges are included.
        ++m_exchanges;
        if (!r.header("Content-Type").value_or("").startsWith("application/x-www-form-urlencoded"))
            return FakeReply::json(400, {{"error", "invalid_request"}});
        const QUrlQuery form(QString::fromUtf8(r.body));
        auto field = [&](const char *key) {
            return form.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
        };
        auto grant = m_codes.find(field("code"));
        if (grant == m_codes.end() || field("grant_type") != u"authorization_code")
            return FakeReply::json(400, {{"error", "invalid_grant"}});
        // The S256 form of PKCE: the hash of the verifier must equal the challenge stored with the
        // code. The 32 hash bytes become 43 characters without padding.
        const QString challenge = QString::fromLatin1(base64Url(
            QCryptographicHash::hash(field("code_verifier").toUtf8(), QCryptographicHash::Sha256)));
        if (field("client_id") != clientId || field("client_secret") != clientSecret ||
            field("redirect_uri") != grant->second.redirect || challenge != grant->second.challenge)
            return FakeReply::json(400, {{"error", "invalid_grant"}});
        // A code works once, and a second exchange gets invalid_grant. It is erased only after the
        // checks pass, so a refused attempt does not use it up.
        m_codes.erase(grant);
        return FakeReply::json(
            200, {{"id_token", makeIdToken().toStdString()}, {"token_type", "Bearer"}});
    });
}

QString FakeIdentityProvider::makeIdToken() const {
    if (!idTokenOverride.isEmpty())
        return idTokenOverride;
    nlohmann::ordered_json payload{{"sub", subject.toStdString()}, {"aud", clientId.toStdString()}};
    if (picture)
        payload["picture"] = picture->toStdString();
    // The signature is a fixed text and the algorithm "none", so the token has the three-part
    // shape but proves nothing.
    return QString::fromLatin1(base64Url(R"({"alg":"none"})") + '.' +
                               base64Url(QByteArray::fromStdString(payload.dump())) + '.' +
                               base64Url("sig"));
}

bool FakeIdentityProvider::openInBrowser(const QUrl &url) {
    visited.push_back(url);
    // Waits for the event loop, so the caller has its true before the callback is sent.
    QTimer::singleShot(0, this, [this, url] { visit(url); });
    return true;
}

void FakeIdentityProvider::get(QUrl url, std::function<void()> then) {
    QNetworkReply *reply = m_browser.get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, then] {
        // Recorded before the next step runs, so pages follows the order of finished requests. The
        // status is 0 when no HTTP answer came, and the next step runs even then.
        pages.push_back({url.path(),
                         reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                         reply->rawHeaderPairs(), reply->readAll()});
        reply->deleteLater();
        if (then)
            then();
    });
}

void FakeIdentityProvider::visit(QUrl url) {
    const QUrlQuery params(url);
    const QString redirect =
        params.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
    QString state = params.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // A wrong client or challenge method ends the visit without a callback, not even an error.
    if (params.queryItemValue(QStringLiteral("client_id")) != clientId ||
        params.queryItemValue(QStringLiteral("code_challenge_method")) != u"S256")
        return;
    QUrl callback(redirect);
    QUrlQuery answer;
    if (script.deny) {
        answer.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    } else {
        const QString code = QStringLiteral("code-%1").arg(++m_serial);
        m_codes[code] = {clientId, redirect,
                         params.queryItemValue(QStringLiteral("code_challenge"))};
        answer.addQueryItem(QStringLiteral("code"), code);
    }
    if (script.wrongState)
        state += QStringLiteral("x");
    answer.addQueryItem(QStringLiteral("state"), state);
    callback.setQuery(answer);
    auto sendCallback = [this, callback] {
        get(callback, {});
        if (script.callbackTwice)
            get(callback, {});
    };
    // The callback waits until the icon request has finished. With both flags set, iconFirst wins
    // and the stranger is not played.
    if (script.iconFirst) {
        QUrl icon(redirect);
        icon.setPath(QStringLiteral("/favicon.ico"));
        get(icon, sendCallback);
    } else if (script.strangerFirst) {
        QUrl guess(redirect);
        guess.setQuery(QStringLiteral("code=stolen&state=guessed"));
        get(guess, sendCallback);
    } else {
        sendCallback();
    }
}

} // namespace qn::test
