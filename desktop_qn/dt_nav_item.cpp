/*
 * Keeps a settings row's label, description, tooltip, tap handler and tint in step with its
 * section. Both setters store their value and run apply(), which passes the current states to
 * onStatesChanged() to choose the tint. Painting reads the tint's present colour, so a repaint
 * during a fade shows the step reached.
 */
#include "desktop_qn/dt_nav_item.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_disabled_look.h"
#include "desktop_qn/dt_tooltip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qn {

namespace {
constexpr int kPadX = 8;
constexpr int kGap = 8;
} // namespace

DtNavItem::DtNavItem(const DtSettingsSection &section, QWidget *parent)
    : DtInteractive(parent)
    , m_section(section)
    , m_tint(this) {
    setFocusOnTap(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    apply();
}

void DtNavItem::setSection(const DtSettingsSection &section) {
    m_section = section;
    apply();
}

void DtNavItem::setOnActivate(std::function<void()> onActivate) {
    m_onActivate = std::move(onActivate);
    apply();
}

void DtNavItem::apply() {
    setSemanticLabel(m_section.title);
    // Empty for an enabled section, which also clears the description left from a disabled one.
    const QString reason =
        m_section.enabled ? QString() : m_section.disabledReason.value_or(QString());
    setAccessibleDescription(reason);
    // A tooltip from an earlier disabled spell stays attached but is emptied; a row that never had
    // one gets none.
    if (!reason.isEmpty())
        DtTooltip::attach(this, reason);
    else if (DtTooltip *existing = DtTooltip::of(this))
        existing->setMessage(QString());
    // Calling an empty std::function throws, so a tap is wired only once a handler is set.
    if (m_section.enabled && m_onActivate)
        setOnTap([this] { m_onActivate(); });
    else
        setOnTap(nullptr);
    // A change of section alters no interaction state, so the tint is chosen anew: a hovered row
    // that becomes disabled loses its hover.
    onStatesChanged(states());
    update();
}

QColor DtNavItem::backgroundColour() const {
    return m_tint.colour(themePaletteOf(this));
}

QColor DtNavItem::foregroundColour() const {
    const ThemePalette &palette = themePaletteOf(this);
    return m_section.enabled ? palette.text : palette.secondaryText;
}

QSize DtNavItem::sizeHint() const {
    // Measured in the strong style even when unselected, so selecting the row does not change its
    // hint. A title 61.2 wide gives 16 + 62 = 78, plus 24 with an icon.
    const QFontMetricsF metrics(bodyStrongStyle(this).font);
    int width = 2 * kPadX + static_cast<int>(std::ceil(metrics.horizontalAdvance(m_section.title)));
    if (m_section.icon)
        width += tokens::kIconSize + kGap;
    return {width, kHeight};
}

QSize DtNavItem::minimumSizeHint() const {
    return {2 * kPadX, kHeight};
}

void DtNavItem::onStatesChanged(DtInteractionStates s) {
    DtTint tint = DtTint::none;
    // Selection wins over hover and holds for a disabled section too.
    if (s.testFlag(DtInteractionState::selected))
        tint = DtTint::selected;
    else if (s.testFlag(DtInteractionState::hovered) && m_section.enabled)
        tint = DtTint::hover;
    m_tint.retarget(tint, motionDuration(this, tokens::kHoverMs));
}

//  +------------------------------------------+ 32 high, radius 6
//  | 8 | icon 16 | 8 | title (ellipsis)     | 8 |
//  +------------------------------------------+
void DtNavItem::paintContent(QPainter &p, DtInteractionStates s) {
    const ThemePalette &palette = themePaletteOf(this);
    const QRectF box = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(m_tint.colour(palette));
    p.drawRoundedRect(box, tokens::kControlRadius, tokens::kControlRadius);

    // A palette whose secondary text matches its text still shows the
    // disabled row as disabled.
    if (!m_section.enabled)
        p.setOpacity(dtDisabledContentOpacity(palette.text, palette.secondaryText));
    double x = kPadX;
    if (m_section.icon) {
        const QColor iconColour = m_section.enabled ? palette.iconColour() : palette.secondaryText;
        paintQnIcon(p, QPointF(x, (height() - tokens::kIconSize) / 2.0), tokens::kIconSize,
                    *m_section.icon, iconColour, componentSettingsOf(this));
        x += tokens::kIconSize + kGap;
    }
    QnTextStyle style =
        s.testFlag(DtInteractionState::selected) ? bodyStrongStyle(this) : bodyStyle(this);
    style = style.withColour(foregroundColour());
    // In a row 30 wide with an icon, x is 32 and the remainder -10, so the width is held at 0.
    paintStyledText(p, QRectF(x, 0, std::max(0.0, width() - kPadX - x), height()), m_section.title,
                    style);
    // Full opacity again, or a disabled row's focus ring would be faded too.
    p.setOpacity(1.0);

    if (s.testFlag(DtInteractionState::focused))
        paintFocusRing(p, box, focusRing(this, tokens::kControlRadius));
}

} // namespace qn
