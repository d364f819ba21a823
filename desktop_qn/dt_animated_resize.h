#pragma once

#include <QSize>
#include <QVariantAnimation>
#include <QWidget>

namespace qn {

// Animates changes of its child's size over 250 ms (ease-out cubic) when
// animate is set; immediate otherwise.
class DtAnimatedResize : public QWidget {
    Q_OBJECT
public:
    DtAnimatedResize(QWidget *child, bool animate, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize shownSize() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void retarget();
    QWidget *m_child;
    bool m_animate;
    QSize m_shown;
    QVariantAnimation m_animation;
};

} // namespace qn
