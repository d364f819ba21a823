/*
 * Keeps a value and its target together and repaints the owner at each animation step. animateTo()
 * and animateFrom() go through run(), which animates only for a visible owner and a positive
 * duration and otherwise calls jumpTo(). An event filter notes whether the owner has been painted
 * since it was last hidden; until then animateTo() passes a zero duration.
 */
#include "desktop_qn/dt_animated_value.h"

#include <QEvent>

namespace qn {

DtAnimatedValue::DtAnimatedValue(QWidget *owner, double initial)
    : QObject(owner)
    , m_owner(owner)
    , m_value(initial)
    , m_target(initial) {
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_value = v.toDouble();
        m_owner->update();
    });
    m_owner->installEventFilter(this);
}

bool DtAnimatedValue::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_owner) {
        if (event->type() == QEvent::Paint)
            m_drawn = true;
        else if (event->type() == QEvent::Hide)
            m_drawn = false;
    }
    return false;
}

void DtAnimatedValue::animateTo(double target, int durationMs) {
    // Already there or on the way. Starting again for the same target would begin the full
    // duration anew at each call and delay the arrival.
    if (target == m_target &&
        (m_animation.state() == QAbstractAnimation::Running || m_value == target))
        return;
    run(m_value, target, m_drawn ? durationMs : 0);
}

void DtAnimatedValue::animateFrom(double start, double target, int durationMs) {
    run(start, target, durationMs);
}

void DtAnimatedValue::run(double start, double target, int durationMs) {
    m_animation.stop();
    if (durationMs <= 0 || !m_owner->isVisible()) {
        jumpTo(target);
        return;
    }
    m_value = start;
    m_target = target;
    m_animation.setDuration(durationMs);
    m_animation.setStartValue(start);
    m_animation.setEndValue(target);
    m_animation.start();
}

void DtAnimatedValue::jumpTo(double target) {
    // Stopped first, so that no later step overwrites the value set here.
    m_animation.stop();
    m_target = target;
    m_value = target;
    m_owner->update();
}

void DtAnimatedValue::finish() {
    jumpTo(m_target);
}

} // namespace qn
