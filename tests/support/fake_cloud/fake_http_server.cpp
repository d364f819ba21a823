/*
 * Serves a test's HTTP and WebSocket traffic from one loopback port. Front peeks at each new
 * connection and sends a WebSocket upgrade to onUpgrade, while the rest goes to Qt's HTTP server
 * and comes back through handleRequest. Both log the request before they choose its answer, so
 * refused and dropped requests are counted too. A matching fault is looked for first, and dispatch
 * runs a route's handler only where the fault leaves room for it.
 */
#include "tests/support/fake_cloud/fake_http_server.h"

#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace qn::test {

std::optional<QByteArray> FakeRequest::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

std::optional<QString> FakeRequest::bearer() const {
    const auto value = header("Authorization");
    // The scheme is matched with its case and one space, the 7 characters cut below: "Bearer abc"
    // gives "abc".
    if (!value || !value->startsWith("Bearer "))
        return std::nullopt;
    return QString::fromUtf8(value->mid(7));
}

nlohmann::ordered_json FakeRequest::json() const {
    // The false turns exceptions off, so a bad or empty body gives a discarded value; a handler
    // has to test is_discarded() before it reads fields.
    return nlohmann::ordered_json::parse(body.toStdString(), nullptr, false);
}

FakeReply FakeReply::json(int status, const nlohmann::ordered_json &body) {
    return {status, {{"Content-Type", "application/json"}}, QByteArray::fromStdString(body.dump())};
}

FakeReply FakeReply::error(int status, const QString &error, const QString &message) {
    return json(status, {{"error", error.toStdString()}, {"message", message.toStdString()}});
}

FakeReply FakeReply::empty(int status) {
    return {status, {}, {}};
}

// Accepts every connection first: a WebSocket upgrade goes to the server's hook
// before any handshake, everything else on to Qt's HTTP server.
class FakeHttpServer::Front final : public QTcpServer {
public:
    explicit Front(FakeHttpServer *server)
        : m_server(server) {}

protected:
    void incomingConnection(qintptr handle) override {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        auto *inspect = new QObject(socket);
        QObject::connect(socket, &QTcpSocket::readyRead, inspect, [this, socket, inspect] {
            // Peeking leaves the bytes in the socket, because whoever takes it over must read the
            // whole request itself. Until the blank line arrives, each readyRead looks again from
            // the start. The head has to end within these 64 KiB to be recognised.
            const QByteArray seen = socket->peek(64 * 1024);
            const qsizetype end = seen.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // The inspector is the context of this connection, so deleting it ends the watch.
            // Otherwise the readyRead emitted below would run this lambda again on a socket
            // already handed on.
            delete inspect;
            const QByteArray headText = seen.left(end);
            if (headText.toLower().contains("\r\nupgrade: websocket")) {
                FakeRequest request;
                const QList<QByteArray> lines = headText.split('\n');
                const QList<QByteArray> first = lines.first().trimmed().split(' ');
                request.method = QString::fromLatin1(first.value(0));
                const QUrl target = QUrl::fromEncoded(first.value(1));
                request.path = target.path(QUrl::FullyEncoded);
                request.query = QUrlQuery(target);
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon > 0)
                        request.headers.append(
                            {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
                }
                m_server->onUpgrade(socket, request);
                return;
            }
            addPendingConnection(socket);
            // The request arrived before Qt's server had the socket, so the signal is repeated by
            // hand. Without it, a request already complete could wait for data that never comes.
            emit socket->readyRead();
        });
    }

private:
    FakeHttpServer *m_server;
};

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QAbstractHttpServer(parent) {
    m_front = new Front(this);
    m_front->listen(QHostAddress::LocalHost, 0);
    m_port = m_front->serverPort();
    bind(m_front);
}

FakeHttpServer::~FakeHttpServer() = default;

QString FakeHttpServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void FakeHttpServer::route(const QString &method, const QString &pathPattern, Handler handler) {
    // The anchors make the pattern cover the whole path, so "/a" does not match "/a/b".
    // Alternatives need a group of their own, since ^a|b$ anchors each half at one end only.
    m_routes.push_back({method, QRegularExpression(u'^' + pathPattern + u'$'), std::move(handler)});
}

void FakeHttpServer::injectFault(const QString &method, const QString &pathPattern, Fault fault,
                                 int times) {
    m_faults.push_back(
        {method, QRegularExpression(u'^' + pathPattern + u'$'), std::move(fault), times});
}

void FakeHttpServer::acceptWebSockets(const QString &path, UpgradeCheck check) {
    m_webSocketPath = path;
    m_upgradeCheck = std::move(check);
    // A later call replaces the path and the check but keeps the server, so newConnection is
    // connected once and a socket is announced once.
    if (!m_webSockets) {
        m_webSockets =
            new QWebSocketServer(QStringLiteral("fake"), QWebSocketServer::NonSecureMode, this);
        connect(m_webSockets, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *socket = m_webSockets->nextPendingConnection()) {
                socket->setParent(this);
                FakeRequest request;
                request.method = QStringLiteral("GET");
                request.path = socket->requestUrl().path();
                for (const QByteArray &name : socket->request().rawHeaderList())
                    request.headers.append({name, socket->request().rawHeader(name)});
                emit webSocketConnected(socket, request);
            }
        });
    }
}

int FakeHttpServer::count(const QString &method, const QString &path) const {
    return int(std::count_if(m_log.begin(), m_log.end(), [&](const FakeRequest &r) {
        return r.method == method && r.path == path;
    }));
}

