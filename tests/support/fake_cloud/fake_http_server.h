#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

class QWebSocket;
class QWebSocketServer;

namespace qn::test {

using RawHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One request as a route sees it.
struct FakeRequest {
    QString method; // "GET", "POST", …
    QString path;   // as sent, percent-encoded: an encoded "/" stays inside its segment
    QUrlQuery query;
    RawHeaders headers;
    QByteArray body;
    QStringList captures; // the route pattern's groups, decoded
    std::optional<QByteArray> header(const QByteArray &name) const;
    // The bearer token of the Authorization header, if any.
    std::optional<QString> bearer() const;
    // The body as JSON; discarded when it is not JSON.
    nlohmann::ordered_json json() const;
};

struct FakeReply {
    int status = 200;
    RawHeaders headers;
    QByteArray body;

    static FakeReply json(int status, const nlohmann::ordered_json &body);
    static FakeReply error(int status, const QString &error, const QString &message);
    static FakeReply empty(int status = 204);
};

// What a fault does to the next matching requests.
struct Fault {
    enum class Kind {
        reply,     // answers with the given reply instead of the route
        drop,      // closes the connection without an answer
        stallHead, // never answers
        delay,     // answers the route's reply (or the given one) after delayMs
        slowBody,  // sends the head at once, then the body a byte every delayMs
        truncate,  // sends the head and half the body, then closes
        lostReply, // runs the route, then closes without an answer: done, but unheard
    };
    Kind kind = Kind::reply;
    std::optional<FakeReply> reply;
    int delayMs = 0;
    int headDelayMs = 0; // slowBody: the head comes after this long

    static Fault answer(FakeReply reply) { return {Kind::reply, std::move(reply), 0, 0}; }
    static Fault status(int status, const QString &error = QStringLiteral("internal"),
                        const QString &message = QStringLiteral("boom")) {
        return answer(FakeReply::error(status, error, message));
    }
    static Fault malformed(int status, QByteArray body) {
        return answer({status, {}, std::move(body)});
    }
    // The HTTP client sends a request again once when its connection closed
    // unanswered, so a drop that must be seen is injected for several requests.
    static Fault drop() { return {Kind::drop, std::nullopt, 0, 0}; }
    static Fault stallHead() { return {Kind::stallHead, std::nullopt, 0, 0}; }
    static Fault delay(int ms) { return {Kind::delay, std::nullopt, ms, 0}; }
    static Fault slowBody(int msPerByte, int headDelayMs = 0) {
        return {Kind::slowBody, std::nullopt, msPerByte, headDelayMs};
    }
    static Fault truncate() { return {Kind::truncate, std::nullopt, 0, 0}; }
    static Fault lostReply() { return {Kind::lostReply, std::nullopt, 0, 0}; }
};

// An HTTP server on 127.0.0.1 with a random port, built on Qt's HTTP server: a
// routing table of (method, path pattern) → handler, faults that take the place of
// the next matching answers, and a log of every request. WebSocket upgrades are
// offered to a hook before the handshake, so it can refuse them with a status.
class FakeHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<FakeReply(const FakeRequest &)>;
    // Gives nullopt to accept the upgrade, or the refusing reply.
    using UpgradeCheck = std::function<std::optional<FakeReply>(const FakeRequest &)>;

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    quint16 port() const { return m_port; }
    QString baseUrl() const;

    // Later routes win over earlier ones for the same request, so a test can
    // replace one answer of a ready-made server.
    void route(const QString &method, const QString &pathPattern, Handler handler);
    // The next `times` requests matching method and path pattern get the fault.
    void injectFault(const QString &method, const QString &pathPattern, Fault fault, int times = 1);
    void clearFaults() { m_faults.clear(); }
    // Runs after every route has answered a request (its reply may still be lost by a
    // fault), so a test can change the server's state between a request and its retry.
    void setAfterRoute(std::function<void(const FakeRequest &)> hook) {
        m_afterRoute = std::move(hook);
    }

    void acceptWebSockets(const QString &path, UpgradeCheck check);

    const std::vector<FakeRequest> &requests() const { return m_log; }
    int count(const QString &method, const QString &path) const;
    void clearLog() { m_log.clear(); }

signals:
    void webSocketConnected(QWebSocket *socket, const FakeRequest &request);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    class Front;
    struct Route {
        QString method;
        QRegularExpression pattern;
        Handler handler;
    };
    struct PendingFault {
        QString method;
        QRegularExpression pattern;
        Fault fault;
        int left;
    };
    void onUpgrade(QTcpSocket *socket, const FakeRequest &request);
    FakeReply dispatch(FakeRequest &request);
    static void writeReply(QTcpSocket *socket, const FakeReply &reply);
    static QByteArray head(const FakeReply &reply);

    Front *m_front = nullptr;
    QWebSocketServer *m_webSockets = nullptr;
    QString m_webSocketPath;
    UpgradeCheck m_upgradeCheck;
    quint16 m_port = 0;
    std::vector<Route> m_routes;
    std::function<void(const FakeRequest &)> m_afterRoute;
    std::vector<PendingFault> m_faults;
    std::vector<FakeRequest> m_log;

    friend class Front;
};

} // namespace qn::test
