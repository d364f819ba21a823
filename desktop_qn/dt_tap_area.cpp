/*
 * Calls one callback for a left-button release, either on the child, which is stretched over the
 * whole area, or on the area itself. An event filter sees the child's releases and
 * mouseReleaseEvent() the area's own.
 */
#include "desktop_qn/dt_tap_area.h"

#include <QMouseEvent>

namespace qn {

DtTapArea::DtTapArea(std::function<void()> onTap, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_child(child) {
    if (child) {
        child->setParent(this);
        child->installEventFilter(this);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

bool DtTapArea::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_child && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The widget that was pressed also gets the release after the pointer has left it, so the
        // position is checked and dragging off cancels the tap.
        if (mouse->button() == Qt::LeftButton &&
            m_child->rect().contains(mouse->position().toPoint()) && m_onTap)
            m_onTap();
    }
    // The event is not consumed, so the child still handles its own release.
    return false;
}

void DtTapArea::mouseReleaseEvent(QMouseEvent *event) {
    // A release that came up from the child was already counted by the filter.
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && rect().contains(pos) && !childAt(pos) && m_onTap)
        m_onTap();
}

void DtTapArea::resizeEvent(QResizeEvent *) {
    if (m_child)
        m_child->setGeometry(rect());
}

} // namespace qn
