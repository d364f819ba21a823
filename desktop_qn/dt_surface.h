#pragma once

#include <QRectF>
#include <QWidget>

namespace qn {

// The raised surface of floating panels: background fill, shadow, radius 8
// and an outline over the content. The content sits inside the rounded box
// and is expected to leave the corners unpainted.
class DtSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShadowMargin = 12;
    explicit DtSurface(QWidget *child, QWidget *parent = nullptr);
    QRectF surfaceRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *event) override;

private:
    QWidget *m_child;
    class Outline;
    Outline *m_outline;
};

} // namespace qn
