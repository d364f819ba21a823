#pragma once

#include <QSizeF>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include "core/enum_names.h"

namespace qn {

// The first two sizes are kept for the component set; the kit's switch uses xs.
QN_ENUM(QnSwitchSize, medium, small, xs)
QString qnSwitchSizeText(QnSwitchSize size);

struct QnSwitchGeometry {
    QSizeF track;
    double trackRadius;
    double thumbEdge;
    double thumbRadius;
};
QnSwitchGeometry qnSwitchGeometry(QnSwitchSize size);

// The component switch drawing: a track and a rounded-square thumb. It takes
// no input itself; the owner supplies the interaction. Track colour and thumb
// position ease over 200 ms, which reduced motion does not shorten.
class QnSwitch : public QWidget {
    Q_OBJECT
public:
    explicit QnSwitch(QnSwitchSize size = QnSwitchSize::xs, QWidget *parent = nullptr);

    void setValue(bool value);
    bool value() const { return m_value; }
    // 0 = off position and colour, 1 = on.
    double position() const { return m_position; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *event) override;

private:
    QnSwitchSize m_size;
    bool m_value = false;
    double m_position = 0.0;
    QVariantAnimation m_animation;
};

} // namespace qn