void FakeHttpServer::onUpgrade(QTcpSocket *socket, const FakeRequest &request) {
    m_log.push_back(request);
    std::optional<FakeReply> refusal;
    // Without an earlier acceptWebSockets() call an upgrade ends here in a 404, so the handshake
    // below can rely on m_webSockets. An empty check accepts upgrades on the right path.
    if (!m_webSockets || request.path != m_webSocketPath)
        refusal = FakeReply::error(404, QStringLiteral("not_found"), QStringLiteral("no_route"));
    else if (m_upgradeCheck)
        refusal = m_upgradeCheck(request);
    if (refusal) {
        socket->readAll();
        FakeReply closing = *refusal;
        closing.headers.append(std::pair<QByteArray, QByteArray>("Connection", "close"));
        writeReply(socket, closing);
        socket->disconnectFromHost();
        return;
    }
    // The WebSocket server takes the socket over and shakes hands from the still unread request.
    // Its bytes were announced before it listened, hence the repeated signal.
    m_webSockets->handleConnection(socket);
    emit socket->readyRead();
}

FakeReply FakeHttpServer::dispatch(FakeRequest &request) {
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        if (it->method != request.method)
            continue;
        const auto match = it->pattern.match(request.path);
        if (!match.hasMatch())
            continue;
        // Index 0 is the whole match, so the groups start at 1. They are decoded only after
        // matching: "/f/([^/]+)" on "/f/a%2Fb" captures "a%2Fb", and the handler sees "a/b".
        for (const QString &captured : match.capturedTexts().mid(1))
            request.captures.append(QUrl::fromPercentEncoding(captured.toUtf8()));
        FakeReply reply = it->handler(request);
        if (m_afterRoute)
            m_afterRoute(request);
        return reply;
    }
    return FakeReply::error(404, QStringLiteral("not_found"), QStringLiteral("no_route"));
}

QByteArray FakeHttpServer::head(const FakeReply &reply) {
    QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.status) + " Fake\r\n";
    bool hasLength = false;
    for (const auto &[name, value] : reply.headers) {
        text += name + ": " + value + "\r\n";
        hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    if (!hasLength)
        text += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    return text + "\r\n";
}

void FakeHttpServer::writeReply(QTcpSocket *socket, const FakeReply &reply) {
    socket->write(head(reply) + reply.body);
    socket->flush();
}

bool FakeHttpServer::handleRequest(const QHttpServerRequest &httpRequest, QTcpSocket *socket) {
    FakeRequest request;
    const QMetaEnum methods = QMetaEnum::fromType<QHttpServerRequest::Method>();
    request.method = QString::fromLatin1(methods.valueToKey(int(httpRequest.method()))).toUpper();
    request.path = httpRequest.url().path(QUrl::FullyEncoded);
    request.query = httpRequest.query();
    for (const auto &[name, value] : httpRequest.headers())
        request.headers.append({name, value});
    request.body = httpRequest.body();
    m_log.push_back(request);

    std::optional<Fault> fault;
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->method == request.method && it->pattern.match(request.path).hasMatch()) {
            fault = it->fault;
            // The fault was copied above, so its entry can go when used up: with times 2 the count
            // falls to 1, then 0, and the second request removes it. The loop must stop there, as
            // erase() invalidates the iterator.
            if (--it->left <= 0)
                m_faults.erase(it);
            break;
        }
    }
    QPointer<QTcpSocket> guarded(socket);
    if (!fault) {
        writeReply(socket, dispatch(request));
        return true;
    }
    switch (fault->kind) {
    case Fault::Kind::reply:
        // This kind must carry a reply, as Fault::answer() does; delay, slowBody and truncate fall
        // back to the route without one.
        writeReply(socket, *fault->reply);
        break;
    case Fault::Kind::drop:
        socket->abort();
        break;
    case Fault::Kind::lostReply:
        dispatch(request);
        socket->abort();
        break;
    case Fault::Kind::stallHead:
        break;
    case Fault::Kind::delay: {
        // The route runs now and only its reply waits, so the server's state has already changed
        // while the client still hears nothing.
        const FakeReply reply = fault->reply ? *fault->reply : dispatch(request);
        QTimer::singleShot(fault->delayMs, socket, [guarded, reply] {
            if (guarded)
                writeReply(guarded, reply);
        });
        break;
    }
    case Fault::Kind::slowBody: {
        const FakeReply reply = fault->reply ? *fault->reply : dispatch(request);
        const int perByte = fault->delayMs;
        QTimer::singleShot(fault->headDelayMs, socket, [guarded, reply, perByte] {
            if (!guarded)
                return;
            guarded->write(head(reply));
            guarded->flush();
            auto *timer = new QTimer(guarded);
            auto sent = std::make_shared<qsizetype>(0);
            // The counter is shared because the lambda's own captures are const. With headDelayMs
            // 200, delayMs 50 and a 3-byte body, the head goes at about 200 ms, the bytes at 250,
            // 300 and 350, and the tick at 400 stops the timer. The connection stays open
            // afterwards.
            QObject::connect(timer, &QTimer::timeout, guarded, [guarded, reply, sent, timer] {
                if (!guarded)
                    return;
                if (*sent >= reply.body.size()) {
                    timer->stop();
                    return;
                }
                guarded->write(reply.body.mid(*sent, 1));
                guarded->flush();
                ++*sent;
            });
            timer->start(perByte);
        });
        break;
    }
    case Fault::Kind::truncate: {
        const FakeReply reply = fault->reply ? *fault->reply : dispatch(request);
        // The head still states the full length, so the client can tell the body is short: of 11
        // bytes announced, 5 are sent. disconnectFromHost() lets them go out first, where abort()
        // would discard them.
        socket->write(head(reply) + reply.body.left(reply.body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        break;
    }
    }
    return true;
}

void FakeHttpServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket) {
    writeReply(socket,
               FakeReply::error(404, QStringLiteral("not_found"), QStringLiteral("no_route")));
}

} // namespace qn::test
