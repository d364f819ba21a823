#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

class QScrollArea;

namespace qn {

// The accessibility actions of a row: the Desktop catalogue's moveUp,
// moveDown, moveToStart and moveToEnd messages.
struct DtReorderTexts {
    QString moveUp;
    QString moveDown;
    QString moveToStart;
    QString moveToEnd;
};

// Pixels per second the list scrolls while a dragged row is held within 32 px
// of the viewport's top (negative) or bottom edge of a viewport h high.
double dtAutoScrollSpeed(double y, double h);

class DtReorderableRow;

// A scrolling list of 40 px rows that the user reorders by dragging a row or
// with Alt+Up and Alt+Down, with a keyboard selection, activation (Enter or a
// double click) and deletion (Delete or Backspace). It keeps no items: the
// owner builds the rows and applies the moves it is told about, then calls
// rebuild().
class DtReorderableList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowExtent = 40;
    static constexpr int kDoubleTapMs = 450;

    struct Options {
        // The row's content; dragging is true only for the copy that follows
        // the pointer. The list owns what it returns.
        std::function<QWidget *(int index, bool dragging)> itemBuilder;
        std::function<void(int from, int to)> onReorder;
        std::function<void(int index)> onActivate;
        std::function<void(int index)> onDelete;
        std::function<QString(int index)> itemLabel;
        QString semanticLabel;
        DtReorderTexts texts;
    };

    DtReorderableList(int itemCount, Options options, QWidget *parent = nullptr);
    ~DtReorderableList() override;

    // A new count from the owner: the selection is kept inside the list and a
    // drag of a row that is gone ends. Rows are built again.
    void setItemCount(int itemCount);
    int itemCount() const { return m_itemCount; }
    // Builds the rows again (after the owner applied a move).
    void rebuild();

    std::optional<int> selectedIndex() const { return m_selected; }
    void selectIndex(int index);
    void ensureRowVisible(int index);
    void moveItem(int from, int to);
    int pageSize() const;
    // The gap a drop would land in: 0 before the first row … itemCount after the last.
    int dropSlot() const;
    bool isDragging() const { return m_dragIndex.has_value(); }
    std::optional<int> dragIndex() const { return m_dragIndex; }
    bool showsDropIndicator() const;
    // Ends a drag without a move (Escape, a cancelled pointer).
    void cancelDrag();
    // One auto-scroll step of elapsed seconds, as the ticker runs it.
    void autoScrollBy(double seconds);

    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *viewport() const;
    int scrollOffset() const;
    // The row widget of an index while it is built (the visible ones).
    DtReorderableRow *row(int index) const;
    QWidget *floatingCopy() const { return m_floating; }

    // The actions row i offers, in order, with their targets.
    struct RowAction {
        QString label;
        int target;
    };
    std::vector<RowAction> rowActions(int index) const;
    QString rowLabel(int index) const;
    bool isRowSelectedForAccessibility(int index) const;

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    bool event(QEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    friend class DtReorderableRow;
    class Canvas;
    class Overlay;
    bool handleKey(QKeyEvent *event);
    void pointerPressed(QPoint canvasPos, quint64 timestamp);
    void pointerMoved(QPoint canvasPos);
    void pointerReleased(QPoint canvasPos, quint64 timestamp);
    void beginDrag(int index, QPoint canvasPos);
    void drop();
    void endDrag();
    void tap(int index, quint64 timestamp);
    void layoutRows();
    void clearRows();
    void placeFloating();
    void setScrollOffset(int offset);
    int maxScrollOffset() const;

    int m_itemCount;
    Options m_options;
    QScrollArea *m_scroll;
    Canvas *m_canvas;
    Overlay *m_overlay;
    std::map<int, DtReorderableRow *> m_rows;
    QWidget *m_floating = nullptr;
    bool m_focused = false;
    std::optional<int> m_selected;
    // The drag.
    std::optional<int> m_dragIndex;
    double m_dragPointerY = 0;
    double m_grabOffset = 0;
    std::optional<int> m_pressIndex;
    QPoint m_pressPos;
    // The tap memory.
    std::optional<int> m_lastTapIndex;
    quint64 m_lastTapTime = 0;
    QTimer m_ticker;
    QElapsedTimer m_tickClock;
    qint64 m_lastTickMs = 0;
    double m_scrollCarry = 0;
};

// The wrapper of one row's content: its accessibility node and its place.
class DtReorderableRow : public QWidget {
    Q_OBJECT
public:
    DtReorderableRow(DtReorderableList *list, int index, QWidget *content, QWidget *parent);
    int index() const { return m_index; }
    DtReorderableList *list() const { return m_list; }
    QWidget *content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    DtReorderableList *m_list;
    int m_index;
    QWidget *m_content;
};

} // namespace qn
