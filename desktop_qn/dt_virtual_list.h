#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qn {

// A column of many rows of one height that holds row widgets only for the rows in
// view and for the few the keyboard reaches next (the first and last rows, and the
// neighbours of the focused one). Each is a real kit row, bound to an index and bound
// again to another as the list scrolls, so the number of widgets does not grow with
// the rows. The list is as tall as all its rows and scrolls inside the scroll area
// (or clipping parent) around it; its rows are in the focus chain in index order, so
// Tab, Backtab and arrow keys walk them as they would walk a widget per row.
//
//   auto *list = new DtVirtualList({.createRow = [](QWidget *p) { return new DtListRow({}, p); },
//                                   .bindRow = [&](QWidget *row, int i) { … }});
//   list->setRowCount(items.size());   // again whenever the items change
class DtVirtualList : public QWidget {
    Q_OBJECT
public:
    struct Delegate {
        // A new row; the list owns it and binds it before it shows.
        std::function<QWidget *(QWidget *parent)> createRow;
        // Makes the row show item index: texts, states, its object name.
        std::function<void(QWidget *row, int index)> bindRow;
    };

    explicit DtVirtualList(Delegate delegate, QWidget *parent = nullptr);

    // The items changed: count rows now, and every bound row shows its item again.
    void setRowCount(int count);
    int rowCount() const { return m_count; }
    // The height of every row: the size hint of a bound row.
    int rowHeight() const;
    QRect rowRect(int index) const;
    // The row bound to index, else null.
    QWidget *rowWidget(int index) const;
    // The index a row is bound to, else -1.
    int indexOfRow(const QWidget *row) const;
    // The bound rows, in index order.
    std::vector<QWidget *> boundRows() const;
    // Every row widget the list has made, bound or kept for later.
    int rowWidgetCount() const { return static_cast<int>(m_pool.size()); }
    // A widget of the caller's shown in the place of one row (an editor in place), kept
    // there while it is set; none gives the place back.
    void setRowOverride(std::optional<int> index, QWidget *widget);
    // Scrolls the scroll area around the list until the row is in view.
    void scrollToRow(int index);
    // Scrolls to the row and gives it the focus.
    void focusRow(int index, Qt::FocusReason reason = Qt::OtherFocusReason);
    std::optional<int> focusedIndex() const { return m_focused; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Rows were bound to other indexes, made, or put away.
    void rowsChanged();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;
    void moveEvent(QMoveEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Slot {
        QWidget *row = nullptr;
        int index = -1; // -1: kept hidden for later
    };
    void relayout();
    void layoutNow();
    void measure(QWidget *row);
    void watchAncestors();
    std::vector<int> wantedIndexes() const;
    // The rows' part in view, top and bottom in the list's coordinates.
    std::optional<std::pair<int, int>> shownSpan() const;
    Slot *slotOf(const QWidget *row);
    const Slot *slotOf(const QWidget *row) const;

    Delegate m_delegate;
    int m_count = 0;
    int m_rowHeight = 0;
    std::vector<Slot> m_pool;
    std::optional<int> m_focused;
    std::optional<int> m_overrideIndex;
    QPointer<QWidget> m_override;
    QWidget *m_chainStart;
    std::vector<QPointer<QWidget>> m_watched;
    bool m_inLayout = false;
    bool m_layoutAgain = false;
    bool m_rebindAll = false;
};

} // namespace qn
