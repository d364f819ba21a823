/*
 * Turns a left-button drag into start, delta and end callbacks. m_lastX is both the last pointer
 * position and the sign that a drag is running: the press sets it, each move replaces it, and
 * release, hiding, a lost grab or a deactivated window clear it through endDrag().
 */
#include "desktop_qn/dt_resize_handle.h"

#include <QMouseEvent>

namespace qn {

DtResizeHandle::DtResizeHandle(Callbacks callbacks, const QString &semanticLabel, QWidget *parent)
    : QWidget(parent)
    , m_callbacks(std::move(callbacks)) {
    setCursor(Qt::SplitHCursor);
    setAccessibleName(semanticLabel);
    setAttribute(Qt::WA_NoSystemBackground);
}

void DtResizeHandle::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_lastX)
        return;
    m_lastX = event->globalPosition().x();
    if (m_callbacks.onResizeStart)
        m_callbacks.onResizeStart();
}

void DtResizeHandle::mouseMoveEvent(QMouseEvent *event) {
    if (!m_lastX) {
        event->ignore();
        return;
    }
    event->accept();
    // Global, because the handle may itself move as the pane resizes, which would shift local
    // coordinates. Moving from 500 to 503 reports 3.
    const double x = event->globalPosition().x();
    const double dx = x - *m_lastX;
    m_lastX = x;
    if (dx != 0 && m_callbacks.onResize)
        m_callbacks.onResize(dx);
}

void DtResizeHandle::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !m_lastX) {
        event->ignore();
        return;
    }
    event->accept();
    endDrag();
}

void DtResizeHandle::cancelDrag() {
    endDrag();
}

void DtResizeHandle::endDrag() {
    if (!m_lastX)
        return;
    // Cleared before the callback, so an owner that hides the handle there causes no second end.
    m_lastX.reset();
    if (m_callbacks.onResizeEnd)
        m_callbacks.onResizeEnd();
}

void DtResizeHandle::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    endDrag();
}

bool DtResizeHandle::event(QEvent *event) {
    // The pointer was taken away (a popup, a window change): the drag is cancelled.
    if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::WindowDeactivate)
        endDrag();
    return QWidget::event(event);
}

} // namespace qn
