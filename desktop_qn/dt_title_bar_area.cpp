/*
 * Turns left-button events on a widget into window moves and title-bar double-click actions. The
 * event filter hands presses to press(), which pairs two of them by time and distance, and starts
 * a move once the pointer has gone far enough from the press. Both outcomes go through m_actions,
 * which is either given by the caller or built to act on the area's top-level window. A separate
 * function at the end brings the main window forward.
 */
#include "desktop_qn/dt_title_bar_area.h"

#include <QApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QProcess>
#include <QWindow>

namespace qn {

// gsettings prints a string in single quotes with a newline after it, so both are stripped before
// the comparison. A value that is not listed here, such as toggle-maximize, falls through to zoom.
DtTitleBarDoubleClickAction titleBarActionFromDesktopSetting(QString value) {
    value = value.trimmed();
    if (value.size() >= 2 && value.front() == QLatin1Char('\'') &&
        value.back() == QLatin1Char('\''))
        value = value.mid(1, value.size() - 2);
    if (value == QLatin1String("minimize"))
        return DtTitleBarDoubleClickAction::minimize;
    if (value == QLatin1String("none") || value == QLatin1String("lower") ||
        value == QLatin1String("menu"))
        return DtTitleBarDoubleClickAction::none;
    return DtTitleBarDoubleClickAction::zoom;
}

DtTitleBarDoubleClickAction systemTitleBarDoubleClickAction() {
    // The static keeps the first answer for the life of the process, so a setting changed later is
    // not noticed. That first call blocks its caller while gsettings runs, with a wait of up to
    // 500 ms.
    static const DtTitleBarDoubleClickAction action = [] {
        QProcess gsettings;
        gsettings.start(QStringLiteral("gsettings"),
                        {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.wm.preferences"),
                         QStringLiteral("action-double-click-titlebar")});
        if (!gsettings.waitForFinished(500) || gsettings.exitStatus() != QProcess::NormalExit ||
            gsettings.exitCode() != 0) {
            gsettings.kill();
            return DtTitleBarDoubleClickAction::zoom;
        }
        return titleBarActionFromDesktopSetting(
            QString::fromUtf8(gsettings.readAllStandardOutput()));
    }();
    return action;
}

DtTitleBarArea::DtTitleBarArea(QWidget *area, std::optional<DtWindowActions> actions,
                               DtPressClock clock)
    : QObject(area)
    , m_area(area)
    , m_clock(std::move(clock)) {
    m_steady.start();
    if (!m_clock)
        m_clock = [this] { return m_steady.elapsed(); };
    m_actions = actions ? *actions : defaultActions();
    m_pressTimer.setSingleShot(true);
    m_pressTimer.setInterval(kDoublePressMs);
    connect(&m_pressTimer, &QTimer::timeout, this, [this] { m_lastPress.reset(); });
    area->installEventFilter(this);
}

DtWindowActions DtTitleBarArea::defaultActions() const {
    DtWindowActions actions;
    // The actions capture a copy of the QPointer, not this object, so they do nothing once the
    // area is gone.
    actions.startDragging = [area = m_area] {
        if (!area)
            return;
        if (QWindow *handle = area->window()->windowHandle())
            handle->startSystemMove();
    };
    actions.performTitleBarDoubleClick = [area = m_area] {
        if (!area)
            return;
        QWidget *top = area->window();
        if (!top->windowHandle())
            return;
        switch (systemTitleBarDoubleClickAction()) {
        case DtTitleBarDoubleClickAction::zoom:
            if (top->isMaximized())
                top->showNormal();
            else
                top->showMaximized();
            break;
        case DtTitleBarDoubleClickAction::minimize:
            top->showMinimized();
            break;
        case DtTitleBarDoubleClickAction::none:
            break;
        }
    };
    return actions;
}

bool DtTitleBarArea::isWaitingForSecondPress() const {
    // The clock is checked as well as the stored press, because a busy event loop can deliver a
    // press before the overdue timeout. The limit is exclusive: at 299 ms the wait is still on, at
    // 300 ms it is over.
    return m_lastPress && m_clock() - m_lastPressAt < kDoublePressMs;
}

void DtTitleBarArea::press(QPointF p) {
    // Presses at (10, 10) and (70, 90) lie exactly 100 px apart and still pair. A press too late
    // or too far away becomes the first of a new pair.
    if (isWaitingForSecondPress() && QLineF(*m_lastPress, p).length() <= kDoublePressDistance) {
        m_pressTimer.stop();
        // Forgotten before the action runs, so a third quick press starts a new pair instead of
        // firing again.
        m_lastPress.reset();
        if (m_actions.performTitleBarDoubleClick)
            m_actions.performTitleBarDoubleClick();
        return;
    }
    m_lastPress = p;
    m_lastPressAt = m_clock();
    m_pressTimer.start();
}

void DtTitleBarArea::expirePressTimer() {
    if (!m_pressTimer.isActive())
        return;
    m_pressTimer.stop();
    m_lastPress.reset();
}

bool DtTitleBarArea::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_area)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a quick pair as MouseButtonDblClick in place of
    // MouseButtonPress; without this case press() would miss it.
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            press(mouse->position());
            m_dragOrigin = mouse->position();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_dragOrigin && (mouse->buttons() & Qt::LeftButton) &&
            QLineF(*m_dragOrigin, mouse->position()).length() >=
                QApplication::startDragDistance()) {
            // Cleared first so that one press starts at most one move; the window system may take
            // over the pointer, and the release may then not arrive here.
            m_dragOrigin.reset();
            if (m_actions.startDragging)
                m_actions.startDragging();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_dragOrigin.reset();
        break;
    default:
        break;
    }
    return false;
}

void showMainWindow(QWidget *window, const std::function<void(bool)> &publishVisible) {
    if (!window)
        return;
    QWidget *top = window->window();
    // Taken before the window is shown, which would change the answer. Qt counts a minimised
    // window as visible, hence the second test.
    const bool wasVisible = top->isVisible() && !top->isMinimized();
    if (top->isMinimized())
        top->showNormal();
    else
        top->show();
    top->raise();
    top->activateWindow();
    if (!wasVisible && publishVisible)
        publishVisible(true);
}

} // namespace qn
