#pragma once

#include <QLocalServer>
#include <QObject>
#include <memory>

#include "engine/method_channel.h"

namespace qn::host {

// The host's side of desktop_qn/window on Linux: a second launch of the program asks
// this one to reopen its window, and the window really closing (after the app
// approved quitting) asks the app whether to exit.
class WindowChannel : public QObject {
    Q_OBJECT
public:
    explicit WindowChannel(BinaryMessenger &hostMessenger, QObject *parent = nullptr);

    // True when another instance runs: it was asked to reopen, and this one should end.
    static bool askRunningInstanceToReopen(const QString &serverName);
    // Starts listening for later launches.
    bool listen(const QString &serverName);

    void sendReopen();
    // "cancel" keeps the process; anything else (also no answer) ends it.
    QCoro::Task<bool> askExit();

private:
    std::unique_ptr<MethodChannel> m_channel;
    QLocalServer m_server;
};

} // namespace qn::host
