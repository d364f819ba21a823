/*
 * Keeps one WebSocket open while enabled and turns its frames into callbacks. connectChannel opens
 * the socket and wires its signals, onFrame decodes and dispatches, and onLost tears down and arms
 * the reconnect timer, which leads back to connectChannel. At most one connect runs at a time.
 * Since that connect is a coroutine, the channel may be stopped, restarted or destroyed while it
 * waits, so it checks its state again before using the result.
 */
#include "app/sync/live_channel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>
#include <nlohmann/json.hpp>

#include "app/account/cloud_errors.h"
#include "app/sync/cloud_sync_api.h"
#include "core/json_depth.h"

namespace qn {

std::optional<LiveMessage> decodeLiveMessage(const QString &text) {
    if (text == u"pong")
        return LivePong{};
    const auto json = parseBoundedJson<nlohmann::ordered_json>(text.toStdString());
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto seq = json.find("seq");
    const auto serverTime = json.find("server_time");
    const auto type = json.find("type");
    // All three fields are required, even for kinds that use only the number: a frame without an
    // integer "server_time" is dropped whole.
    if (seq == json.end() || !seq->is_number_integer() || serverTime == json.end() ||
        !serverTime->is_number_integer() || type == json.end() || !type->is_string())
        return std::nullopt;
    const std::int64_t n = seq->get<std::int64_t>();
    const std::string kind = type->get<std::string>();
    if (kind == "hello") {
        // The schema version is optional: a hello without it, or with a non-integer, is still
        // accepted and reports 0.
        const auto max = json.find("max_schema_version");
        return LiveHello{n, max != json.end() && max->is_number_integer() ? max->get<std::int64_t>()
                                                                          : 0};
    }
    if (kind == "changed")
        return LiveChanged{n};
    if (kind == "media_changed")
        return LiveMediaChanged{n};
    return std::nullopt;
}

namespace {
// Never destroyed from inside one of its own signals, where a connect may complete.
void dropSocket(std::unique_ptr<QWebSocket> socket) {
    if (!socket)
        return;
    socket->abort();
    socket.release()->deleteLater();
}
} // namespace

LiveChannel::LiveChannel(CloudSyncApi &api, Callbacks callbacks, LiveChannelTiming timing,
                         QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_callbacks(std::move(callbacks))
    , m_timing(timing) {
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] { auto run = connectChannel(); });
    connect(&m_pingTimer, &QTimer::timeout, this, [this] {
        if (m_socket)
            m_socket->sendTextMessage(QStringLiteral("ping"));
    });
}

LiveChannel::~LiveChannel() {
    *m_alive = false;
    // Signals are cut before the abort, so that closing the socket cannot call back into a channel
    // being destroyed.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
}

void LiveChannel::start() {
    if (m_enabled)
        return;
    m_enabled = true;
    m_reconnectDelay = std::chrono::milliseconds(0);
    auto run = connectChannel();
}

