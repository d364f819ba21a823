#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace qn::host {

// A test run in the background: the environment holds QUILLNEST_PROVA_FUNDO with the
// exact value "1". Read anew on every use.
bool isBackgroundOnlyValue(const std::optional<QByteArray> &value);
bool backgroundOnly();

// The look of a background run: the window exists and is shown, but cannot be seen,
// lets the pointer through to what lies under it and does not take the focus from the
// user's own work when it shows.
void applyBackgroundOnlyLook(QWidget &window);

// When the process ends after its main window closes. The application hides the
// window when the close button should keep it running, so a close that gets through
// is one the application agreed to (or one before it was there to ask): the host then
// asks it to exit, on the next turn of the event loop, and quits unless it answers
// "cancel". Other windows closing change nothing. Its filter must be installed before
// the application's own, so it only sees the closes the application lets through.
class MainWindowClosing : public QObject {
    Q_OBJECT
public:
    MainWindowClosing(QWidget &window, std::function<QCoro::Task<bool>()> askExit,
                      std::function<void()> quit, QObject *parent = nullptr);

    bool windowClosed() const { return m_windowClosed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> askAndQuit();

    QPointer<QWidget> m_window;
    std::function<QCoro::Task<bool>()> m_askExit;
    std::function<void()> m_quit;
    bool m_windowClosed = false;
    bool m_asking = false;
};

} // namespace qn::host
