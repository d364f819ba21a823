/*
 * Paints a chip with an icon and a label, and reports a tap as the opposite of the current
 * selection. Interaction states go from onStatesChanged into m_anim, whose values drive the tints
 * and the focus marks. Focus shows as the halo on a selected chip and as a ring on an unselected
 * one.
 */
#include "desktop_qn/dt_filter_chip.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_icons.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_focus_halo.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qn {

namespace {
constexpr int kHeight = 28;
constexpr int kPaddingX = 12;
constexpr int kGap = 4;
} // namespace

DtFilterChip::DtFilterChip(const QString &label, bool selected, std::function<void(bool)> onChanged,
                           QWidget *parent)
    : DtInteractive(parent)
    , m_label(label)
    , m_onChanged(std::move(onChanged))
    , m_anim(this, tokens::kHoverMs)
    , m_halo(new DtFocusHalo(this, tokens::kChipRadius)) {
    setSemanticLabel(label);
    setExcludeContentSemantics(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSelected(selected);
    // The handler only reports the wanted value; the owner applies it with setChipSelected.
    setOnTap([this] {
        if (m_onChanged)
            m_onChanged(!isSelected());
    });
}

void DtFilterChip::onStatesChanged(DtInteractionStates states) {
    m_anim.sync(states);
    if (m_halo)
        m_halo->setStrength(isSelected() ? m_anim.focused() : 0.0);
}

void DtFilterChip::onScopeChanged() {
    m_anim.finish();
    if (m_halo)
        m_halo->sync();
}

void DtFilterChip::setChipSelected(bool selected) {
    setSelected(selected);
}

void DtFilterChip::setLabel(const QString &label) {
    m_label = label;
    setSemanticLabel(label);
    // The width follows the label and the size policy is fixed, so the layout has to ask for
    // sizeHint again.
    updateGeometry();
}

double DtFilterChip::borderWidth() const {
    const ThemePalette &p = themePaletteOf(this);
    // In high contrast the border has the text colour whether selected or not, so its width marks
    // the selection: 2 against 1.
    return p.highContrast && isSelected() ? 2.0 : 1.0;
}

QColor DtFilterChip::borderColour() const {
    const ThemePalette &p = themePaletteOf(this);
    if (p.highContrast)
        return p.text;
    return isSelected() ? p.accent : p.controlBorder();
}

QSize DtFilterChip::sizeHint() const {
    const QFontMetricsF metrics(buttonLabelStyle(this).font);
    // The icon's room is counted in both states, so toggling does not change the width. Rounding
    // up keeps a fractional text width from being cut.
    const double width =
        kPaddingX * 2 + tokens::kIconSize + kGap + metrics.horizontalAdvance(m_label);
    return {static_cast<int>(std::ceil(width)), kHeight};
}

void DtFilterChip::paintContent(QPainter &p, DtInteractionStates) {
    const ThemePalette &palette = themePaletteOf(this);
    const QRectF box = QRectF(rect());
    paintStateTints(p, box, tokens::kChipRadius, palette, m_anim);
    const double bw = borderWidth();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(borderColour(), bw));
    // A pen is centred on its path, so the path moves in by half its width to keep the stroke
    // inside the box: 1 for a border of 2. The radius shrinks by the same half, which keeps the
    // outer corner at kChipRadius.
    p.drawRoundedRect(box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), tokens::kChipRadius - bw / 2,
                      tokens::kChipRadius - bw / 2);

    const bool selected = isSelected();
    const QnIcons icon = selected ? QnIcons::success : QnIcons::image;
    const QColor iconColour = selected ? palette.text : palette.iconColour();
    double x = box.left() + kPaddingX;
    paintQnIcon(p, QPointF(x, box.center().y() - tokens::kIconSize / 2.0), tokens::kIconSize, icon,
                iconColour, componentSettingsOf(this));
    x += tokens::kIconSize + kGap;
    paintStyledText(p, QRectF(x, box.top(), box.right() - kPaddingX - x, box.height()), m_label,
                    buttonLabelStyle(this));
    // Painted last, so that the ring lies over the border and the tints.
    if (m_anim.focused() > 0.0 && !selected)
        paintFocusRing(p, box, focusRing(this, tokens::kChipRadius));
}

} // namespace qn
