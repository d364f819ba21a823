/*
 * Runs a sign-in in the system browser and turns the browser's return to a loopback port into a
 * provider credential. signIn() opens the listener, sends the browser to the authorization
 * endpoint and suspends on the attempt's result. Meanwhile takeConnections() admits sockets,
 * serveRequestHead() waits for a whole request head, handleLoopbackRequest() matches it to the
 * attempt, and exchangeAuthCode() trades the code for an identity token. These steps share one
 * Attempt, and its first outcome wins, be it callback, cancel, time-out or a browser that did not
 * open. That outcome resumes signIn(), which closes the listener and leaves deletion to the event
 * loop.
 */
#include "app/account/desktop_google_sign_in.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "app/account/reply_wait.h"
#include "app/account/shared_result.h"
#include "core/json_depth.h"

namespace qn {

namespace {
// Upper bound on what serveRequestHead() peeks at: 16384 bytes without the blank line that ends a
// head close the connection.
constexpr qsizetype kMaxRequestHead = 16 * 1024;

QByteArray base64Url(const QByteArray &bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Both sides of each pair are percent-encoded before joining, so a '&' or '=' inside a value
// cannot be taken for a separator: the value "a&b" under key "k" becomes "k=a%26b".
QByteArray formEncode(const std::vector<std::pair<QString, QString>> &fields) {
    QByteArray body;
    for (const auto &[key, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// Any status other than 200 and 400 reads as "Not Found", so a new status passed to
// writeLoopbackReply() needs its own case here.
QByteArray reasonFor(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    default:
        return "Not Found";
    }
}
} // namespace

// State of one sign-in, held by shared_ptr in signIn(), in the timer and in the socket callbacks,
// so a late callback still finds it after the provider has moved on to another attempt.
struct DesktopGoogleSignIn::Attempt {
    SharedResult<ProviderSignInResult> result;
    // Set once a callback with the right state has arrived. It differs from result.isDone(): while
    // the code is being exchanged, handled is true but the result is still open.
    bool handled = false;
    QString state;
    // Stays in the program until the token request; the browser address carries only its hash from
    // codeChallengeFor().
    QString verifier;
    // Sent twice, in the browser address and in the token request, and the two must be identical
    // for the code to be accepted.
    QString redirect;
    Config config;

    // Cancel, time-out and callback may all arrive for one attempt; the later ones find the result
    // done and change nothing.
    void finishOnce(ProviderSignInResult value) {
        if (!result.isDone())
            result.complete(std::move(value));
    }
};

// The length grows by a third in base64: 32 bytes give 43 characters and 48 bytes give 64, which
// lies within the 43 to 128 that PKCE allows for a verifier.
QString makeRandomToken(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    // The array starts uninitialized, so this loop must fill every byte; bounded(256) yields 0 to
    // 255, and system() draws from the operating system's generator.
    for (auto &b : raw)
        b = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(base64Url(raw));
}

// Hashes the verifier's text as sent, not the bytes it was made from, because the token endpoint
// repeats the same calculation on that text. The 32-byte digest becomes 43 characters.
QString codeChallengeFor(const QString &verifier) {
    return QString::fromLatin1(
        base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)));
}

// Works in one pass over the input, so the '&' of an inserted entity is not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c". Quotes are covered as well because authPageHtml() puts a text inside an
// attribute.
QString htmlEscape(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#x27;");
            break;
        case '/':
            out += QLatin1String("&#x2F;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString authPageHtml(const QString &languageTag, const QString &productName,
                     const QString &message) {
    return QStringLiteral("<!DOCTYPE html><html lang=\"") + htmlEscape(languageTag) +
           QStringLiteral(
               "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
               "content=\"width=device-width, initial-scale=1\"><meta name=\"color-scheme\" "
               "content=\"light dark\"><title>") +
           htmlEscape(productName) +
           QStringLiteral(
               "</title></head><body style=\"font-family: system-ui, sans-serif; display: flex; "
               "min-height: 90vh; align-items: center; justify-content: center;\"><p "
               "style=\"font-size: "
               "1.25rem;\">") +
           htmlEscape(message) + QStringLiteral("</p></body></html>");
}

// Splits the token into its three dot-separated parts and reads the middle one as base64url JSON.
// Any step that fails gives none, which exchangeAuthCode() passes on as a credential without a
// picture, not as a failed sign-in.
std::optional<QString> pictureFromIdToken(const QString &idToken) {
    const QStringList parts = idToken.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Malformed UTF-8 is turned away here, where a plain conversion would put replacement
    // characters into the text.
    QStringDecoder strict(QStringDecoder::Utf8);
    const QString text = strict.decode(*decoded);
    if (strict.hasError())
        return std::nullopt;
    const auto json = parseBoundedJson<nlohmann::json>(text.toStdString());
    // The order matters: contains() must come before operator[], since on a const JSON object a
    // lookup of a missing key is undefined behaviour.
    if (!json.is_object() || !json.contains("picture") || !json["picture"].is_string())
        return std::nullopt;
    const QString picture = QString::fromStdString(json["picture"].get<std::string>());
    if (!picture.startsWith(QLatin1String("https://")))
        return std::nullopt;
    return picture;
}

namespace {

// Takes its arguments by value because the coroutine is suspended during the network wait and
// references to a caller's objects could dangle. Every failure, exceptions included, becomes
// ProviderFailure::failed.
QCoro::Task<ProviderSignInResult> exchangeAuthCode(DesktopGoogleSignIn::Config config, QString code,
                                                   QString redirect, QString verifier) {
    try {
        // A fresh client for the exchange. This frame ends inside the reply's finished(),
        // where neither the reply nor its manager may be deleted: both go in the next turn.
        const auto later = [](QObject *object) {
            // A reply that ran into the time limit is still in flight, so it is aborted before it
            // is queued for deletion.
            if (auto *r = qobject_cast<QNetworkReply *>(object); r && !r->isFinished())
                r->abort();
            object->deleteLater();
        };
        // Declared before the reply so that it is released after it: locals are destroyed in
        // reverse order, and the manager must not go first.
        std::unique_ptr<QNetworkAccessManager, decltype(later)> http(new QNetworkAccessManager,
                                                                     later);
        QNetworkRequest request{QUrl(config.tokenEndpoint)};
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
        const QByteArray body =
            formEncode({{QStringLiteral("client_id"), config.clientId},
                        {QStringLiteral("client_secret"), config.clientSecret},
                        {QStringLiteral("code"), code},
                        {QStringLiteral("code_verifier"), verifier},
                        {QStringLiteral("redirect_uri"), redirect},
                        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}});
        std::unique_ptr<QNetworkReply, decltype(later)> reply(http->post(request, body), later);
        // The attempt's own time limit bounds the exchange.
        co_await ReplyWait(reply.get(), ReplyWait::Until::finished, config.timeLimit);
        // The wait can also end by time-out, hence isFinished(). Without an HTTP response the
        // attribute is missing and toInt() gives 0, which fails the same test.
        if (!reply->isFinished() ||
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            co_return ProviderFailure::failed;
        const auto json = parseBoundedJson<nlohmann::json>(reply->readAll().toStdString());
        if (!json.is_object() || !json.contains("id_token") || !json["id_token"].is_string())
            co_return ProviderFailure::failed;
        const QString idToken = QString::fromStdString(json["id_token"].get<std::string>());
        if (idToken.isEmpty())
            co_return ProviderFailure::failed;
        co_return ProviderCredential{QStringLiteral("google"), idToken,
                                     pictureFromIdToken(idToken)};
    } catch (...) {
        co_return ProviderFailure::failed;
    }
}

// Without a page the reply has an empty body, "Content-Length: 0" and no content type. With one,
// the length counts UTF-8 bytes, not characters: "é" counts as 2.
void writeLoopbackReply(QTcpSocket *socket, int status, const std::optional<QString> &page) {
    const QByteArray body = page ? page->toUtf8() : QByteArray();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonFor(status) + "\r\n";
    if (page)
        head += "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + body);
    socket->flush();
    // Closes only after pending bytes are written, whereas abort() would drop them.
    socket->disconnectFromHost();
}

// The socket is held by QPointer because the browser may close the connection during the exchange;
// the attempt is shared so that it lasts as long as this coroutine.
QCoro::Task<> handleLoopbackRequest(std::shared_ptr<DesktopGoogleSignIn::Attempt> attempt,
                                    QPointer<QTcpSocket> socket, QByteArray target) {
    try {
        const QUrl url = QUrl::fromEncoded(target);
        // Requests for other paths, such as a browser asking for /favicon.ico, get a bare 404 and
        // leave the attempt running.
        if (attempt->handled || url.path() != u"/callback" || attempt->result.isDone()) {
            writeLoopbackReply(socket, 404, std::nullopt);
            co_return;
        }
        const LoopbackPageTexts texts =
            attempt->config.pageTexts ? attempt->config.pageTexts() : LoopbackPageTexts{};
        auto page = [&](const QString &message) {
            return authPageHtml(texts.languageTag, texts.productName, message);
        };
        const QUrlQuery params(url);
        if (params.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != attempt->state) {
            // Not the browser of this sign-in (any local process can reach the port):
            // it gets the error page, and the sign-in waits on for the right callback
            // until its time-out.
            writeLoopbackReply(socket, 400, page(texts.canceled));
            co_return;
        }
        // Set before the exchange suspends, so a reload of the callback page meanwhile gets 404
        // and the code is sent to the token endpoint once.
        attempt->handled = true;
        const QString code = params.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        // A refusal at the provider comes back with the right state but no code, for example with
        // error=access_denied, and counts as canceled.
        if (code.isEmpty()) {
            writeLoopbackReply(socket, 200, page(texts.canceled));
            attempt->finishOnce(ProviderFailure::canceled);
            co_return;
        }
        // The page says the sign-in succeeded only once the exchange did.
        const ProviderSignInResult result =
            co_await exchangeAuthCode(attempt->config, code, attempt->redirect, attempt->verifier);
        const bool ok = std::holds_alternative<ProviderCredential>(result);
        // The connection may have gone during the exchange; the sign-in still ends with its real
        // result, just without a page.
        if (socket)
            writeLoopbackReply(socket, 200, page(ok ? texts.done : texts.canceled));
        // Comes after the page is written, because completing the result lets signIn() go on to
        // close the listener and its sockets.
        attempt->finishOnce(result);
    } catch (...) {
        // Without this an exception, say from the pageTexts callback, would leave signIn() waiting
        // until its time-out.
        attempt->finishOnce(ProviderFailure::failed);
    }
}

// How many connections the listener is serving now.
struct LoopbackLoad {
    // Raised in takeConnections() and lowered once per socket by its release callback, so it stays
    // between 0 and kMaxLoopbackConnections.
    int serving = 0;
};

// Runs on each readyRead and peeks without consuming, so a head that arrives in pieces is looked
// at from its start every time until the blank line is there.
void serveRequestHead(QTcpSocket *socket,
                      const std::shared_ptr<DesktopGoogleSignIn::Attempt> &attempt) {
    if (socket->property("qn_seen").toBool())
        return;
    const QByteArray seen = socket->peek(kMaxRequestHead);
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0) {
        if (seen.size() >= kMaxRequestHead)
            socket->abort();
        return;
    }
    // The bytes stay in the buffer, so without this mark further data would start the same request
    // again. The idle timer reads the mark too.
    socket->setProperty("qn_seen", true);
    const QList<QByteArray> requestLine = seen.left(seen.indexOf("\r\n")).split(' ');
    // "GET /callback?code=x HTTP/1.1" splits into exactly three parts, the second being the
    // target.
    if (requestLine.size() != 3 || requestLine[0] != "GET") {
        writeLoopbackReply(socket, 404, std::nullopt);
        return;
    }
    handleLoopbackRequest(attempt, socket, requestLine[1]);
}

// Takes waiting connections while fewer than the limit are served. Each holds its slot
// until it closes; one that has sent no whole request within the idle limit is closed.
void takeConnections(QTcpServer *server, std::shared_ptr<DesktopGoogleSignIn::Attempt> attempt,
                     std::shared_ptr<LoopbackLoad> load) {
    while (load->serving < DesktopGoogleSignIn::kMaxLoopbackConnections) {
        QTcpSocket *socket = server->nextPendingConnection();
        if (!socket)
            return;
        ++load->serving;
        // Shared by both connections of release below: a socket emits disconnected and later
        // destroyed, and only the first may give back the slot.
        auto released = std::make_shared<bool>(false);
        const auto release = [server, attempt, load, released] {
            if (*released)
                return;
            *released = true;
            --load->serving;
            // A free slot pulls in the next waiting connection. After signIn() has closed the
            // server, this test stops the sockets it aborts from admitting new ones.
            if (server->isListening())
                takeConnections(server, attempt, load);
        };
        // Connected with the server as context: nothing runs once the server is gone.
        QObject::connect(socket, &QTcpSocket::disconnected, server, release);
        QObject::connect(socket, &QObject::destroyed, server, release);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [socket, attempt] { serveRequestHead(socket, attempt); });
        // With the socket as context the timer is dropped if the socket goes first. A socket whose
        // request is complete is spared, since the code exchange may outlast the idle limit.
        QTimer::singleShot(attempt->config.connectionIdleLimit, socket, [socket] {
            if (!socket->property("qn_seen").toBool())
                socket->abort();
        });
    }
}

} // namespace

DesktopGoogleSignIn::DesktopGoogleSignIn(Config config)
    : m_config(std::move(config)) {}

DesktopGoogleSignIn::~DesktopGoogleSignIn() {
    cancelPendingSignIn();
}

// The browser callback is not part of this test; if it is empty, signIn() fails at the point of
// opening.
bool DesktopGoogleSignIn::isConfigured() const {
    return !m_config.clientId.isEmpty() && !m_config.clientSecret.isEmpty() &&
           !m_config.authorizationEndpoint.isEmpty() && !m_config.tokenEndpoint.isEmpty();
}

void DesktopGoogleSignIn::cancelPendingSignIn() {
    if (m_pending)
        m_pending->finishOnce(ProviderFailure::canceled);
}

QCoro::Task<ProviderSignInResult> DesktopGoogleSignIn::signIn() {
    if (!isConfigured())
        co_return ProviderFailure::notConfigured;
    // Ends an earlier attempt as canceled, so its waiting caller gets an answer before m_pending
    // is replaced.
    cancelPendingSignIn();
    auto attempt = std::make_shared<Attempt>();
    attempt->config = m_config;
    m_pending = attempt;

    // Parent of the server and the timer, so that one deleteLater() at the end takes both.
    auto context = std::make_unique<QObject>();
    auto *server = new QTcpServer(context.get());
    // Stands as the result if the listener cannot be opened.
    ProviderSignInResult result = ProviderFailure::failed;
    // Port 0 lets the system pick a free port, so the redirect can only be built after listen():
    // port 51234 gives an address ending in ":51234/callback".
    if (server->listen(QHostAddress::LocalHost, 0)) {
        attempt->redirect =
            QStringLiteral("http://127.0.0.1:%1/callback").arg(server->serverPort());
        attempt->state = makeRandomToken(32);
        attempt->verifier = makeRandomToken(48);

        QUrl address(m_config.authorizationEndpoint);
        // Starts from the endpoint's own query, so parameters already in the configured address
        // are kept.
        QUrlQuery query(address);
        for (const auto &[key, value] : std::vector<std::pair<QString, QString>>{
                 {QStringLiteral("client_id"), m_config.clientId},
                 {QStringLiteral("redirect_uri"), attempt->redirect},
                 {QStringLiteral("response_type"), QStringLiteral("code")},
                 {QStringLiteral("scope"), QStringLiteral("openid email profile")},
                 {QStringLiteral("state"), attempt->state},
                 {QStringLiteral("code_challenge"), codeChallengeFor(attempt->verifier)},
                 {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                 {QStringLiteral("prompt"), QStringLiteral("select_account")}})
            query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        address.setQuery(query.query(QUrl::FullyEncoded), QUrl::TolerantMode);

        // At most one accepted connection waits to be taken; the rest wait in the system's
        // queue, so idle local connections cannot use up the program's descriptors.
        server->setMaxPendingConnections(1);
        auto load = std::make_shared<LoopbackLoad>();
        QObject::connect(server, &QTcpServer::newConnection, server,
                         [server, attempt, load] { takeConnections(server, attempt, load); });
        auto *timer = new QTimer(context.get());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer,
                         [attempt] { attempt->finishOnce(ProviderFailure::canceled); });
        // Started before the browser opens, so the limit covers the whole attempt, including the
        // user's time on the provider's page.
        timer->start(m_config.timeLimit);

        const bool opened = m_config.openInBrowser && m_config.openInBrowser(address);
        // An empty callback counts as not opened. The result is then complete before the co_await
        // below, so there is no wait for the time-out.
        if (!opened)
            attempt->finishOnce(ProviderFailure::failed);
        result = co_await attempt->result;
    }
    // Sockets still sending their page close when it is out; the rest go at once.
    server->close();
    for (QTcpSocket *socket : server->findChildren<QTcpSocket *>()) {
        if (socket->bytesToWrite() > 0 && socket->state() == QAbstractSocket::ConnectedState) {
            socket->setParent(nullptr);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(5000, socket, &QObject::deleteLater);
        } else {
            socket->abort();
        }
    }
    // A newer signIn() may have put its own attempt here, which must stay cancelable.
    if (m_pending == attempt)
        m_pending.reset();
    // The attempt may have ended inside one of its sockets' own readyRead: the server and
    // its sockets go in the next turn, never while a signal of theirs is still running.
    context.release()->deleteLater();
    co_return result;
}

} // namespace qn
