#include "desktop_qn/dt_button.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_color.h"
#include "component_qn/qn_scope.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qn {

namespace {
constexpr int kPaddingX = 12;
constexpr int kIconGap = 6;
constexpr int kMinWidth = 64;
constexpr int kHeight = 32;
constexpr double kRadius = 6;
} // namespace

DtButton::DtButton(DtButtonKind kind, const QString &label, QWidget *parent)
    : DtInteractive(parent)
    , m_kind(kind)
    , m_label(label)
    , m_anim(this, tokens::kHoverMs) {
    setSemanticLabel(label);
    setExcludeContentSemantics(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DtButton::setLabel(const QString &label) {
    m_label = label;
    setSemanticLabel(label);
    updateGeometry();
    update();
}

void DtButton::setKind(DtButtonKind kind) {
    m_kind = kind;
    update();
}

void DtButton::setIsDefault(bool isDefault) {
    m_isDefault = isDefault;
    update();
}

void DtButton::setIcon(std::optional<QnIcons> icon) {
    m_icon = icon;
    updateGeometry();
    update();
}

QColor DtButton::backgroundColour() const {
    const ThemePalette p = themePaletteOf(this);
    const DtButtonKind kind = effectiveKind();
    if (!hasOnTap())
        return kind == DtButtonKind::text ? QColor(Qt::transparent) : p.disabledControlBackground();
    switch (kind) {
    case DtButtonKind::primary:
        return p.accent;
    case DtButtonKind::secondary:
        return p.secondaryButtonBackground();
    case DtButtonKind::text:
        break;
    }
    return QColor(Qt::transparent);
}

QColor DtButton::foregroundColour() const {
    const ThemePalette p = themePaletteOf(this);
    if (!hasOnTap())
        return p.secondaryText;
    return effectiveKind() == DtButtonKind::primary ? p.onAccent : p.text;
}

QSize DtButton::sizeHint() const {
    const QFontMetricsF metrics(buttonLabelStyle(this).font);
    double width = kPaddingX * 2 + metrics.horizontalAdvance(m_label);
    if (m_icon)
        width += tokens::kIconSize + kIconGap;
    return {qMax(kMinWidth, static_cast<int>(std::ceil(width))), kHeight};
}

QSize DtButton::minimumSizeHint() const {
    return {kMinWidth, kHeight};
}

void DtButton::onStatesChanged(DtInteractionStates states) {
    m_anim.sync(states);
}

//  +-----------------------------------------------+  radius 6, at least 64 × 32
//  | 12 | icon 16 | 6 | label (13/500, ellipsis) | 12 |
//  +-----------------------------------------------+  focus ring drawn over it
void DtButton::paintContent(QPainter &p, DtInteractionStates) {
    const ThemePalette palette = themePaletteOf(this);
    const QRectF box = QRectF(rect());
    const QColor fg = foregroundColour();
    const bool primary = effectiveKind() == DtButtonKind::primary;

    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColour());
    p.drawRoundedRect(box, kRadius, kRadius);

    const QColor pressOverlay = primary ? withAlpha(fg, 0.16) : pressedTint(palette);
    const QColor hoverOverlay = primary ? withAlpha(fg, 0.08) : hoverTint(palette);
    const double press = m_anim.pressed();
    const double hover = m_anim.hovered() * (1.0 - press);
    for (auto [colour, weight] : {std::pair{hoverOverlay, hover}, std::pair{pressOverlay, press}}) {
        if (weight <= 0.0)
            continue;
        QColor c = colour;
        c.setAlphaF(static_cast<float>(colour.alphaF() * weight));
        p.setBrush(c);
        p.drawRoundedRect(box, kRadius, kRadius);
    }

    if (palette.highContrast && effectiveKind() == DtButtonKind::secondary) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette.text, 1.0));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    }

    // The content row is centred and shrinks to fit; the label gives way first.
    const QnTextStyle style = buttonLabelStyle(this).withColour(fg);
    const QFontMetricsF metrics(style.font);
    const double available =
        box.width() - 2 * kPaddingX - (m_icon ? tokens::kIconSize + kIconGap : 0);
    const double labelWidth = qMin(metrics.horizontalAdvance(m_label), qMax(0.0, available));
    const double rowWidth = labelWidth + (m_icon ? tokens::kIconSize + kIconGap : 0);
    double x = box.left() + (box.width() - rowWidth) / 2.0;
    if (m_icon) {
        paintQnIcon(p, QPointF(x, box.center().y() - tokens::kIconSize / 2.0), tokens::kIconSize,
                    *m_icon, fg, componentSettingsOf(this));
        x += tokens::kIconSize + kIconGap;
    }
    paintStyledText(p, QRectF(x, box.top(), labelWidth + 1, box.height()), m_label, style,
                    Qt::AlignLeft | Qt::AlignVCenter);

    if (m_anim.focused() > 0.0)
        paintFocusRing(p, box, focusRing(this, kRadius));
}

} // namespace qn
