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

    // True when the instance listening at socketPath took the request. Waits up to
    // waitMs for it to listen, since both may have been started at the same moment.
    static bool askRunningInstanceToReopen(const QString &socketPath, int waitMs = 5000);
    // Starts listening for later launches. Only the holder of the data folder's lock
    // calls it, so a socket already at the path is a stale one and is removed.
    bool listen(const QString &socketPath);

    void sendReopen();
    // "cancel" keeps the process; anything else (also no answer) ends it.
    QCoro::Task<bool> askExit();

private:
    std::unique_ptr<MethodChannel> m_channel;
    QLocalServer m_server;
};

} // namespace qn::host
