/*
 * Reports a size hint that moves from the child's old size to its new one, so the surrounding
 * layout follows step by step. A LayoutRequest for the child leads to retarget(), which animates
 * or jumps, and each step stores the shown size and calls updateGeometry(). The child itself is
 * laid out at its full hint in resizeEvent().
 */
#include "desktop_qn/dt_animated_resize.h"

#include <QEasingCurve>
#include <QEvent>

namespace qn {

DtAnimatedResize::DtAnimatedResize(QWidget *child, bool animate, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_animate(animate)
    , m_shown(child->sizeHint()) {
    child->setParent(this);
    child->installEventFilter(this);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1), QPointF(1, 1));
    m_animation.setEasingCurve(curve);
    m_animation.setDuration(250);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shown = v.toSize();
        updateGeometry();
    });
}

QSize DtAnimatedResize::sizeHint() const {
    return m_animate ? m_shown : m_child->sizeHint();
}

bool DtAnimatedResize::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_child && event->type() == QEvent::LayoutRequest)
        retarget();
    return false;
}

void DtAnimatedResize::retarget() {
    const QSize target = m_child->sizeHint();
    if (!m_animate || !isVisible()) {
        m_animation.stop();
        m_shown = target;
        updateGeometry();
        return;
    }
    // A running animation is retargeted even when the sizes match: passing 150 on the way to 200,
    // it would otherwise run on past a new target of 150.
    if (target == m_shown && m_animation.state() != QAbstractAnimation::Running)
        return;
    m_animation.stop();
    m_animation.setStartValue(m_shown);
    m_animation.setEndValue(target);
    m_animation.start();
}

void DtAnimatedResize::resizeEvent(QResizeEvent *) {
    // Top centre, clipped by this widget while the size changes.
    const QSize child = m_child->sizeHint().expandedTo(QSize(width(), 0));
    // A child wider than this widget gets a negative x: at width 100, a 140 wide child starts at
    // -20 and loses 20 on both sides.
    m_child->setGeometry((width() - child.width()) / 2, 0, child.width(),
                         qMax(height(), m_child->sizeHint().height()));
}

} // namespace qn
