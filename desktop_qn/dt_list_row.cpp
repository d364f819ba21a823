/*
 * Draws a selectable row with a title, an optional subtitle, a leading icon and trailing widgets,
 * and reports the size these need. Pressing, focus and context requests come from the base class,
 * which calls onStatesChanged() to move the background tint and paintContent() to draw. The size
 * hints, the text rectangle and the placing of the trailing widgets share the same paddings and
 * gap and must change together. The highlight is kept apart from the tracked states and is merged
 * in where the tint and the ring are chosen.
 */
#include "desktop_qn/dt_list_row.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_context_menu.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qn {

namespace {
constexpr int kPadX = 8;
constexpr int kPadY = 2;
constexpr int kLeadingSlot = 16;
constexpr int kGap = 8;

// The height of one line of text in the style; it grows with the text size.
double lineHeight(const QnTextStyle &style) {
    return QFontMetricsF(style.font).height();
}
} // namespace

// The first match wins, so a row both selected and hovered looks selected. Focus and disabled give
// no tint.
DtTint dtRowTint(DtInteractionStates s) {
    if (s.testFlag(DtInteractionState::selected))
        return DtTint::selected;
    if (s.testFlag(DtInteractionState::pressed))
        return DtTint::pressed;
    if (s.testFlag(DtInteractionState::hovered))
        return DtTint::hover;
    return DtTint::none;
}

std::function<void(QPoint)> dtMenuRequest(QWidget *row, std::vector<DtMenuEntry> entries) {
    // An empty function counts as no callback, so a row without entries answers no context clicks.
    // Otherwise the result holds a plain pointer to the row and must not be called after the row
    // is gone.
    if (entries.empty())
        return {};
    return [row, entries = std::move(entries)](QPoint at) { openDtContextMenu(row, entries, at); };
}

