#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "engine/method_channel.h"

class QWidget;

namespace qn::host {

// The host's end of quillnest/dev on Linux: lets the developer harness send the
// process the system's own quit and reopen requests, and read what the window
// system tells of the process and its main window.
class DevChannel : public QObject {
    Q_OBJECT
public:
    // requestExit raises SIGTERM at this process (the exit signals answer it as the
    // session would); reopen connects to the reopen socket as a second launch does.
    DevChannel(BinaryMessenger &hostMessenger, QString reopenSocket,
               std::function<QWidget *()> mainWindow, QObject *parent = nullptr);
    ~DevChannel() override;

    // The state map, in its order.
    EncodableMap readState() const;

private:
    QCoro::Task<EncodableValue> handle(MethodCall call);
    bool sendReopen();

    std::unique_ptr<MethodChannel> m_channel;
    QString m_reopenSocket;
    std::function<QWidget *()> m_mainWindow;
};

} // namespace qn::host
