#include "desktop_qn/dt_icon_button.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_tooltip.h"

#include <QPainter>

namespace qn {

DtIconButton::DtIconButton(QnIcons icon, const QString &tooltip, int size, QWidget *parent)
    : DtInteractive(parent)
    , m_icon(icon)
    , m_tooltip(tooltip)
    , m_size(size)
    , m_anim(this, tokens::kHoverMs) {
    setSemanticLabel(tooltip);
    setExcludeContentSemantics(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    DtTooltip::attach(this, tooltip);
}

void DtIconButton::setIcon(QnIcons icon) {
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void DtIconButton::setTooltip(const QString &tooltip) {
    m_tooltip = tooltip;
    setSemanticLabel(tooltip);
    DtTooltip::attach(this, tooltip, m_shortcut);
}

void DtIconButton::setShortcut(std::optional<ShortcutPair> shortcut) {
    m_shortcut = std::move(shortcut);
    DtTooltip::attach(this, m_tooltip, m_shortcut);
}

void DtIconButton::setIconSize(int iconSize) {
    m_iconSize = iconSize;
    update();
}

QColor DtIconButton::iconColour() const {
    const ThemePalette &p = themePaletteOf(this);
    if (!hasOnTap())
        return p.secondaryText;
    if (isSelected())
        return p.text;
    return p.iconColour();
}

QColor DtIconButton::backgroundColour(DtInteractionStates s) const {
    const ThemePalette &p = themePaletteOf(this);
    if (s.testFlag(DtInteractionState::pressed))
        return pressedTint(p);
    if (s.testFlag(DtInteractionState::selected))
        return selectedTint(p);
    if (s.testFlag(DtInteractionState::hovered))
        return hoverTint(p);
    return QColor(Qt::transparent);
}

void DtIconButton::paintContent(QPainter &p, DtInteractionStates) {
    const ThemePalette &palette = themePaletteOf(this);
    const QRectF box((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size);
    paintStateTints(p, box, tokens::kControlRadius, palette, m_anim);
    // The disabled icon is told apart also where secondaryText equals the
    // enabled icon colour.
    if (!hasOnTap())
        p.setOpacity(disabledContentOpacity(palette.secondaryText, palette.iconColour()));
    paintQnIcon(p, box.center() - QPointF(m_iconSize / 2.0, m_iconSize / 2.0), m_iconSize, m_icon,
                iconColour(), componentSettingsOf(this));
    p.setOpacity(1.0);
    if (m_anim.focused() > 0.0)
        paintFocusRing(p, box, focusRing(this, tokens::kControlRadius));
}

} // namespace qn
