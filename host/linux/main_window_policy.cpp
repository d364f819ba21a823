/*
 * Gives a background run its invisible look, and ends the process after the main window closes.
 * The event filter notices an accepted close and hands over to a coroutine, which awaits the exit
 * question and calls the quit function if the answer is yes.
 */
#include "host/linux/main_window_policy.h"

#include <QEvent>
#include <QTimer>

namespace qn::host {

bool isBackgroundOnlyValue(const std::optional<QByteArray> &value) {
    return value && *value == "1";
}

bool backgroundOnly() {
    constexpr const char *kVariable = "QUILLNEST_PROVA_FUNDO";
    return isBackgroundOnlyValue(qEnvironmentVariableIsSet(kVariable)
                                     ? std::optional<QByteArray>(qgetenv(kVariable))
                                     : std::nullopt);
}

void applyBackgroundOnlyLook(QWidget &window) {
    window.setWindowOpacity(0.0);
    window.setWindowFlag(Qt::WindowTransparentForInput, true);
    window.setAttribute(Qt::WA_ShowWithoutActivating, true);
}

MainWindowClosing::MainWindowClosing(QWidget &window, std::function<QCoro::Task<bool>()> askExit,
                                     std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_window(&window)
    , m_askExit(std::move(askExit))
    , m_quit(std::move(quit)) {
    // Qt runs the filter installed last first, so one added later can stop a close before it gets
    // here.
    window.installEventFilter(this);
}

bool MainWindowClosing::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::Close && event->isAccepted()) {
        m_windowClosed = true;
        // After the close has finished, whether the window was shown or hidden.
        QTimer::singleShot(0, this, [this] { askAndQuit(); });
    }
    // The filter only watches: returning false lets the close reach the window.
    return false;
}

QCoro::Task<> MainWindowClosing::askAndQuit() {
    // A second close while the answer is pending shares it.
    if (m_asking)
        co_return;
    m_asking = true;
    // This object may be destroyed while the answer is pending. The pointer is null then, and no
    // member may be touched.
    QPointer<MainWindowClosing> self(this);
    const bool exit = co_await m_askExit();
    if (!self)
        co_return;
    m_asking = false;
    if (exit)
        m_quit();
}

} // namespace qn::host