DtListRow::DtListRow(const QString &title, QWidget *parent)
    : DtInteractive(parent)
    , m_title(title)
    , m_tint(this) {
    setFocusOnTap(true);
    setSemanticLabel(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The base constructor cannot reach this class's onStatesChanged(), so the starting tint is
    // set here, with a duration of 0.
    m_tint.retarget(dtRowTint(states()), 0);
}

void DtListRow::setTitle(const QString &title) {
    m_title = title;
    setSemanticLabel(title);
    update();
}

void DtListRow::setSubtitle(std::optional<QString> subtitle) {
    m_subtitle = std::move(subtitle);
    updateGeometry();
    update();
}

void DtListRow::setLeadingIcon(std::optional<QnIcons> icon) {
    m_leading = icon;
    update();
}

void DtListRow::setTrailing(std::vector<QWidget *> views) {
    // The row owns its trailing views. Those also in the new list are kept; the others are deleted
    // later, so a dropped view may itself have caused this call.
    for (QWidget *old : m_trailing)
        if (std::find(views.begin(), views.end(), old) == views.end())
            old->deleteLater();
    m_trailing = std::move(views);
    for (QWidget *view : m_trailing) {
        view->setParent(this);
        // setParent() hides a widget, so each view has to be shown again.
        view->show();
    }
    setDescendantsFocusable(!m_trailing.empty());
    layoutTrailing();
    updateGeometry();
    update();
}

void DtListRow::setMenuEntries(std::vector<DtMenuEntry> entries) {
    setOnContextRequest(dtMenuRequest(this, std::move(entries)));
}

void DtListRow::setHighlighted(bool highlighted) {
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    // The highlight is not part of states(), so refresh() would see no change; the tint is moved
    // by hand.
    onStatesChanged(states());
    update();
}

QColor DtListRow::backgroundColour() const {
    return m_tint.colour(themePaletteOf(this));
}

int DtListRow::trailingWidth() const {
    if (m_trailing.empty())
        return 0;
    int width = 0;
    for (QWidget *view : m_trailing)
        width += view->sizeHint().width();
    // The views stand side by side and one gap parts them from the text: two views 20 wide give
    // 48.
    return width + kGap;
}

QSize DtListRow::sizeHint() const {
    // Measured in the strong font, which a selected title uses, so that selecting the row does not
    // call for more width. An icon, a title 100 wide and two views 20 wide give 16 + 24 + 100 + 48
    // = 188.
    const QFontMetricsF metrics(bodyStrongStyle(this).font);
    const int text = static_cast<int>(std::ceil(metrics.horizontalAdvance(m_title)));
    const int width = 2 * kPadX + (m_leading ? kLeadingSlot + kGap : 0) + text + trailingWidth();
    return {width, minimumSizeHint().height()};
}

QSize DtListRow::minimumSizeHint() const {
    double content = lineHeight(bodyStyle(this));
    if (m_subtitle)
        content += lineHeight(captionStyle(this));
    for (QWidget *view : m_trailing)
        content = std::max<double>(content, view->sizeHint().height());
    // The minimum is a floor that larger text or a taller view can exceed: content 20.3 high asks
    // for 21 + 4 = 25.
    const int floor = m_subtitle ? kMinHeightWithSubtitle : kMinHeight;
    return {2 * kPadX, std::max(floor, static_cast<int>(std::ceil(content)) + 2 * kPadY)};
}

void DtListRow::onStatesChanged(DtInteractionStates states) {
    if (m_highlighted)
        states |= DtInteractionState::hovered;
    m_tint.retarget(dtRowTint(states), motionDuration(this, tokens::kHoverMs));
}

void DtListRow::resizeEvent(QResizeEvent *event) {
    DtInteractive::resizeEvent(event);
    layoutTrailing();
}

void DtListRow::layoutTrailing() {
    // Placed from the right edge leftwards, so the list is walked backwards to keep its order. In
    // a row 200 wide, two views 20 wide land at 172 and 152.
    int x = width() - kPadX;
    for (auto it = m_trailing.rbegin(); it != m_trailing.rend(); ++it) {
        const QSize hint = (*it)->sizeHint();
        x -= hint.width();
        (*it)->setGeometry(x, (height() - hint.height()) / 2, hint.width(), hint.height());
    }
}

QRectF DtListRow::leadingIconRect() const {
    if (!m_leading)
        return {};
    const QRectF content = QRectF(rect()).adjusted(kPadX, kPadY, -kPadX, -kPadY);
    if (!m_subtitle)
        return {content.left(), content.center().y() - tokens::kIconSize / 2.0,
                double(tokens::kIconSize), double(tokens::kIconSize)};
    // With a subtitle the icon sits on the title line: the slot is as high as
    // the two lines, centred in the row, and the icon is centred in the first.
    const double title = lineHeight(bodyStyle(this));
    const double caption = lineHeight(captionStyle(this));
    // In a row 44 high with lines of 20 and 16, the middle is 22, the text starts at 4 and the
    // icon is centred at 14.
    const double top = content.center().y() - (title + caption) / 2.0;
    return {content.left(), top + title / 2.0 - tokens::kIconSize / 2.0, double(tokens::kIconSize),
            double(tokens::kIconSize)};
}

QRectF DtListRow::textRect() const {
    QRectF content = QRectF(rect()).adjusted(kPadX, kPadY, -kPadX, -kPadY);
    if (m_leading)
        content.setLeft(content.left() + kLeadingSlot + kGap);
    // With an icon and two views 20 wide, a row 200 wide leaves the text 32 to 144, one gap short
    // of the first view at 152.
    content.setRight(content.right() - trailingWidth());
    return content;
}

//  +---------------------------------------------------------------+ radius 6
//  | 8 | icon slot 16 | 8 | title (14, 600 when selected)   | 8 | trailing | 8 |
//  |   |              |   | subtitle (12, secondaryText)    |   |          |   |
//  +---------------------------------------------------------------+ 2 above and below
void DtListRow::paintContent(QPainter &p, DtInteractionStates s) {
    const ThemePalette &palette = themePaletteOf(this);
    const QRectF box = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(m_tint.colour(palette));
    p.drawRoundedRect(box, tokens::kControlRadius, tokens::kControlRadius);

    if (m_leading)
        paintQnIcon(p, leadingIconRect().topLeft(), tokens::kIconSize, *m_leading,
                    palette.iconColour(), componentSettingsOf(this));

    const QRectF text = textRect();
    const QnTextStyle titleStyle =
        s.testFlag(DtInteractionState::selected) ? bodyStrongStyle(this) : bodyStyle(this);
    if (m_subtitle) {
        const double titleH = lineHeight(titleStyle);
        const QnTextStyle captionSt = captionStyle(this);
        const double captionH = lineHeight(captionSt);
        const double top = text.center().y() - (titleH + captionH) / 2.0;
        paintStyledText(p, QRectF(text.left(), top, text.width(), titleH), m_title, titleStyle);
        paintStyledText(p, QRectF(text.left(), top + titleH, text.width(), captionH), *m_subtitle,
                        captionSt);
    } else {
        paintStyledText(p, text, m_title, titleStyle);
    }

    // Drawn last, over the background and text. A highlighted row gets the ring without having
    // focus.
    if (s.testFlag(DtInteractionState::focused) || m_highlighted)
        paintFocusRing(p, box, focusRing(this, tokens::kControlRadius));
}

} // namespace qn
