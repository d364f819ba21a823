#pragma once

#include "component_qn/qn_icons.h"

#include <QWidget>
#include <optional>

namespace qn {

// The icon view: a square of the icon at a size in one colour (the palette's
// icon colour when none is given).
class QnIcon : public QWidget {
    Q_OBJECT
public:
    QnIcon(QnIcons icon, double size, std::optional<QColor> colour = std::nullopt,
           QWidget *parent = nullptr);
    // An icon without a size of its own: the regular drawing at its natural size.
    QnIcon(QnIcons icon, QWidget *parent);

    void setIcon(QnIcons icon);
    void setColour(std::optional<QColor> colour);
    QnIcons icon() const { return m_icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QnIcons m_icon;
    std::optional<double> m_size;
    std::optional<QColor> m_colour;
};

QnIcon *chevronRightIcon(QWidget *parent);
QnIcon *calendarTodayIcon(QWidget *parent);

} // namespace qn
