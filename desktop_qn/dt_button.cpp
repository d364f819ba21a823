/*
 * Paints a push button whose colours follow from its effective kind and from whether it has a tap
 * handler. State changes arrive in onStatesChanged(), which feeds the animator and then the halo,
 * and paintContent() reads the animated weights back. The focus ring is drawn on the box itself,
 * or by the halo when ringOutside() finds that it would have the same colour as the fill. A change
 * of label or icon also asks for a new layout, while a change of kind or default state updates the
 * halo.
 */
#include "desktop_qn/dt_button.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_focus_halo.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qn {

namespace {
constexpr int kPaddingX = 12;
constexpr int kIconGap = 6;
constexpr int kMinWidth = 64;
constexpr int kHeight = 32;
} // namespace

DtButton::~DtButton() = default;

// Only red, green and blue are compared, so a ring that differs from the fill in alpha alone still
// counts as the same colour. A button without a tap handler never qualifies.
bool DtButton::ringOutside() const {
    return hasOnTap() && effectiveKind() == DtButtonKind::primary &&
           focusRing(this, tokens::kControlRadius).colour.rgb() == backgroundColour().rgb();
}

void DtButton::syncHalo() {
    if (m_halo)
        m_halo->setStrength(ringOutside() ? m_anim.focused() : 0.0);
}

double DtButton::contentOpacity() const {
    if (hasOnTap())
        return 1.0;
    // Told apart from every enabled look, even where the palette's disabled
    // colours equal the enabled ones: from its own kind by either the label or
    // the fill, and from the other kinds (the dark palette's disabled primary
    // against an enabled secondary) by one of the two.
    const ThemePalette &p = themePaletteOf(this);
    const DtButtonKind own = effectiveKind();
    // The text kind has no fill, so the bare background stands in for it. Blending over the
    // background makes translucent fills comparable as they appear on screen.
    const QColor disabledBg = blendOver(
        p.background, own == DtButtonKind::text ? p.background : p.disabledControlBackground());
    const QColor disabledFg = foregroundColour();
    for (DtButtonKind kind : {DtButtonKind::primary, DtButtonKind::secondary, DtButtonKind::text}) {
        const QColor enabledFg = kind == DtButtonKind::primary ? p.onAccent : p.text;
        const QColor enabledBg = kind == DtButtonKind::primary     ? p.accent
                                 : kind == DtButtonKind::secondary ? p.secondaryButtonBackground()
                                                                   : p.background;
        const bool labelAlike = disabledContentOpacity(disabledFg, enabledFg) < 1.0;
        const bool fillAlike =
            disabledContentOpacity(disabledBg, blendOver(p.background, enabledBg)) < 1.0;
        // One likeness is enough against the button's own kind, but another kind must match in
        // both. A disabled secondary button whose label resembles an enabled primary's while its
        // fill does not is not dimmed on that account.
        if (kind == own ? labelAlike || fillAlike : labelAlike && fillAlike)
            return tokens::kDisabledContentOpacity;
    }
    return 1.0;
}

DtButton::DtButton(DtButtonKind kind, const QString &label, QWidget *parent)
    : DtInteractive(parent)
    , m_kind(kind)
    , m_label(label)
    , m_anim(this, tokens::kHoverMs)
    , m_halo(new DtFocusHalo(this, tokens::kControlRadius)) {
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
    // The kind decides the fill, and so whether the ring lies outside; a button that already has
    // the focus may need its halo turned on or off now.
    syncHalo();
    update();
}

void DtButton::setIsDefault(bool isDefault) {
    m_isDefault = isDefault;
    syncHalo();
    update();
}

void DtButton::setIcon(std::optional<QnIcons> icon) {
    m_icon = icon;
    updateGeometry();
    update();
}

QColor DtButton::backgroundColour() const {
    const ThemePalette &p = themePaletteOf(this);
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
    const ThemePalette &p = themePaletteOf(this);
    if (!hasOnTap())
        return p.secondaryText;
    return effectiveKind() == DtButtonKind::primary ? p.onAccent : p.text;
}

QSize DtButton::sizeHint() const {
    const QFontMetricsF metrics(buttonLabelStyle(this).font);
    // A label 50 wide gives 24 + 50 = 74, and an icon of 16 with its gap of 6 makes that 96. A
    // label 30 wide gives 54, which is raised to the minimum of 64.
    double width = kPaddingX * 2 + metrics.horizontalAdvance(m_label);
    if (m_icon)
        width += tokens::kIconSize + kIconGap;
    return {qMax(kMinWidth, static_cast<int>(std::ceil(width))), kHeight};
}

QSize DtButton::minimumSizeHint() const {
    return {kMinWidth, kHeight};
}

void DtButton::onStatesChanged(DtInteractionStates states) {
    // The animator goes first, because syncHalo() reads the focus weight from it.
    m_anim.sync(states);
    syncHalo();
}

//  +-----------------------------------------------+  radius 6, at least 64 × 32
//  | 12 | icon 16 | 6 | label (13/500, ellipsis) | 12 |
//  +-----------------------------------------------+  focus ring drawn over it
void DtButton::paintContent(QPainter &p, DtInteractionStates) {
    const ThemePalette &palette = themePaletteOf(this);
    const QRectF box = QRectF(rect());
    const QColor fg = foregroundColour();
    const bool primary = effectiveKind() == DtButtonKind::primary;

    p.setOpacity(contentOpacity());
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColour());
    p.drawRoundedRect(box, tokens::kControlRadius, tokens::kControlRadius);

    const QColor pressOverlay = primary ? withAlpha(fg, 0.16) : pressedTint(palette);
    const QColor hoverOverlay = primary ? withAlpha(fg, 0.08) : hoverTint(palette);
    const double press = m_anim.pressed();
    // Hover gives way as the press comes in, so the two tints do not add up: fully hovered and a
    // quarter pressed, the weights are 0.75 and 0.25.
    const double hover = m_anim.hovered() * (1.0 - press);
    for (auto [colour, weight] : {std::pair{hoverOverlay, hover}, std::pair{pressOverlay, press}}) {
        if (weight <= 0.0)
            continue;
        QColor c = colour;
        // The weight scales the overlay's own alpha: 0.16 at half weight is drawn at 0.08.
        c.setAlphaF(static_cast<float>(colour.alphaF() * weight));
        p.setBrush(c);
        p.drawRoundedRect(box, tokens::kControlRadius, tokens::kControlRadius);
    }

    if (palette.highContrast && effectiveKind() == DtButtonKind::secondary) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette.text, 1.0));
        // A 1 px pen is centred on its path, so the half pixel inset puts the stroke wholly inside
        // the box; the radius shrinks by the same amount to stay concentric.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), tokens::kControlRadius - 0.5,
                          tokens::kControlRadius - 0.5);
    }

    // The content row is centred and shrinks to fit; the label gives way first.
    const QnTextStyle style = buttonLabelStyle(this).withColour(fg);
    const QFontMetricsF metrics(style.font);
    const double available =
        box.width() - 2 * kPaddingX - (m_icon ? tokens::kIconSize + kIconGap : 0);
    // At a width of 100 with an icon, 100 - 24 - 22 leaves 54. A label of 80 is cut to that, the
    // row is 76 wide and starts at 12. The inner qMax covers a button too narrow even for its
    // padding, where the room would be negative.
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

    // Full opacity again, so that the focus ring is not dimmed along with the content.
    p.setOpacity(1.0);
    if (m_anim.focused() > 0.0 && !ringOutside())
        paintFocusRing(p, box, focusRing(this, tokens::kControlRadius));
}

} // namespace qn
