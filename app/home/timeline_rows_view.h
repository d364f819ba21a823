#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <functional>
#include <memory>
#include <vector>

#include "app/home/timeline_rows.h"

namespace qn {

// What new rows did to the model.
enum class TimelineRowsUpdate { none, changed, reset };

// The timeline's rows as a list model: one item per row, plus the loading row while
// more entries exist. Only the rows that differ from the last ones are told: a page
// appended is an insertion and an entry saved is one changed row or two, so the view
// keeps its place; rows that share nothing with the last ones are a reset.
class TimelineRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };
    explicit TimelineRowsModel(QObject *parent = nullptr)
        : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // windows: where the rows differ from the current ones (TimelineRowList::differences).
    TimelineRowsUpdate setRows(std::shared_ptr<const TimelineRowList> rows, bool hasMore,
                               const std::vector<TimelineRowList::Window> &windows);
    TimelineRowsUpdate setRows(std::shared_ptr<const TimelineRowList> rows, bool hasMore);
    const TimelineRowList &rows() const { return *m_rows; }
    const std::shared_ptr<const TimelineRowList> &rowsPointer() const { return m_rows; }
    const TimelineRow *rowAt(int i) const;
    bool hasMore() const { return m_hasMore; }
    int resets() const { return m_resets; }
    // Accessible texts are built only for rows someone asks about.
    std::function<QString(const TimelineRow &)> describe;

private:
    std::shared_ptr<const TimelineRowList> m_rows = std::make_shared<const TimelineRowList>();
    bool m_hasMore = false;
    int m_resets = 0;
};

class TimelineListView;

// The scrolling list of rows: fixed extents known up front, only visible rows painted.
// The rows' places are the pane's offsets, moved only where rows changed: QListView's own
// layout would measure every row again on each insertion or removal.
class TimelineRowsView : public QListView {
    Q_OBJECT
public:
    explicit TimelineRowsView(TimelineListView *owner);
    int paintedRows() const { return m_painted; }
    void resetPaintedRows() { m_painted = 0; }
    // Rows whose size the delegate was asked for.
    int measuredRows() const { return m_measured; }
    // The model row drawn hovered, or -1.
    int hoveredRow() const { return m_hoverRow; }

    void doItemsLayout() override;
    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void updateGeometries() override;
    int verticalOffset() const override;
    // The model tells a change of data only for rows that keep their heights, so no row
    // moves: the items are not laid out again (QListView would lay out every row).
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    friend class TimelineRowDelegate;
    TimelineListView *m_owner;
    int m_painted = 0;
    mutable int m_measured = 0;
    int m_hoverRow = -1;
};

} // namespace qn
