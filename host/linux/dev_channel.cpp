/*
 * Answers the developer harness on quillnest/dev: it can signal this process to end, knock on the
 * reopen socket, or take a snapshot of the main window. The first two only start something, and
 * their effect comes through the event loop later.
 */
#include "host/linux/dev_channel.h"

#include <QGuiApplication>
#include <QLocalSocket>
#include <QWidget>
#include <QWindow>
#include <csignal>
#include <unistd.h>

namespace qn::host {

DevChannel::DevChannel(BinaryMessenger &hostMessenger, QString reopenSocket,
                       std::function<QWidget *()> mainWindow, QObject *parent)
    : QObject(parent)
    , m_channel(std::make_unique<MethodChannel>(hostMessenger, QStringLiteral("quillnest/dev")))
    , m_reopenSocket(std::move(reopenSocket))
    , m_mainWindow(std::move(mainWindow)) {
    m_channel->setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
}

DevChannel::~DevChannel() {
    // The handler captures this, so it is removed before the members it uses are destroyed.
    m_channel->setMethodCallHandler({});
}

QCoro::Task<EncodableValue> DevChannel::handle(MethodCall call) {
    // True means the signal was sent, not that the process will end. The exit signals must be
    // installed first, since SIGTERM by default ends the process at once.
    if (call.method == "requestExit") {
        // Delivered after this reply, through the same handler a session's SIGTERM takes.
        co_return EncodableValue(::kill(::getpid(), SIGTERM) == 0);
    }
    if (call.method == "reopen")
        co_return EncodableValue(sendReopen());
    if (call.method == "state")
        co_return EncodableValue(readState());
    throw MissingPluginException("quillnest/dev: " + call.method);
}

// True means only that a connection was started; a later failure is not reported and just deletes
// the socket.
bool DevChannel::sendReopen() {
    if (m_reopenSocket.isEmpty())
        return false;
    // Our own listener takes it from the event loop, after this reply.
    auto *socket = new QLocalSocket(this);
    connect(socket, &QLocalSocket::connected, socket, [socket] {
        socket->write("reopen\n");
        socket->flush();
        socket->disconnectFromServer();
    });
    // Deletion is deferred because these signals come from the socket itself. If both arrive, it
    // is still deleted once.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::errorOccurred, socket, &QObject::deleteLater);
    socket->connectToServer(m_reopenSocket);
    return true;
}

EncodableMap DevChannel::readState() const {
    // Both pointers may be null: there may be no main window, and a widget has no window handle
    // before its native window exists.
    QWidget *window = m_mainWindow ? m_mainWindow() : nullptr;
    QWindow *handle = window ? window->windowHandle() : nullptr;
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    EncodableMap state;
    // A desktop process with a window is always a regular application here.
    state.emplace_back("activationPolicy", std::int64_t(0));
    state.emplace_back("active", active);
    // The window system gives the focus window only to the frontmost application.
    state.emplace_back("frontmostIsMe", QGuiApplication::focusWindow() != nullptr);
    state.emplace_back("keyWindow", window != nullptr && window->isActiveWindow());
    // Opacity runs from 0 to 1, so -1 marks a missing window.
    state.emplace_back("alpha", window ? window->windowOpacity() : -1.0);
    state.emplace_back("ignoresMouse", handle != nullptr &&
                                           handle->flags().testFlag(Qt::WindowTransparentForInput));
    // Exposed and visible can differ: a widget may count as visible while the window system shows
    // none of it.
    state.emplace_back("onScreen", handle != nullptr && handle->isExposed());
    state.emplace_back("nativeVisible", window != nullptr && window->isVisible());
    return state;
}

} // namespace qn::host
