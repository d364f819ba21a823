/*
 * Draws an on/off switch from a single position between 0 and 1. setValue records the new state at
 * once and lets an animation move the position towards it; painting derives both the track colour
 * and the thumb's place from that position, so the two stay in step. Sizes come from one geometry
 * table, and colours are looked up at each paint, so a scope change needs only a repaint.
 */
#include "component_qn/qn_switch.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_scope.h"

#include <QEasingCurve>
#include <QPainter>
#include <cmath>

namespace qn {

QString qnSwitchSizeText(QnSwitchSize size) {
    return enumText(size);
}

QnSwitchGeometry qnSwitchGeometry(QnSwitchSize size) {
    switch (size) {
    case QnSwitchSize::medium:
        return {QSizeF(52, 30), 10, 24, 7};
    case QnSwitchSize::small:
        return {QSizeF(52, 27), 9, 21, 6};
    case QnSwitchSize::xs:
        break;
    }
    // The thumb leaves (24.3 - 18.9) / 2 = 2.7 px above and below here, against 3 px for the two
    // larger sizes.
    return {QSizeF(40.8, 24.3), 8.1, 18.9, 5.4};
}

QnSwitch::QnSwitch(QnSwitchSize size, QWidget *parent)
    : QWidget(parent)
    , m_size(size) {
    // Mouse events pass through to the widget underneath, so a click on the drawing reaches the
    // owner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // This ease-in-out curve is symmetric: half the time gives half the way, and on and off look
    // alike.
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_animation.setEasingCurve(curve);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_position = v.toDouble();
        update();
    });
}

void QnSwitch::setValue(bool value) {
    if (value == m_value)
        return;
    m_value = value;
    const double target = value ? 1.0 : 0.0;
    // start() does nothing on a running animation, so it must be stopped first. In the hidden case
    // this also keeps an old slide from overwriting the jump below.
    m_animation.stop();
    if (!isVisible()) {
        m_position = target;
        update();
        return;
    }
    m_animation.setDuration(tokens::kSwitchMs);
    // Starting from the drawn position avoids a jump when the value flips mid-slide: at 0.4 on the
    // way to on, it turns back from 0.4.
    m_animation.setStartValue(m_position);
    m_animation.setEndValue(target);
    m_animation.start();
}

QSize QnSwitch::sizeHint() const {
    const auto g = qnSwitchGeometry(m_size);
    // Rounded up so that fractional tracks fit: 40.8 by 24.3 becomes 41 by 25, and paintEvent
    // centres the track in the spare part.
    return {static_cast<int>(std::ceil(g.track.width())),
            static_cast<int>(std::ceil(g.track.height()))};
}

bool QnSwitch::event(QEvent *event) {
    if (event->type() == kQnScopeChangedEvent)
        update();
    return QWidget::event(event);
}

//  +--------------------------------------+   track: trackRadius corners
//  | 3 +-------+                          |   thumb: thumbEdge square, inset 3,
//  |   | thumb |  ->  slides to the right |          slides left (off) to right (on)
//  |   +-------+                          |
//  +--------------------------------------+
void QnSwitch::paintEvent(QPaintEvent *) {
    const ThemePalette &palette = themePaletteOf(this);
    const auto g = qnSwitchGeometry(m_size);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(
        QPointF((width() - g.track.width()) / 2.0, (height() - g.track.height()) / 2.0), g.track);
    p.setPen(Qt::NoPen);
    p.setBrush(lerpColour(palette.switchTrackOff(), palette.switchTrackOn(), m_position));
    p.drawRoundedRect(track, g.trackRadius, g.trackRadius);
    constexpr double kInset = 3.0;
    // The medium size gives 52 - 6 - 24 = 22, so the thumb's left edge runs from 3 to 25 within
    // the track.
    const double travel = track.width() - 2 * kInset - g.thumbEdge;
    const QRectF thumb(track.left() + kInset + travel * m_position,
                       track.top() + (track.height() - g.thumbEdge) / 2.0, g.thumbEdge,
                       g.thumbEdge);
    p.setBrush(palette.switchThumb());
    p.drawRoundedRect(thumb, g.thumbRadius, g.thumbRadius);
}

} // namespace qn