QCoro::Task<> LiveChannel::connectChannel() {
    if (!m_enabled || m_socket || m_connecting)
        co_return;
    m_connecting = true;
    // disconnectChannel raises the generation, so comparing it after the wait tells whether this
    // attempt still belongs to the current session.
    const int generation = m_generation;
    std::weak_ptr<bool> alive = m_alive;
    std::unique_ptr<QWebSocket> socket;
    bool retry = false;
    bool unauthorised = false;
    try {
        socket = co_await m_api.openLiveSocket();
    } catch (const SyncNetworkException &e) {
        retry = true;
        unauthorised = e.kind == QLatin1String(CloudSyncApi::kRefusedHandshake);
    } catch (const SyncApiException &) {
        retry = true;
    } catch (const SyncSessionLostException &) {
    } catch (const SyncSignedOutException &) {
    }
    // m_alive dies with the channel, so an expired pointer means that no member may be touched any
    // more; the socket is a local and can still be dropped.
    if (alive.expired()) {
        dropSocket(std::move(socket));
        co_return;
    }
    m_connecting = false;
    if (generation != m_generation) {
        // Disconnected meanwhile: whatever this attempt brought belongs to the old
        // session. A start since then found this connect running and left the work
        // to it, so the new session connects now.
        dropSocket(std::move(socket));
        if (m_enabled)
            auto run = connectChannel();
        co_return;
    }
    if (!socket) {
        // Network and API errors are worth another try. A lost session or a sign-out is not: the
        // channel disables itself until start is called again.
        if (retry)
            scheduleReconnect();
        else
            m_enabled = false;
        // Runs after the reconnect is armed, so a callback that calls disconnectChannel also
        // cancels that wait.
        if (unauthorised && m_callbacks.unauthorised)
            m_callbacks.unauthorised();
        co_return;
    }
    if (!m_enabled) {
        dropSocket(std::move(socket));
        co_return;
    }
    m_socket = socket.release();
    m_socket->setParent(nullptr);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &LiveChannel::onFrame);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this] { onFrame(QString()); });
    connect(m_socket, &QWebSocket::disconnected, this, &LiveChannel::onLost);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this] { onLost(); });
    m_pingTimer.start(m_timing.ping);
}

void LiveChannel::onFrame(const QString &text) {
    const auto message = decodeLiveMessage(text);
    if (!message)
        return;
    if (const auto *hello = std::get_if<LiveHello>(&*message)) {
        // The delay is reset by the hello, not by the opened socket: a server that accepts and
        // drops the connection before greeting still meets growing waits.
        m_reconnectDelay = std::chrono::milliseconds(0);
        if (m_callbacks.realtime)
            m_callbacks.realtime(true);
        if (m_callbacks.hello)
            m_callbacks.hello(*hello);
    } else if (const auto *changed = std::get_if<LiveChanged>(&*message)) {
        if (m_callbacks.changed)
            m_callbacks.changed(changed->seq);
    } else if (const auto *media = std::get_if<LiveMediaChanged>(&*message)) {
        if (m_callbacks.mediaChanged)
            m_callbacks.mediaChanged(media->seq);
    }
}

void LiveChannel::onLost() {
    // One failure can raise both error and disconnected; the second finds no socket and does
    // nothing.
    if (!m_socket)
        return;
    stopSocket();
    scheduleReconnect();
}

void LiveChannel::stopSocket() {
    m_pingTimer.stop();
    // The member is emptied before the realtime callback runs, so isOpen is already false for
    // whoever it informs.
    QWebSocket *socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (m_callbacks.realtime)
        m_callbacks.realtime(false);
}

void LiveChannel::scheduleReconnect() {
    // A wait already armed stands, and a repeated failure does not double the delay.
    if (!m_enabled || m_reconnectTimer.isActive())
        return;
    // With the default timing the waits are 2000, 4000, 8000, 16000 and 32000 ms, then 60000,
    // because 64000 is cut to the maximum.
    m_reconnectDelay = m_reconnectDelay == std::chrono::milliseconds(0) ? m_timing.reconnectBase
                                                                        : m_reconnectDelay * 2;
    m_reconnectDelay = std::min(m_reconnectDelay, m_timing.reconnectMax);
    m_reconnectTimer.start(m_reconnectDelay);
    emit reconnectScheduled(m_reconnectDelay.count());
}

void LiveChannel::disconnectChannel() {
    m_enabled = false;
    ++m_generation;
    m_reconnectTimer.stop();
    stopSocket();
}

void LiveChannel::resume() {
    if (!m_enabled || m_socket || m_connecting)
        return;
    // A timer left running would make scheduleReconnect ignore a failure of this attempt; the zero
    // delay makes the next wait start from the base again.
    m_reconnectTimer.stop();
    m_reconnectDelay = std::chrono::milliseconds(0);
    auto run = connectChannel();
}

} // namespace qn
