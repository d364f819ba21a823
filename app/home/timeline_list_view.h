#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "app/home/home_pane_services.h"
#include "app/home/timeline_controller.h"
#include "app/home/timeline_rows_view.h"
#include "core/broadcast.h"

class QStackedLayout;

namespace qn {

class DtFilterChip;
class DtSearchField;
class DtScrollbar;
template <class T> class DtSelect;
class HomeLayout;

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
    // The tag list and language the tag menu's options were made from: a filter change
    // leaves thousands of them as they are.
    std::shared_ptr<const std::vector<Tag>> m_tagOptionsFrom;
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
