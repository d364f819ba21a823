#pragma once

#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

class QLabel;

namespace qn {

// The parts the editor's choosers share.

// A word-wrapping plain-text label in the body style's secondary colour.
QLabel *secondaryLabel(QWidget *parent);

// A list that asks for its content's height, so the popover grows to show it (up to the
// popover's own limit) and scrolls only what does not fit. The kept widget stays in view.
class ContentScrollArea : public QScrollArea {
public:
    explicit ContentScrollArea(QWidget *parent)
        : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        // Tab goes to the rows, never to the frame around them.
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    void keepInView(QWidget *w) {
        m_kept = w;
        QTimer::singleShot(0, this, [this] { scrollToKept(); });
    }

    QSize sizeHint() const override {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return {content.width(), content.height() + 2 * frameWidth()};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const bool handled = QScrollArea::eventFilter(watched, event);
        // Rows came or went: the height asked for follows them.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            QTimer::singleShot(0, this, [this] { scrollToKept(); });
        }
        return handled;
    }
    // A content without a layout of its own asks through the viewport.
    bool viewportEvent(QEvent *event) override {
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::viewportEvent(event);
    }
    void resizeEvent(QResizeEvent *event) override {
        QScrollArea::resizeEvent(event);
        scrollToKept();
    }

private:
    void scrollToKept() {
        if (m_kept && m_kept->isVisible())
            ensureWidgetVisible(m_kept, 0, 0);
    }

    QPointer<QWidget> m_kept;
};

} // namespace qn
