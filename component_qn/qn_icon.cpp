/*
 * Paints one icon of the set in a fixed square widget. Size and colour are optional and are
 * settled at each paint, from kQnIconNaturalSize and the palette, so an icon without a colour of
 * its own takes the palette's at its next repaint. The setters store a value and request that
 * repaint.
 */
#include "component_qn/qn_icon.h"

#include "component_qn/qn_scope.h"

#include <QPainter>
#include <cmath>

namespace qn {

QnIcon::QnIcon(QnIcons icon, double size, std::optional<QColor> colour, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_size(size)
    , m_colour(std::move(colour)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QnIcon::QnIcon(QnIcons icon, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QnIcon::setIcon(QnIcons icon) {
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void QnIcon::setColour(std::optional<QColor> colour) {
    m_colour = std::move(colour);
    update();
}

// Rounded up so that a fractional size is not cut: 16.5 asks for 17 by 17, and paintEvent centres
// the 16.5 square in it.
QSize QnIcon::sizeHint() const {
    const int edge = static_cast<int>(std::ceil(m_size.value_or(kQnIconNaturalSize)));
    return {edge, edge};
}

void QnIcon::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const double edge = m_size.value_or(kQnIconNaturalSize);
    const QColor colour = m_colour.value_or(iconTintOf(this));
    ComponentSettings settings = componentSettingsOf(this);
    if (!m_size)
        settings.preferSmallIcons = false;
    const QPointF topLeft((width() - edge) / 2.0, (height() - edge) / 2.0);
    paintQnIcon(painter, topLeft, edge, m_icon, colour, settings);
}

QnIcon *chevronRightIcon(QWidget *parent) {
    return new QnIcon(QnIcons::chevronRight, parent);
}

QnIcon *calendarTodayIcon(QWidget *parent) {
    return new QnIcon(QnIcons::calendarToday, parent);
}

} // namespace qn
