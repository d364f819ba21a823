/*
 * Sends push, pull and snapshot requests for a sync stream and opens the live web socket. The
 * calls without an app name forward to the ones that take it, so both kinds share one path: build
 * the body or query, run the request inside the account's authorised call, which supplies the
 * token, and turn the JSON reply into a typed value. The socket asks the account for a token
 * directly and carries it in the handshake header. Malformed replies and failed handshakes both
 * reach the caller as SyncNetworkException, told apart by its text.
 */
#include "app/sync/cloud_sync_api.h"

#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QWebSocket>
#include <chrono>

#include "app/account/shared_result.h"

#include "app/account/account_service.h"
#include "app/account/cloud_api_client.h"

namespace qn {

namespace {
using namespace std::chrono_literals;

// For example, syncPath("pull") gives /v1/sync/quillnest/pull. The app name is inserted as it
// stands, so it must already be a plain path segment.
QString syncPath(const char *call, const QString &app = QLatin1String(CloudSyncApi::kApp)) {
    return QStringLiteral("/v1/sync/") + app + u'/' + QLatin1String(call);
}

// A reply that the readers refuse is a bad reply of the network, not an internal fault.
template <class T, class F> T readReply(F reader, const nlohmann::ordered_json &json) {
    try {
        return reader(json);
    } catch (const SyncReplyFormatError &) {
        // The reader's own exception goes along as the cause, so the reason for the refusal is not
        // lost. Exceptions of other types pass through unchanged.
        throw SyncNetworkException(QStringLiteral("bad_response"), std::current_exception());
    }
}
} // namespace

CloudSyncApi::CloudSyncApi(CloudApiClient &client, AccountService &account)
    : m_client(client)
    , m_account(account) {}

QCoro::Task<PushResponse> CloudSyncApi::push(PushRequest request) {
    return pushTo(QLatin1String(kApp), std::move(request));
}

QCoro::Task<PullPage> CloudSyncApi::pull(std::int64_t since) {
    return pullFrom(QLatin1String(kApp), since);
}

QCoro::Task<SnapshotPage> CloudSyncApi::snapshot(std::optional<QString> after) {
    return snapshotFrom(QLatin1String(kApp), std::move(after));
}

QCoro::Task<PushResponse> CloudSyncApi::pushTo(QString app, PushRequest request) {
    const nlohmann::ordered_json body = writePushRequest(request);
    // The lambda gets the token as a parameter and holds its own copies of the body and the app
    // name, so it can run again with another token and send the same request.
    const auto reply =
        co_await m_account.authorizedCall<nlohmann::ordered_json>([this, body, app](QString token) {
            return m_client.cloudRequest(CloudRequest(QStringLiteral("POST"), syncPath("push", app))
                                             .withToken(token)
                                             .withBody(body));
        });
    co_return readReply<PushResponse>(readPushResponse, reply);
}

QCoro::Task<PullPage> CloudSyncApi::pullFrom(QString app, std::int64_t since) {
    const QueryMap query{{QStringLiteral("since"), QString::number(since)},
                         {QStringLiteral("limit"), QString::number(kPageLimit)}};
    // With since 42 the query holds since=42 and limit=500. Both page calls set a timeout of 60
    // seconds, which push does not.
    const auto reply = co_await m_account.authorizedCall<nlohmann::ordered_json>(
        [this, query, app](QString token) {
            return m_client.cloudRequest(CloudRequest(QStringLiteral("GET"), syncPath("pull", app))
                                             .withToken(token)
                                             .withQuery(query)
                                             .withTimeout(60s));
        });
    co_return readReply<PullPage>(readPullPage, reply);
}

QCoro::Task<SnapshotPage> CloudSyncApi::snapshotFrom(QString app, std::optional<QString> after) {
    QueryMap query{{QStringLiteral("limit"), QString::number(kPageLimit)}};
    // An absent after leaves the key out of the query altogether, which is not the same as sending
    // it empty.
    if (after)
        query[QStringLiteral("after")] = *after;
    const auto reply = co_await m_account.authorizedCall<nlohmann::ordered_json>(
        [this, query, app](QString token) {
            return m_client.cloudRequest(
                CloudRequest(QStringLiteral("GET"), syncPath("snapshot", app))
                    .withToken(token)
                    .withQuery(query)
                    .withTimeout(60s));
        });
    co_return readReply<SnapshotPage>(readSnapshotPage, reply);
}

namespace {
// The socket reports a refused upgrade only in its error text, with the reply's status.
bool handshakeRefusedAsUnauthorised(const QString &errorText) {
    // The word boundaries keep a longer number such as 14012 from counting as a 401.
    static const QRegularExpression status(QStringLiteral("\\b401\\b"));
    return status.match(errorText).hasMatch();
}

QCoro::Task<std::unique_ptr<QWebSocket>> openSocket(QUrl url, QString token,
                                                    std::chrono::milliseconds timeout) {
    // The pointer owns the socket while the coroutine waits; ownership moves to the caller only on
    // success.
    auto socket = std::make_unique<QWebSocket>();
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    SharedResult<QString> outcome; // empty text: ready
    auto *timer = new QTimer(socket.get());
    timer->setSingleShot(true);
    // The first event wins. A failing handshake can raise error and then disconnected, and the
    // result must be completed only once. The copies of this lambda all complete the same outcome.
    auto finish = [outcome](const QString &kind) mutable {
        if (!outcome.isDone())
            outcome.complete(kind);
    };
    QObject::connect(socket.get(), &QWebSocket::connected, socket.get(),
                     [finish]() mutable { finish(QString()); });
    QObject::connect(socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     socket.get(), [finish]() mutable { finish(QStringLiteral("websocket")); });
    QObject::connect(socket.get(), &QWebSocket::disconnected, socket.get(),
                     [finish]() mutable { finish(QStringLiteral("websocket")); });
    QObject::connect(timer, &QTimer::timeout,
                     [finish]() mutable { finish(QStringLiteral("timeout")); });
    // The handlers are connected and the timer runs before open, so no early signal is missed.
    timer->start(timeout);
    socket->open(request);
    const QString kind = co_await outcome;
    timer->stop();
    // Cuts the handlers above off the socket, so neither the abort below nor a later disconnect in
    // the caller's hands reaches finish.
    socket->disconnect();
    if (!kind.isEmpty()) {
        // The error text must be read here, because socket is null after the release below.
        const bool refused = handshakeRefusedAsUnauthorised(socket->errorString());
        // Never destroyed from inside one of its own signals.
        socket->abort();
        // Without release the unique_ptr would delete the socket at once when the throw unwinds.
        socket.release()->deleteLater();
        // A refused handshake, whatever its status, is a failure of the channel, tried
        // again later. Only the sync calls' refusal of a refreshed token tells that the
        // session is gone: a socket's 401 alone would sign out every computer whose
        // service or proxy refuses the upgrade.
        throw SyncNetworkException(refused ? QString::fromLatin1(CloudSyncApi::kRefusedHandshake)
                                           : kind);
    }
    co_return socket;
}
} // namespace

QCoro::Task<std::unique_ptr<QWebSocket>> CloudSyncApi::openLiveSocket() {
    // Checked first, so an unconfigured client fails before an address is resolved or a token is
    // asked for.
    if (!m_client.isConfigured())
        throw cloudNotConfigured();
    QUrl url = m_client.resolveUrl(syncPath("ws"));
    // The socket is encrypted exactly when the service address is: https becomes wss, and any
    // other scheme becomes ws.
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss")
                                                         : QStringLiteral("ws"));
    const QString token = co_await m_account.getAccessToken(false);
    // The time limit covers the handshake only, not the token call before it. A refused token is
    // not exchanged for another here; the exception leaves the next attempt to the caller.
    co_return co_await openSocket(url, token, liveConnectTimeout);
}

} // namespace qn
