/*
 * Draws a rounded square button with an icon in its middle and runs one stored callback on a
 * click. The hover and focus handlers record flags and request a repaint; paintEvent joins those
 * flags with the enabled and down states of QAbstractButton. Clicks and the down state stay with
 * the base class, so the focus and press overrides must pass their events on.
 */
#include "component_qn/qn_icon_button.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_scope.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace qn {

namespace {
constexpr double kRadius = 12;
} // namespace

// Logical pixels. The size m leaves the switch for the final return, so a value outside the enum
// gives 48 too.
double qnButtonEdge(QnButtonSizeType size) {
    switch (size) {
    case QnButtonSizeType::xxs:
        return 28.0;
    case QnButtonSizeType::xs:
        return 32.0;
    case QnButtonSizeType::s:
        return 40.0;
    case QnButtonSizeType::m:
        break;
    }
    return 48.0;
}

QString qnButtonSizeTypeText(QnButtonSizeType size) {
    return enumText(size);
}

QnIconButton::QnIconButton(QnIcons icon, const QString &semanticLabel, QnButtonSizeType size,
                           QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_size(size) {
    setAccessibleName(semanticLabel);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The callback is looked up at click time, so setOnPressed may replace it at any point; while
    // it is empty a click does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
}

void QnIconButton::setFilled(bool filled) {
    m_filled = filled;
    update();
}

void QnIconButton::setOnPressed(std::function<void()> onPressed) {
    m_onPressed = std::move(onPressed);
}

QSize QnIconButton::sizeHint() const {
    const int edge = static_cast<int>(std::ceil(qnButtonEdge(m_size)));
    return {edge, edge};
}

void QnIconButton::enterEvent(QEnterEvent *) {
    m_hovered = true;
    update();
}

void QnIconButton::leaveEvent(QEvent *) {
    m_hovered = false;
    update();
}

void QnIconButton::focusInEvent(QFocusEvent *event) {
    // The ring is for the keyboard: focus moved by a click shows none.
    const Qt::FocusReason reason = event->reason();
    // Focus set by code or by the window becoming active again leaves the ring off too.
    m_focusRing = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                  reason == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void QnIconButton::focusOutEvent(QFocusEvent *event) {
    m_focusRing = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void QnIconButton::mousePressEvent(QMouseEvent *event) {
    // A button that already has the focus gets no focusInEvent from a click, so the press itself
    // has to hide the ring.
    m_focusRing = false;
    QAbstractButton::mousePressEvent(event);
}

//  +--------+  edge by size, radius 12: fill, hover and press tints,
//  | icon16 |  focus ring over it; the whole at 45 % when disabled
//  +--------+
void QnIconButton::paintEvent(QPaintEvent *) {
    const ThemePalette &palette = themePaletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double edge = qnButtonEdge(m_size);
    // Centred when a layout gives more room than the hint: a width of 40 with an edge of 28 starts
    // the box at 6.
    const QRectF box((width() - edge) / 2.0, (height() - edge) / 2.0, edge, edge);
    QColor fill = Qt::transparent;
    if (m_filled)
        fill =
            palette.highContrast ? QColor(0xE0, 0xE0, 0xE0) : palette.componentButtonBackground();
    if (!isEnabled())
        p.setOpacity(tokens::kDisabledContentOpacity);
    if (m_hovered && isEnabled())
        fill = blendOver(fill, palette.componentButtonHover());
    // Blended last, so the press tint lies over a fill that may already hold the hover tint.
    if (isDown())
        fill = blendOver(fill, pressedTint(palette));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, kRadius, kRadius);
    const QColor tint =
        palette.highContrast ? QColor(0, 0, 0) : palette.componentButtonForeground();
    // Just within the limit of 16 in qnIconAssetPathFor, so the small drawing is used where
    // settings prefer it and one exists.
    const double iconSize = 16.0;
    paintQnIcon(p, box.center() - QPointF(iconSize / 2, iconSize / 2), iconSize, m_icon, tint,
                componentSettingsOf(this));
    if (showsFocusRing())
        paintFocusRing(p, box, focusRing(this, kRadius));
}

} // namespace qn
