/*
 * Puts a drawn switch inside a frame that handles taps, states and accessibility. A tap only calls
 * the callback with the opposite value; the stored value, the accessible state and the drawing
 * change together in setValue(). Whether there is a callback also decides whether the switch can
 * be tapped and how strongly it is drawn.
 */
#include "desktop_qn/dt_switch.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

namespace qn {

namespace {
constexpr int kFramePadding = 2;
constexpr double kFrameRadius = 8;
} // namespace

DtSwitch::DtSwitch(bool value, std::function<void(bool)> onChanged, const QString &label,
                   QWidget *parent)
    : DtInteractive(parent)
    , m_value(value)
    , m_switch(new QnSwitch(QnSwitchSize::xs, this))
    , m_anim(this, tokens::kHoverMs) {
    setIsButton(false);
    setSemanticLabel(label);
    setExcludeContentSemantics(true);
    // Set directly here, because setValue() would return early: m_value already holds this value.
    setAccessibleChecked(value);
    m_switch->setValue(value);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setOnChanged(std::move(onChanged));
}

void DtSwitch::setOnChanged(std::function<void(bool)> onChanged) {
    m_onChanged = std::move(onChanged);
    // The lambda reads m_value when the tap comes, so it reports the opposite of the value at that
    // moment.
    if (m_onChanged)
        setOnTap([this] { m_onChanged(!m_value); });
    else
        setOnTap(nullptr);
    // Disabled: the drawing at 40 % opacity.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_switch->graphicsEffect());
    if (!m_onChanged) {
        // An effect left from an earlier call without a callback is used again.
        if (!effect) {
            effect = new QGraphicsOpacityEffect(m_switch);
            m_switch->setGraphicsEffect(effect);
        }
        effect->setOpacity(0.4);
    } else if (effect) {
        // Qt deletes the installed effect when it is replaced by null, so it needs no delete here.
        m_switch->setGraphicsEffect(nullptr);
    }
}

void DtSwitch::setValue(bool value) {
    if (value == m_value)
        return;
    m_value = value;
    setAccessibleChecked(value);
    m_switch->setValue(value);
}

QSize DtSwitch::sizeHint() const {
    return m_switch->sizeHint() + QSize(2 * kFramePadding, 2 * kFramePadding);
}

void DtSwitch::resizeEvent(QResizeEvent *) {
    // The drawing keeps its own size and is centred; at the size hint this leaves kFramePadding on
    // each side.
    const QSize s = m_switch->sizeHint();
    m_switch->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(),
                          s.height());
}

void DtSwitch::onStatesChanged(DtInteractionStates states) {
    m_anim.sync(states);
}

void DtSwitch::paintContent(QPainter &p, DtInteractionStates) {
    const ThemePalette &palette = themePaletteOf(this);
    const QRectF frame = QRectF(rect());
    if (m_anim.hovered() > 0.0) {
        QColor c = hoverTint(palette);
        // The weight scales the tint's alpha, so halfway through the fade the frame has half its
        // hover strength. The pressed and selected weights are not drawn here.
        c.setAlphaF(static_cast<float>(c.alphaF() * m_anim.hovered()));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(frame, kFrameRadius, kFrameRadius);
    }
    if (m_anim.focused() > 0.0)
        paintFocusRing(p, frame, focusRing(this, kFrameRadius));
}

} // namespace qn
