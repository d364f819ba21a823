#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

class QWebSocket;

namespace qn {

class CloudSyncApi;

struct LivePong {};
struct LiveHello {
    std::int64_t seq = 0;
    std::int64_t maxSchemaVersion = 0;
};
struct LiveChanged {
    std::int64_t seq = 0;
};
struct LiveMediaChanged {
    std::int64_t seq = 0;
};
using LiveMessage = std::variant<LivePong, LiveHello, LiveChanged, LiveMediaChanged>;

// A frame of the live socket; none for anything this version does not know.
std::optional<LiveMessage> decodeLiveMessage(const QString &text);

struct LiveChannelTiming {
    std::chrono::milliseconds ping{30000};
    std::chrono::milliseconds reconnectBase{2000};
    std::chrono::milliseconds reconnectMax{60000};
};

// The one WebSocket that announces new records while signed in. It reconnects after a
// failure with a delay that doubles up to a minute, and stays down once disabled.
class LiveChannel : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const LiveHello &)> hello;
        std::function<void(std::int64_t)> changed;
        std::function<void(std::int64_t)> mediaChanged;
        std::function<void(bool)> realtime;
        // The handshake was refused as unauthorised; the channel still tries again.
        std::function<void()> unauthorised;
    };
    LiveChannel(CloudSyncApi &api, Callbacks callbacks, LiveChannelTiming timing = {},
                QObject *parent = nullptr);
    ~LiveChannel() override;

    void start();
    void disconnectChannel();
    // Connects at once when waiting for a reconnect.
    void resume();

    bool isEnabled() const { return m_enabled; }
    bool isOpen() const { return m_socket != nullptr; }
    bool isReconnectPending() const { return m_reconnectTimer.isActive(); }
    std::chrono::milliseconds reconnectDelay() const { return m_reconnectDelay; }

signals:
    // Each wait before the next connect, as it is armed.
    void reconnectScheduled(qint64 delayMs);

private:
    QCoro::Task<> connectChannel();
    void onFrame(const QString &text);
    void onLost();
    void stopSocket();
    void scheduleReconnect();

    CloudSyncApi &m_api;
    Callbacks m_callbacks;
    LiveChannelTiming m_timing;
    QWebSocket *m_socket = nullptr;
    QTimer m_pingTimer;
    QTimer m_reconnectTimer;
    std::chrono::milliseconds m_reconnectDelay{0};
    bool m_enabled = false;
    bool m_connecting = false;
    int m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
