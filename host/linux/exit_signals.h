#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace qn::host {

// SIGTERM, SIGINT and SIGHUP as the system's request to end the process: the
// handler only writes the signal's number into a pipe, and the event loop reads it
// and emits exitRequested, so everything after runs as ordinary UI-thread code.
class ExitSignals : public QObject {
    Q_OBJECT
public:
    explicit ExitSignals(QObject *parent = nullptr);
    ~ExitSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void exitRequested(int signalNumber);

private:
    void readPipe();
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// Asks the application to get ready to end (close guards and flush hooks, through
// the engine's exit request), then quits: when it has answered or after limitMs,
// whichever comes first. The answer does not keep the process: the system asked.
QCoro::Task<> exitWithin(int limitMs, std::function<QCoro::Task<bool>()> askApp,
                         std::function<void()> quit);

// The session manager's logout: the same request, answered before this returns (a
// nested event loop runs meanwhile), as the session manager expects. False only
// when the application answered "cancel" within limitMs.
bool answerLogout(int limitMs, std::function<QCoro::Task<bool>()> askApp);

} // namespace qn::host
