#include "component_qn/qn_icon_button.h"

#include "component_qn/qn_color.h"
#include "component_qn/qn_scope.h"

#include <QPainter>
#include <cmath>

namespace qn {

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
    switch (size) {
    case QnButtonSizeType::xxs:
        return QStringLiteral("QnButtonSizeType.xxs");
    case QnButtonSizeType::xs:
        return QStringLiteral("QnButtonSizeType.xs");
    case QnButtonSizeType::s:
        return QStringLiteral("QnButtonSizeType.s");
    case QnButtonSizeType::m:
        break;
    }
    return QStringLiteral("QnButtonSizeType.m");
}

QnIconButton::QnIconButton(QnIcons icon, const QString &semanticLabel, QnButtonSizeType size,
                           QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_size(size) {
    setAccessibleName(semanticLabel);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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

void QnIconButton::paintEvent(QPaintEvent *) {
    const ThemePalette palette = themePaletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double edge = qnButtonEdge(m_size);
    const QRectF box((width() - edge) / 2.0, (height() - edge) / 2.0, edge, edge);
    QColor fill = Qt::transparent;
    if (m_filled)
        fill =
            palette.highContrast ? QColor(0xE0, 0xE0, 0xE0) : palette.componentButtonBackground();
    if (m_hovered)
        fill = blendOver(fill, palette.componentButtonHover());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 12, 12);
    const QColor tint =
        palette.highContrast ? QColor(0, 0, 0) : palette.componentButtonForeground();
    const double iconSize = 16.0;
    paintQnIcon(p, box.center() - QPointF(iconSize / 2, iconSize / 2), iconSize, m_icon, tint,
                componentSettingsOf(this));
}

} // namespace qn
