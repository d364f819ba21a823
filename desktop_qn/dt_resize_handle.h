#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace qn {

// The handle that resizes a pane: a horizontal drag reports its start, each
// movement in logical pixels and its end (also when the drag is cancelled).
// Its size and place come from its parent.
class DtResizeHandle : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onResizeStart;
        std::function<void(double dx)> onResize;
        std::function<void()> onResizeEnd;
    };

    // semanticLabel: the Desktop catalogue's resizePanel message.
    DtResizeHandle(Callbacks callbacks, const QString &semanticLabel, QWidget *parent = nullptr);

    bool isDragging() const { return m_lastX.has_value(); }
    // Ends a running drag as cancelled (also done when the handle hides or
    // loses the pointer).
    void cancelDrag();

protected:
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void hideEvent(QHideEvent *) override;
    bool event(QEvent *) override;

private:
    void endDrag();
    Callbacks m_callbacks;
    std::optional<double> m_lastX;
};

} // namespace qn
