/*
 * Paints a clickable card with a leading square, a title and an optional subtitle, and reports
 * taps together with a screen position. The setters store their value and then refresh what
 * depends on it: the semantic label, the size hint or the picture. Size hints, child placement and
 * painting share the same paddings and leadingRect(), so a change to one of these measures moves
 * them all together.
 */
#include "desktop_qn/dt_sidebar_card.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_list_row.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace qn {

namespace {
constexpr int kPadX = 8;
constexpr int kPadY = 6;
constexpr int kGap = 8;
constexpr double kLeadingRadius = 8;
} // namespace

DtSidebarCard::DtSidebarCard(const QString &title, std::optional<QString> subtitle, QWidget *parent)
    : DtInteractive(parent)
    , m_title(title)
    , m_subtitle(std::move(subtitle))
    , m_anim(this, tokens::kHoverMs) {
    setExcludeContentSemantics(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateLabel();
}

void DtSidebarCard::setTitle(const QString &title) {
    m_title = title;
    updateLabel();
    update();
}

void DtSidebarCard::setSubtitle(std::optional<QString> subtitle) {
    m_subtitle = std::move(subtitle);
    updateLabel();
    // The subtitle adds a line to the height, so the parent layout has to ask for the size again.
    updateGeometry();
    update();
}

void DtSidebarCard::setIcon(QnIcons icon) {
    m_icon = icon;
    update();
}

void DtSidebarCard::setLeading(QWidget *leading) {
    // Passing the current widget again must not delete it; a different one, or null, schedules the
    // old one for deletion. With null, paintContent() draws the icon square again.
    if (m_leading && m_leading != leading)
        m_leading->deleteLater();
    m_leading = leading;
    if (m_leading) {
        m_leading->setParent(this);
        placeLeading();
        // Reparenting hides a widget, so it has to be shown explicitly.
        m_leading->show();
    }
    update();
}

void DtSidebarCard::setOnCardTap(std::function<void(QPoint)> onTap) {
    m_onCardTap = std::move(onTap);
    // The position is worked out at the moment of the tap, so it follows a card that has moved or
    // scrolled. An empty function removes the tap handler instead of leaving one that would call
    // nothing.
    if (m_onCardTap)
        setOnTap([this] { m_onCardTap(anchor()); });
    else
        setOnTap(nullptr);
}

void DtSidebarCard::setMenuEntries(std::vector<DtMenuEntry> entries) {
    setOnContextRequest(dtMenuRequest(this, std::move(entries)));
}

QPoint DtSidebarCard::anchor() const {
    if (!isVisible() || size().isEmpty())
        return {0, 0};
    // The bottom left corner in screen coordinates, just below the card's last pixel row.
    return mapToGlobal(QPoint(0, height()));
}

void DtSidebarCard::updateLabel() {
    setSemanticLabel(m_subtitle ? m_title + QStringLiteral(", ") + *m_subtitle : m_title);
}

QRect DtSidebarCard::leadingRect() const {
    return {kPadX, (height() - kLeadingSize) / 2, kLeadingSize, kLeadingSize};
}

QSize DtSidebarCard::sizeHint() const {
    const QFontMetricsF title(buttonLabelStyle(this).font);
    const QFontMetricsF caption(captionStyle(this).font);
    double textW = title.horizontalAdvance(m_title);
    double textH = title.height();
    if (m_subtitle) {
        textW = std::max(textW, caption.horizontalAdvance(*m_subtitle));
        textH += caption.height();
    }
    // The taller of the square and the text decides: with a 28 square and lines of 17 and 15, 32 +
    // 12 = 44.
    const int h = static_cast<int>(std::ceil(std::max<double>(kLeadingSize, textH))) + 2 * kPadY;
    return {2 * kPadX + kLeadingSize + kGap + static_cast<int>(std::ceil(textW)), h};
}

QSize DtSidebarCard::minimumSizeHint() const {
    // Leaves out the gap and the text, so the card can shrink in width to the padded square but
    // never asks for less height.
    return {2 * kPadX + kLeadingSize, sizeHint().height()};
}

void DtSidebarCard::resizeEvent(QResizeEvent *event) {
    DtInteractive::resizeEvent(event);
    // The square is centred vertically, so its position depends on the height.
    if (m_leading)
        placeLeading();
}

void DtSidebarCard::placeLeading() {
    m_leading->setGeometry(leadingRect());
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, kLeadingSize, kLeadingSize), kLeadingRadius, kLeadingRadius);
    // The mask clips the child to the rounded corners whatever it paints; it uses the child's own
    // coordinates, hence the origin at 0, 0.
    m_leading->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

//  +--------------------------------------------------+ radius 6
//  | 8 | [28 × 28, radius 8] | 8 | title (13/500)   | 8 |  6 above and below
//  |   |                     |   | subtitle (12)    |   |
//  +--------------------------------------------------+
void DtSidebarCard::paintContent(QPainter &p, DtInteractionStates) {
    const ThemePalette &palette = themePaletteOf(this);
    const QRectF box = QRectF(rect());
    p.setPen(Qt::NoPen);
    if (m_anim.hovered() > 0) {
        // Scales the tint's own alpha by the hover progress: 0.08 at half way gives 0.04.
        p.setBrush(withAlpha(hoverTint(palette), hoverTint(palette).alphaF() * m_anim.hovered()));
        p.drawRoundedRect(box, tokens::kControlRadius, tokens::kControlRadius);
    }
    const QRectF square = QRectF(leadingRect());
    if (!m_leading) {
        p.setBrush(selectedTint(palette));
        p.drawRoundedRect(square, kLeadingRadius, kLeadingRadius);
        paintQnIcon(p, square.center() - QPointF(tokens::kIconSize, tokens::kIconSize) / 2.0,
                    tokens::kIconSize, m_icon, palette.iconColour(), componentSettingsOf(this));
    }
    const double left = square.right() + kGap;
    // Text starts at 8 + 28 + 8 = 44; a card too narrow for it gets width 0, not a negative one.
    const QRectF text(left, kPadY, std::max(0.0, width() - kPadX - left), height() - 2 * kPadY);
    const QnTextStyle titleStyle = buttonLabelStyle(this);
    const double titleH = QFontMetricsF(titleStyle.font).height();
    if (m_subtitle) {
        const QnTextStyle captionSt = captionStyle(this);
        const double captionH = QFontMetricsF(captionSt.font).height();
        // Centres both lines as one block: in a 44 high card, lines of 17 and 15 start at 22 - 16
        // = 6 and 23.
        const double top = text.center().y() - (titleH + captionH) / 2.0;
        paintStyledText(p, QRectF(text.left(), top, text.width(), titleH), m_title, titleStyle);
        paintStyledText(p, QRectF(text.left(), top + titleH, text.width(), captionH), *m_subtitle,
                        captionSt);
    } else {
        paintStyledText(p, text, m_title, titleStyle);
    }
    // Drawn last so that the hover fill cannot cover the ring.
    if (m_anim.focused() > 0)
        paintFocusRing(p, box, focusRing(this, tokens::kControlRadius));
}

} // namespace qn
