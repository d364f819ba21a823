#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

#include "engine/engine_export.h"

namespace qn {

// Carries raw messages between the application and the host by channel name.
// Delivery is always queued on the event loop, as between two sides of an engine.
class QN_ENGINE_EXPORT BinaryMessenger : public QObject {
    Q_OBJECT
public:
    // Answers a message once; none means "nobody handles this".
    using Reply = std::function<void(std::optional<QByteArray>)>;
    using Handler = std::function<void(const QByteArray &message, Reply reply)>;

    explicit BinaryMessenger(QObject *parent = nullptr);

    // Joins two sides (application and host): what one sends reaches the other's
    // handlers. An unpaired messenger delivers to its own handlers.
    static void pair(BinaryMessenger &a, BinaryMessenger &b);

    // An empty handler removes the channel's handler.
    void setMessageHandler(const QString &channel, Handler handler);
    bool hasHandler(const QString &channel) const;

    // onReply runs queued; it gets none when no handler is installed or the
    // handler dropped its reply without answering.
    void send(const QString &channel, const QByteArray &message, Reply onReply);

    struct SendAwaiter {
        BinaryMessenger *messenger;
        QString channel;
        QByteArray message;
        std::optional<QByteArray> result;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            messenger->send(channel, message, [this, handle](std::optional<QByteArray> reply) {
                result = std::move(reply);
                handle.resume();
            });
        }
        std::optional<QByteArray> await_resume() { return std::move(result); }
    };
    SendAwaiter send(const QString &channel, const QByteArray &message) {
        return SendAwaiter{this, channel, message, std::nullopt};
    }

private:
    QHash<QString, std::shared_ptr<Handler>> m_handlers;
    QPointer<BinaryMessenger> m_peer;
};

} // namespace qn
