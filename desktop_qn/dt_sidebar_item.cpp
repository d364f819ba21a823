/*
 * Draws one sidebar row by hand and keeps its optional count as a child widget at the right edge.
 * Pointer and state changes end in retint(), which picks a single tint for the animator to move
 * towards, and paintContent() fills the row with whatever colour the animator has reached. The
 * badge's left edge also limits the label, so layoutBadge() has to run after a change of width or
 * count and before the next paint.
 */
#include "desktop_qn/dt_sidebar_item.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_count_badge.h"
#include "desktop_qn/dt_list_row.h"
#include "desktop_qn/dt_tooltip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qn {

namespace {
constexpr int kPadX = 8;
constexpr int kGap = 8;
} // namespace

DtSidebarItem::DtSidebarItem(const QString &label, QnIcons icon, QWidget *parent)
    : DtInteractive(parent)
    , m_label(label)
    , m_icon(icon)
    , m_tint(this) {
    setFocusOnTap(true);
    setSemanticLabel(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DtSidebarItem::setLabel(const QString &label) {
    m_label = label;
    setSemanticLabel(label);
    update();
}

void DtSidebarItem::setIcon(QnIcons icon) {
    m_icon = icon;
    update();
}

void DtSidebarItem::setCount(std::optional<int> count) {
    if (!count) {
        delete m_badge;
        // layoutBadge(), sizeHint() and paintContent() test this pointer, so it must not outlive
        // the badge.
        m_badge = nullptr;
    } else if (!m_badge) {
        m_badge = new DtCountBadge(*count, m_countLabel, this);
        // A child created while its parent is already on screen stays hidden until it is shown
        // explicitly.
        m_badge->show();
    } else {
        m_badge->setCount(*count);
    }
    // Another count can change the badge's size hint. Its right edge is fixed, so the left edge
    // has to move.
    layoutBadge();
    update();
}

void DtSidebarItem::setCountLabel(std::optional<QString> countLabel) {
    // Kept even without a badge, because setCount() hands it to the next badge it creates.
    m_countLabel = std::move(countLabel);
    if (m_badge)
        m_badge->setSemanticLabel(m_countLabel);
}

void DtSidebarItem::setTooltip(std::optional<QString> tooltip) {
    // Clearing reuses a tooltip that is already attached and empties its message; a row that never
    // had one gets none.
    if (tooltip)
        DtTooltip::attach(this, *tooltip);
    else if (DtTooltip *existing = DtTooltip::of(this))
        existing->setMessage(QString());
}

void DtSidebarItem::setMenuEntries(std::vector<DtMenuEntry> entries) {
    setOnContextRequest(dtMenuRequest(this, std::move(entries)));
}

QColor DtSidebarItem::backgroundColour() const {
    return m_tint.colour(themePaletteOf(this));
}

QSize DtSidebarItem::sizeHint() const {
    // Measured in the strong style that a selected row uses, so the hint does not change with
    // selection. With a 16 px icon, no badge and a label 50.2 px wide, the width is 16 + 16 + 8 +
    // 51 = 91.
    const QFontMetricsF metrics(bodyStrongStyle(this).font);
    int width = 2 * kPadX + tokens::kIconSize + kGap +
                static_cast<int>(std::ceil(metrics.horizontalAdvance(m_label)));
    if (m_badge)
        width += m_badge->sizeHint().width();
    return {width, kRowHeight + kMarginBelow};
}

QSize DtSidebarItem::minimumSizeHint() const {
    // Leaves out the label and the badge: a narrow row may shrink to its icon and padding.
    return {2 * kPadX + tokens::kIconSize, kRowHeight + kMarginBelow};
}

void DtSidebarItem::retint() {
    // The row's own hover flag, not the surface's: the background is the row's.
    const DtInteractionStates s = states();
    DtTint tint = DtTint::none;
    if (s.testFlag(DtInteractionState::selected))
        tint = DtTint::selected;
    else if (m_hovered || s.testFlag(DtInteractionState::hovered))
        tint = DtTint::hover;
    m_tint.retarget(tint, motionDuration(this, tokens::kHoverMs));
}

void DtSidebarItem::onStatesChanged(DtInteractionStates) {
    retint();
}

void DtSidebarItem::enterEvent(QEnterEvent *event) {
    // The flag is set before retint(), which reads it.
    m_hovered = true;
    retint();
    DtInteractive::enterEvent(event);
}

void DtSidebarItem::leaveEvent(QEvent *event) {
    m_hovered = false;
    retint();
    DtInteractive::leaveEvent(event);
}

void DtSidebarItem::hideEvent(QHideEvent *event) {
    // Cleared here rather than left to a leave event, so that a row hidden under the pointer does
    // not return with a hover tint. retint() comes last and so reads the states as the base class
    // left them.
    m_hovered = false;
    DtInteractive::hideEvent(event);
    retint();
}

void DtSidebarItem::resizeEvent(QResizeEvent *event) {
    DtInteractive::resizeEvent(event);
    layoutBadge();
}

void DtSidebarItem::layoutBadge() {
    if (!m_badge)
        return;
    const QSize hint = m_badge->sizeHint();
    // Centred in kRowHeight and not in height(), which includes the margin below. In a row 200
    // wide, a 20 x 16 badge goes to x = 200 - 8 - 20 = 172 and y = 8.
    m_badge->setGeometry(width() - kPadX - hint.width(), (kRowHeight - hint.height()) / 2,
                         hint.width(), hint.height());
}

//  +--------------------------------------------------+ 32 high, radius 6
//  | 8 | icon 16 | 8 | label (ellipsis)     | badge | 8 |
//  +--------------------------------------------------+
//    1 px below
void DtSidebarItem::paintContent(QPainter &p, DtInteractionStates s) {
    const ThemePalette &palette = themePaletteOf(this);
    // The fill stops at kRowHeight, which leaves the margin below unpainted as a gap to the next
    // row.
    const QRectF row(0, 0, width(), kRowHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(m_tint.colour(palette));
    p.drawRoundedRect(row, tokens::kControlRadius, tokens::kControlRadius);

    paintQnIcon(p, QPointF(kPadX, (kRowHeight - tokens::kIconSize) / 2.0), tokens::kIconSize,
                m_icon, palette.iconColour(), componentSettingsOf(this));
    double right = width() - kPadX;
    if (m_badge)
        right = m_badge->x();
    const double left = kPadX + tokens::kIconSize + kGap;
    const QnTextStyle style =
        s.testFlag(DtInteractionState::selected) ? bodyStrongStyle(this) : bodyStyle(this);
    // In a row 200 wide the label runs from 32 to 192, or to 172 with a 20 px badge. The clamp
    // gives an empty box instead of a negative width when the row is too narrow.
    paintStyledText(p, QRectF(left, 0, std::max(0.0, right - left), kRowHeight), m_label, style);

    if (s.testFlag(DtInteractionState::focused))
        paintFocusRing(p, row, focusRing(this, tokens::kControlRadius));
}

} // namespace qn
