#pragma once

#include <QWidget>
#include <functional>

namespace qn {

// Fills its space with the child; a click anywhere on it runs onTap.
class DtTapArea : public QWidget {
    Q_OBJECT
public:
    DtTapArea(std::function<void()> onTap, QWidget *child = nullptr, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    std::function<void()> m_onTap;
    QWidget *m_child;
};

} // namespace qn
