#pragma once

#include "desktop_qn/dt_animated_value.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollBar;
class QAbstractScrollArea;

namespace qn {

// Where the drag label goes in an area: 18 px from the scrollbar's edge,
// centred on the pointer across the track and kept inside the area.
QRect dtScrollbarLabelRect(QSize area, QSize label, QPoint pointer, Qt::Orientation axis,
                           Qt::LayoutDirection direction, int inset = 18);

class DtScrollbarLabel;

// The kit's scrollbar: a thin thumb over the scrolled view that fades out
// when scrolling stops, and, while the thumb is dragged with a mouse, a label
// beside the pointer with a text the owner computes from the scroll offset.
// It follows and drives the area's own scroll bar, which stays hidden; its
// cost does not depend on the number of rows.
class DtScrollbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThickness = 8;
    static constexpr int kMinThumb = 18;
    static constexpr int kTrackMargin = 2; // along the track; 0 across it
    static constexpr int kFadeMs = 300;
    static constexpr int kShowMs = 2000;

    struct Options {
        // Keep the thumb shown while not scrolling.
        bool thumbVisibility = false;
        // The drag label's text for a scroll offset in pixels; "" shows none.
        std::function<QString(int offset)> labelBuilder;
        Qt::Orientation axis = Qt::Vertical;
    };

    // A bar that the area already has on the same axis gives way to this one.
    DtScrollbar(QAbstractScrollArea *area, Options options);
    ~DtScrollbar() override;

    QScrollBar *controller() const { return m_controller; }
    Qt::Orientation axis() const { return m_options.axis; }
    QRect thumbRect() const;
    double thumbOpacity() const { return m_opacity.value(); }
    bool isDraggingThumb() const { return m_dragOffset.has_value(); }
    // The label while one is due, else null.
    DtScrollbarLabel *label() const;
    std::optional<QPoint> labelPosition() const { return m_labelPos; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int trackLength() const;
    int thumbLength() const;
    void place();
    void reveal();
    void scheduleFade();
    void updateLabel();
    void endLabel();
    QPoint inArea(QPoint local) const;

    QAbstractScrollArea *m_area;
    QScrollBar *m_controller;
    Options m_options;
    DtAnimatedValue m_opacity;
    QTimer m_fadeTimer;
    std::optional<int> m_dragOffset;
    bool m_lastPressWasMouse = false;
    bool m_hovered = false;
    std::optional<QPoint> m_labelPos;
    QPointer<DtScrollbarLabel> m_label;
};

// The kit's bar of an area on an axis, or null.
DtScrollbar *dtScrollbarOf(const QAbstractScrollArea *area, Qt::Orientation axis);

// Keeps the vertical thumb of an area shown at rest while its content runs on
// past the edge: a text to read or a form, which would otherwise look cut off.
void dtKeepScrollCue(QAbstractScrollArea *area);

// While it exists, every scrolling area of the application scrolls with the kit's bars:
// when an area is first polished, each axis on which Qt would show its own bar gets a
// DtScrollbar in its place. The application's root holds one for its lifetime.
class DtScrollbarRule : public QObject {
    Q_OBJECT
public:
    explicit DtScrollbarRule(QObject *parent = nullptr);
    ~DtScrollbarRule() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The drag label: the tooltip look, the text on one line with tabular figures.
class DtScrollbarLabel : public QWidget {
    Q_OBJECT
public:
    explicit DtScrollbarLabel(QWidget *parent);
    void setText(const QString &text);
    QString text() const { return m_text; }
    double opacity() const { return m_opacity.value(); }
    void fadeIn();
    // The label's box inside the widget, which leaves room for the shadow.
    QRect boxRect() const;
    // The box's size.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    DtAnimatedValue m_opacity;
};

} // namespace qn
