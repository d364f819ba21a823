#include "engine/binary_messenger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace qn {
namespace {

// Makes sure a reply is given exactly once: a handler that forgets to answer
// (or answers twice) must not leave the caller waiting forever or resume it twice.
struct ReplyOnce {
    explicit ReplyOnce(BinaryMessenger::Reply reply)
        : reply(std::move(reply)) {}
    ~ReplyOnce() {
        // A message still queued when the application ends is dropped with its reply:
        // the event queue being emptied cannot take a new event.
        if (reply && !QCoreApplication::closingDown())
            deliver(std::nullopt);
    }
    void deliver(std::optional<QByteArray> value) {
        if (!reply)
            return;
        auto r = std::move(reply);
        reply = nullptr;
        QMetaObject::invokeMethod(
            context,
            [r = std::move(r), value = std::move(value)]() mutable { r(std::move(value)); },
            Qt::QueuedConnection);
    }
    BinaryMessenger::Reply reply;
    QObject *context = nullptr;
};

} // namespace

BinaryMessenger::BinaryMessenger(QObject *parent)
    : QObject(parent) {}

void BinaryMessenger::pair(BinaryMessenger &a, BinaryMessenger &b) {
    a.m_peer = &b;
    b.m_peer = &a;
}

void BinaryMessenger::setMessageHandler(const QString &channel, Handler handler) {
    if (handler)
        m_handlers.insert(channel, std::make_shared<Handler>(std::move(handler)));
    else
        m_handlers.remove(channel);
}

bool BinaryMessenger::hasHandler(const QString &channel) const {
    return m_handlers.contains(channel);
}

void BinaryMessenger::send(const QString &channel, const QByteArray &message, Reply onReply) {
    auto once = std::make_shared<ReplyOnce>(std::move(onReply));
    once->context = this;
    BinaryMessenger *receiver = m_peer ? m_peer.data() : this;
    QMetaObject::invokeMethod(
        receiver,
        [receiver, channel, message, once]() {
            const auto handler = receiver->m_handlers.value(channel);
            if (!handler) {
                once->deliver(std::nullopt);
                return;
            }
            (*handler)(message, [once](std::optional<QByteArray> reply) {
                once->deliver(std::move(reply));
            });
        },
        Qt::QueuedConnection);
}

} // namespace qn
