#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "app/home/home_pane_services.h"
#include "app/home/timeline_controller.h"
#include "core/broadcast.h"

class QStackedLayout;

namespace qn {

class DtFilterChip;
class DtSearchField;
class DtScrollbar;
template <class T> class DtSelect;
class HomeLayout;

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

// The list pane's timeline: the search and filter bar, then the list or its state.
class TimelineListView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPagingSlack = 15;
    static constexpr int kSearchDebounceMs = 150;

    TimelineListView(TimelineController &controller, HomeLayout &layout, QWidget *parent = nullptr);
    ~TimelineListView() override;

    bool handleTimelineKey(const QKeyEvent *event);
    void scrollToEntry(std::int64_t id);
    // The month of the row at a scroll offset, for the scrollbar's label.
    QString monthLabelAt(int offset) const;
    std::optional<int> rowAtOffset(double offset) const;
    // The loaded entries down to the last row on screen, and the open one among them.
    std::optional<std::size_t> entriesNeeded() const;

    TimelineRowsView *list() const { return m_list; }
    TimelineRowsModel *model() const { return m_model; }
    DtSearchField *searchField() const { return m_search; }
    QWidget *searchEditor() const;
    const std::vector<double> &rowOffsets() const { return m_offsets; }
    ListRowMetrics metrics() const { return m_metrics; }
    std::optional<std::int64_t> pendingScrollEntryId() const { return m_pendingScroll; }
    std::optional<std::int64_t> pendingOpenAfterEntryId() const { return m_pendingOpenAfter; }
    int nextPageRequests() const { return m_nextPageRequests; }
    QWidget *currentContent() const;

    // For the delegate.
    void rowPainted(int index);
    double rowHeight(const TimelineRow *row) const;
    // The height of a model row, from the offsets (the loading row after the rows).
    double rowHeightAt(int index) const;
    // The top of a model row in the list's contents, and the height of them all.
    double rowTopAt(int index) const;
    double contentsHeight() const;
    // The model row (the loading row included) at a height in the contents, if any.
    std::optional<int> modelRowAtOffset(double offset) const;
    std::optional<std::int64_t> openEntryId() const;
    bool openEntryIsLoaded() const;
    QDate todayDate() const;
    void openRow(int index);
    void openMenuAt(int index, QPoint globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void render(const TimelineState &previous, const TimelineState &state);
    void renderBar(const TimelineState &state);
    void renderContent(const TimelineState &state);
    // The offsets of the shown rows; windows: where they differ from the ones measured.
    void updateOffsets(const std::vector<TimelineRowList::Window> &windows);
    void updateOffsets();
    void revealRow(int row);
    void layoutChanged();
    void searchChanged(const QString &text);
    void retext();
    void openEntry(std::int64_t id);

    TimelineController &m_controller;
    HomeLayout &m_layout;
    Subscription m_states;
    TimelineState m_shown;
    DtSearchField *m_search = nullptr;
    DtSelect<int> *m_moodChip = nullptr;
    DtSelect<std::int64_t> *m_tagChip = nullptr;
    DtFilterChip *m_photosChip = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_nothingFound = nullptr;
    TimelineRowsView *m_list = nullptr;
    TimelineRowsModel *m_model = nullptr;
    DtScrollbar *m_scrollbar = nullptr;
    QTimer m_searchDebounce;
    bool m_settingSearch = false;
    std::optional<std::int64_t> m_lastOpenEntryId;
    std::optional<std::int64_t> m_pendingScroll;
    std::optional<std::int64_t> m_pendingOpenAfter;
    // A row asked to be revealed while the list was not on screen.
    std::optional<int> m_revealWhenShown;
    int m_revealGeneration = 0;
    std::shared_ptr<const TimelineRowList> m_cachedRows;
    std::optional<ListRowMetrics> m_cachedMetrics;
    std::vector<double> m_offsets;
    double m_rowsHeight = 0;
    ListRowMetrics m_metrics;
    bool m_pageRequestQueued = false;
    int m_nextPageRequests = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
