/*
 * Carries reopen and exit requests between processes and the application. A later launch writes
 * "reopen" to the local socket; the instance listening there passes it on over the method channel.
 * The exit question takes the same channel and brings back a yes or no.
 */
#include "host/linux/window_channel.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

namespace qn::host {

WindowChannel::WindowChannel(BinaryMessenger &hostMessenger, QObject *parent)
    : QObject(parent)
    , m_channel(
          std::make_unique<MethodChannel>(hostMessenger, QStringLiteral("desktop_qn/window"))) {
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains("reopen"))
                    sendReopen();
            });
        }
    });
}

bool WindowChannel::askRunningInstanceToReopen(const QString &socketPath, int waitMs) {
    if (socketPath.isEmpty())
        return false;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(500)) {
            socket.write("reopen\n");
            const bool sent = socket.waitForBytesWritten(500);
            socket.disconnectFromServer();
            return sent;
        }
        // Checked after a failed try, so even a waitMs of 0 tries once, and the last try may run
        // past the limit.
        if (waited.elapsed() >= waitMs)
            return false;
        QThread::msleep(100);
    }
}

bool WindowChannel::listen(const QString &socketPath) {
    if (socketPath.isEmpty())
        return false;
    // A socket file left by a process that crashed would make listen() fail with the address in
    // use.
    QLocalServer::removeServer(socketPath);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    return m_server.listen(socketPath);
}

void WindowChannel::sendReopen() {
    // The channel is a parameter, not a capture: the coroutine's frame keeps its parameters, while
    // the lambda is gone once this statement ends.
    [](MethodChannel *channel) -> QCoro::Task<> {
        try {
            co_await channel->invokeMethod(std::string("reopen"));
        } catch (const std::exception &) {
        }
    }(m_channel.get());
}

QCoro::Task<bool> WindowChannel::askExit() {
    try {
        const EncodableValue reply = co_await m_channel->invokeMethod(std::string("exitRequested"));
        const auto *text = reply.as<std::string>();
        // A reply that is not a string gives a null text and so counts as agreement.
        const bool exit = !(text && *text == "cancel");
        co_return exit;
    } catch (const std::exception &) {
    }
    co_return true;
}

} // namespace qn::host
