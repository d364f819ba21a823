/*
 * Shows the controller's timeline state as a search field, filter chips and one list of day
 * headers and entries, and turns clicks, keys and typing into controller events. A new state is
 * copied to m_shown and passed to render(), which measures the rows, hands them to the model,
 * keeps the scroll place and picks the page to show. m_offsets holds the top of each measured row
 * and m_rowsHeight their sum; hit testing, paging, revealing and the scroll bar's month label work
 * from these. They belong to m_cachedRows, so they have to be renewed before anything looks up a
 * row of a new list. Which entry is open is kept by HomeLayout, whose changed signal leads back
 * here to scroll to it.
 */
#include "app/home/timeline_list_view.h"

#include <QKeyEvent>
#include <QLayout>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/editor/mood_picker.h"
#include "app/home/home_layout.h"
#include "app/home/timeline_pieces.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_delegates.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "app/store/day_keys.h"
#include "component_qn/design_tokens.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_context_menu.h"
#include "desktop_qn/dt_empty_state.h"
#include "desktop_qn/dt_filter_chip.h"
#include "desktop_qn/dt_pointer_recheck.h"
#include "desktop_qn/dt_scrollbar.h"
#include "desktop_qn/dt_search_field.h"
#include "desktop_qn/dt_select.h"
#include "desktop_qn/dt_skeleton_list.h"
#include "l10n_runtime/date_format.h"

namespace qn {

// --- chip row ------------------------------------------------------------------------

namespace {

// The filter chips at their own widths, left to right, going on in a new line where
// the next one does not fit, so no label is cut; only a chip wider than the whole row
// is narrowed to it.
class ChipRowLayout final : public QLayout {
public:
    explicit ChipRowLayout(int spacing)
        : m_spacing(spacing) {
        // arrange() uses the whole rect it is given and subtracts no margins, so they have to be
        // zero.
        setContentsMargins(0, 0, 0, 0);
    }
    // A layout owns its items, though not the widgets in them. takeAt(0) gives null once the row
    // is empty, which ends the loop.
    ~ChipRowLayout() override {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.push_back(item); }
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem *itemAt(int index) const override {
        // Null past the end is part of the QLayout contract: callers walk the items by index until
        // they get it.
        return index >= 0 && index < count() ? m_items[static_cast<std::size_t>(index)] : nullptr;
    }
    QLayoutItem *takeAt(int index) override {
        if (index < 0 || index >= count())
            return nullptr;
        QLayoutItem *item = m_items[static_cast<std::size_t>(index)];
        m_items.erase(m_items.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A trial run of arrange() that moves nothing, so the height promised for a width is the
    // height later used at that width.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // The size with all the chips on one line. Widths of 80, 60 and 90 with a spacing of 6 give 80
    // + 66 + 96 = 242; the spacing is left out before the first chip.
    QSize sizeHint() const override {
        int width = 0;
        int height = 0;
        for (QLayoutItem *item : m_items) {
            if (item->isEmpty())
                continue;
            width += (width > 0 ? m_spacing : 0) + item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        return {width, height};
    }
    // The largest minimum width and height among the items, not their sum, since the row can
    // shrink until each chip has its own line.
    QSize minimumSize() const override {
        QSize size;
        for (QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect &rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Walks the chips once and returns the height used; with place false it just measures. In a
    // width of 200 with spacing 6, chips of 80, 60 and 90 by 28 go to x 0 and 86, and the third,
    // which would end at 152 + 90 = 242, goes to x 0, y 34. The result is 34 + 28 = 62.
    int arrange(const QRect &rect, bool place) const {
        int x = rect.x();
        int y = rect.y();
        int lineHeight = 0;
        for (QLayoutItem *item : m_items) {
            // A hidden chip counts as empty and takes neither width nor spacing.
            if (item->isEmpty())
                continue;
            QSize size = item->sizeHint();
            size.setWidth(std::min(size.width(), std::max(0, rect.width())));
            // The first chip of a line stays there even when it fills the row; without the x test
            // it would wrap and leave an empty line above it.
            if (x > rect.x() && x + size.width() > rect.x() + rect.width()) {
                x = rect.x();
                y += lineHeight + m_spacing;
                lineHeight = 0;
            }
            if (place)
                item->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + m_spacing;
            lineHeight = std::max(lineHeight, size.height());
        }
        return y + lineHeight - rect.y();
    }

    // Owned here until takeAt() hands an item over to its caller.
    std::vector<QLayoutItem *> m_items;
    int m_spacing;
};

} // namespace

// --- pane ----------------------------------------------------------------------------

TimelineListView::TimelineListView(TimelineController &controller, HomeLayout &layout,
                                   QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_layout(layout) {
    setObjectName(QStringLiteral("timeline-pane"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Search and chips.
    auto *bar = new QWidget(this);
    auto *barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(8, 8, 8, 8);
    barColumn->setSpacing(8);
    m_search = new DtSearchField(bar);
    m_search->setObjectName(QStringLiteral("timeline-search"));
    if (QWidget *editor = m_search->editor()) {
        editor->setObjectName(QStringLiteral("busca"));
        // The filter sees Escape before the field does; see eventFilter().
        editor->installEventFilter(this);
    }
    m_search->setOnChanged([this](const QString &text) { searchChanged(text); });
    barColumn->addWidget(m_search);
    auto *chips = new ChipRowLayout(6);
    m_moodChip = new DtSelect<int>(bar);
    m_moodChip->setObjectName(QStringLiteral("timeline-filter-mood"));
    m_tagChip = new DtSelect<std::int64_t>(bar);
    m_tagChip->setObjectName(QStringLiteral("timeline-filter-tag"));
    m_photosChip = new DtFilterChip(
        QString(), false,
        [this](bool on) {
            // Starts from the controller's filter at the moment of the click, so that the mood,
            // tag and text chosen meanwhile are kept and one field changes.
            EntryFilter f = m_controller.state().filter;
            f.withPhotos = on;
            m_controller.add(TimelineFilterChanged{f});
        },
        bar);
    m_photosChip->setObjectName(QStringLiteral("timeline-filter-photos"));
    chips->addWidget(m_moodChip);
    chips->addWidget(m_tagChip);
    chips->addWidget(m_photosChip);
    barColumn->addLayout(chips);
    column->addWidget(bar);

    // Content by status.
    auto *content = new QWidget(this);
    m_stack = new QStackedLayout(content);
    m_skeleton = new DtSkeletonList(6, QString(), content);
    m_skeleton->setContentsMargins(8, 8, 8, 8);
    m_stack->addWidget(m_skeleton);
    m_list = new TimelineRowsView(this);
    // Show and Resize of the viewport tell when a reveal put off by revealRow() can be done.
    m_list->viewport()->installEventFilter(this);
    m_model = new TimelineRowsModel(this);
    // Gives a row's accessible text. It looks up the localizations on each call, so a change of
    // language needs no new callback, and gives an empty text while any of the three is absent.
    m_model->describe = [this](const TimelineRow &row) -> QString {
        const auto app = appLocalizationsOf(this);
        const auto core = quillnestCoreLocalizationsOf(this);
        const auto component = componentQnLocalizationsOf(this);
        if (!app || !core || !component)
            return {};
        if (const auto *h = std::get_if<TimelineDayHeaderRow>(&row))
            return timelineDayTitle(h->group.day, todayDate(), *app, *core);
        const auto &entry = std::get<TimelineEntryRow>(row).entry;
        return entryRowAccessibleLabel(entry,
                                       entryRowTexts(entry, app->untitled(), app->localeName(),
                                                     timeFormatOf(this) == TimeFormat::half),
                                       *app, *component);
    };
    m_list->setModel(m_model);
    DtScrollbar::Options options;
    options.labelBuilder = [this](int offset) { return monthLabelAt(offset); };
    m_scrollbar = new DtScrollbar(m_list, options);
    m_stack->addWidget(m_list);
    column->addWidget(content, 1);

    // Each keystroke starts the wait again, and the text is read when the timer fires, so letters
    // typed in quick succession make one query with the final text.
    m_searchDebounce.setSingleShot(true);
    m_searchDebounce.setInterval(kSearchDebounceMs);
    connect(&m_searchDebounce, &QTimer::timeout, this,
            [this] { m_controller.add(TimelineQueryChanged{m_search->text()}); });

    connect(&m_layout, &HomeLayout::changed, this, &TimelineListView::layoutChanged);
    m_shown = m_controller.state();
    // A pane made anew while a search is active shows its words.
    m_settingSearch = true;
    m_search->setText(m_shown.filter.text);
    m_settingSearch = false;
    // Builds the error, empty and nothing-found pages, which renderContent() can show only once
    // they exist.
    retext();
    // A default state as the previous one makes the first render treat whatever differs from the
    // defaults as a change.
    render(TimelineState{}, m_shown);
    QPointer<TimelineListView> self(this);
    // The old state is copied before m_shown is replaced, and m_shown is replaced before render(),
    // because updateOffsets() reads the rows from m_shown and not from an argument.
    m_states = m_controller.listen([self](const TimelineState &state) {
        if (!self)
            return;
        const TimelineState previous = self->m_shown;
        self->m_shown = self->m_controller.state();
        self->render(previous, self->m_shown);
        (void)state;
    });
    // The controller may hold this callback longer than the view lives; with the view gone the
    // answer is nothing, which means that every entry is kept.
    m_controller.setEntriesNeeded([self]() -> std::optional<std::size_t> {
        return self ? self->entriesNeeded() : std::nullopt;
    });
    // An entry opened before this pane was made brings no change signal, so it is scrolled to
    // here. Remembering it keeps layoutChanged() from taking it for a new one.
    m_lastOpenEntryId = m_layout.openEntryId();
    if (m_lastOpenEntryId)
        scrollToEntry(*m_lastOpenEntryId);
}

TimelineListView::~TimelineListView() {
    *m_alive = false;
    m_searchDebounce.stop();
    m_states.cancel();
}

QWidget *TimelineListView::searchEditor() const {
    return m_search->editor();
}

QWidget *TimelineListView::currentContent() const {
    return m_stack->currentWidget();
}

// Today comes from the shown state and not from the clock, so titles change together with the
// state that brings the new day.
QDate TimelineListView::todayDate() const {
    return m_shown.today.date;
}

std::optional<std::int64_t> TimelineListView::openEntryId() const {
    return m_layout.openEntryId();
}

// A null row counts as an entry row, the height also used for the loading row.
double TimelineListView::rowHeight(const TimelineRow *row) const {
    if (row && std::holds_alternative<TimelineDayHeaderRow>(*row))
        return m_metrics.dayHeaderHeight;
    return m_metrics.entryRowHeight;
}

// With a header of 30 and two entries of 60, m_offsets is 0, 30, 90 and m_rowsHeight is 150. Index
// 3 then gives 150 and index 4 gives 210, so the index just past the last row gives the full
// height.
double TimelineListView::rowTopAt(int index) const {
    if (index <= 0)
        return 0;
    const std::size_t i = std::size_t(index);
    // Past the measured rows (the loading row) every row is an entry row's height.
    return i < m_offsets.size()
               ? m_offsets[i]
               : m_rowsHeight + double(i - m_offsets.size()) * m_metrics.entryRowHeight;
}

// The top of the row after the last. The larger of the two counts is taken because the model can
// have a loading row that is not measured, and because render() renews the offsets before the
// model has the new rows.
double TimelineListView::contentsHeight() const {
    return rowTopAt(std::max(m_model->rowCount(), static_cast<int>(m_offsets.size())));
}

// Finds the row under an offset, the loading row included, and gives nothing outside the contents,
// where rowAtOffset() would settle for the nearest row. With 3 rows measured to 150 and an entry
// height of 60, offset 170 gives 3 + 0 = row 3.
std::optional<int> TimelineListView::modelRowAtOffset(double offset) const {
    if (offset < 0 || offset >= contentsHeight())
        return std::nullopt;
    if (offset < m_rowsHeight)
        return rowAtOffset(offset);
    return static_cast<int>(m_offsets.size()) +
           static_cast<int>((offset - m_rowsHeight) / m_metrics.entryRowHeight);
}

// Taken from the distance to the next top, with m_rowsHeight closing the last row, so it agrees
// with rowTopAt() without looking at the row itself.
double TimelineListView::rowHeightAt(int index) const {
    const std::size_t i = std::size_t(index);
    if (index < 0 || i >= m_offsets.size())
        return m_metrics.entryRowHeight;
    return (i + 1 < m_offsets.size() ? m_offsets[i + 1] : m_rowsHeight) - m_offsets[i];
}

// Painting drives the paging: a row within kPagingSlack of the end asks for the next page. Were
// the slack 10, row 90 of 100 would be the first to do so. Nothing is asked while a page is
// loading, while a request is queued or when there are no more entries.
void TimelineListView::rowPainted(int index) {
    const int rows = static_cast<int>(m_shown.rows->size());
    if (index < rows - kPagingSlack || !m_shown.hasMore || m_shown.loadingMore ||
        m_pageRequestQueued)
        return;
    // After the frame, once per frame that builds a row near the end. The store wakes for
    // it while the rest of the frame paints.
    m_pageRequestQueued = true;
    m_controller.expectNextPage();
    QPointer<TimelineListView> self(this);
    // The zero timer waits until the paint event has returned, so the state and the rows do not
    // change under the painting.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the event is added, so that rows painted because of it can queue a
        // request of their own.
        self->m_pageRequestQueued = false;
        ++self->m_nextPageRequests;
        self->m_controller.add(TimelineNextPageRequested{});
    });
}

// Puts the current language into the bar and builds the three pages without rows anew, since they
// take their texts when constructed. It runs at construction, on a scope change and on a change of
// parent, and does nothing while the localizations cannot be found.
void TimelineListView::retext() {
    const auto app = appLocalizationsOf(this);
    const auto component = componentQnLocalizationsOf(this);
    if (!app || !component)
        return;
    m_search->setSearchHint(app->searchEntries());
    m_search->setSearchSemanticLabel(app->searchEntries());
    m_moodChip->setSelectSemanticLabel(app->mood());
    m_tagChip->setSelectSemanticLabel(app->tagLabel());
    m_photosChip->setLabel(app->withPhotos());

    // The three states without rows.
    auto replace = [this](QWidget *&slot, QWidget *next) {
        // removeWidget() takes the old page out of the stack without deleting it. deleteLater()
        // leaves it alive until control is back in the event loop, in case one of its own events
        // led here.
        if (slot) {
            m_stack->removeWidget(slot);
            slot->deleteLater();
        }
        slot = next;
        m_stack->addWidget(next);
    };
    auto *retry = new DtButton(DtButtonKind::secondary, app->tryAgain());
    retry->setOnPressed([this] { m_controller.add(TimelineStarted{}); });
    replace(m_error,
            new DtEmptyState(app->couldntReadTimeline(), std::nullopt, QnIcons::warning, {retry}));
    m_error->setObjectName(QStringLiteral("timeline-error"));
    auto *write = new DtButton(DtButtonKind::primary, app->writeLabel());
    write->setObjectName(QStringLiteral("timeline-write"));
    // The actions are looked up at the press, so the button uses those in force then and does
    // nothing if there is no newEntry.
    write->setOnPressed([this] {
        if (const HomeActions *actions = readHomeActions(this); actions && actions->newEntry)
            actions->newEntry(std::nullopt);
    });
    replace(m_empty, new DtEmptyState(app->noEntriesYet(), app->entriesYouWriteShow(),
                                      QnIcons::timeline, {write}));
    m_empty->setObjectName(QStringLiteral("timeline-empty"));
    auto *clear = new DtButton(DtButtonKind::secondary, app->clearSearch());
    clear->setOnPressed([this] {
        // The guard keeps the emptied field from sending a query of its own, and stopping the
        // timer drops one still waiting. The single event with a default filter then clears text,
        // mood, tag and photos together.
        m_settingSearch = true;
        m_search->setText(QString());
        m_settingSearch = false;
        m_searchDebounce.stop();
        m_controller.add(TimelineFilterChanged{EntryFilter{}});
    });
    replace(m_nothingFound,
            new DtEmptyState(app->nothingFound(), app->noEntryHasAll(), QnIcons::search, {clear}));
    m_nothingFound->setObjectName(QStringLiteral("timeline-nothing-found"));
    // The tag options include the translated "any tag" label, so they have to be built again even
    // though the tags are the same.
    m_tagOptionsFrom.reset();
    // The pages were just replaced, and the one on screen may have been among them, so both the
    // bar and the choice of page are worked out again.
    renderBar(m_shown);
    renderContent(m_shown);
}

void TimelineListView::renderBar(const TimelineState &state) {
    const auto app = appLocalizationsOf(this);
    const auto component = componentQnLocalizationsOf(this);
    if (!app || !component)
        return;
    const bool dark = themePaletteOf(this).isDark();
    // Value 0 stands for no mood filter, here and in the callback below, which holds as long as no
    // QnMood has the value 0. Tag id 0 is used in the same way.
    std::vector<DtSelectOption<int>> moods{{0, app->anyMood(), std::nullopt}};
    for (QnMood m : {QnMood::awful, QnMood::bad, QnMood::okay, QnMood::good, QnMood::great})
        moods.push_back(
            {static_cast<int>(m), moodLabel(*component, m), moodIcon(m), moodColour(m, dark)});
    m_moodChip->setOptions(std::move(moods));
    m_moodChip->setValue(state.filter.mood ? static_cast<int>(*state.filter.mood) : 0);
    m_moodChip->setActive(state.filter.mood.has_value());
    m_moodChip->setOnChanged([this](const int &value) {
        EntryFilter f = m_controller.state().filter;
        f.mood = value == 0 ? std::nullopt : std::optional<QnMood>(static_cast<QnMood>(value));
        m_controller.add(TimelineFilterChanged{f});
    });
    // Compares pointers, not contents, so a state that shares the tag list skips the rebuild
    // however long the list is. Holding the pointer also keeps the old list alive, so a new list
    // cannot turn up at the same address.
    if (m_tagOptionsFrom != state.tags) {
        std::vector<DtSelectOption<std::int64_t>> tags{{0, app->anyTag(), std::nullopt}};
        tags.reserve(state.tags->size() + 1);
        for (const Tag &t : *state.tags)
            tags.push_back({t.id, t.name, QnIcons::tags});
        m_tagChip->setOptions(std::move(tags));
        m_tagOptionsFrom = state.tags;
    }
    m_tagChip->setValue(state.filter.tagId.value_or(0));
    m_tagChip->setActive(state.filter.tagId.has_value());
    // With no tags the "any tag" option is the sole choice, so there is no change to report.
    if (state.tags->empty())
        m_tagChip->setOnChanged(nullptr);
    else
        m_tagChip->setOnChanged([this](const std::int64_t &value) {
            EntryFilter f = m_controller.state().filter;
            f.tagId = value == 0 ? std::nullopt : std::optional<std::int64_t>(value);
            m_controller.add(TimelineFilterChanged{f});
        });
    m_photosChip->setChipSelected(state.filter.withPhotos);
}

// The status decides first, so an empty list counts as empty only once it has been read. An empty
// list then shows one page if a filter is active and another if not. The target is null while
// retext() has found no localizations; the page on screen then stays.
void TimelineListView::renderContent(const TimelineState &state) {
    QWidget *target = m_list;
    if (state.status == TimelineListStatus::initial)
        target = m_skeleton;
    else if (state.status == TimelineListStatus::error)
        target = m_error;
    else if (state.rows->empty())
        target = isFilterActive(state.filter) ? m_nothingFound : m_empty;
    if (target && m_stack->currentWidget() != target)
        m_stack->setCurrentWidget(target);
}

// Works out the windows from the rows last measured. Without such rows one window covers the whole
// list, and the overload measures it from the start.
void TimelineListView::updateOffsets() {
    const auto &rows = m_shown.rows;
    updateOffsets(m_cachedRows ? TimelineRowList::differences(*m_cachedRows, *rows)
                               : std::vector<TimelineRowList::Window>{{0, 0, 0, rows->size()}});
}

// Brings m_offsets and m_rowsHeight in line with m_shown.rows. The windows have to describe the
// way from m_cachedRows to those rows, in ascending order; each one replaces the old rows oldFrom
// to oldTo by the new rows newFrom to newTo, ends excluded.
void TimelineListView::updateOffsets(const std::vector<TimelineRowList::Window> &windows) {
    const ListRowMetrics metrics = dayListMetrics(this, 1.0);
    const auto &rows = m_shown.rows;
    const bool sameMetrics = m_cachedMetrics && *m_cachedMetrics == metrics;
    m_metrics = metrics;
    if (rows == m_cachedRows && sameMetrics)
        return;
    // Other metrics change the height of rows outside the windows too, so everything is measured
    // again.
    if (!sameMetrics || !m_cachedRows) {
        std::vector<double> offsets(rows->size());
        double y = 0;
        std::size_t i = 0;
        for (const TimelineRowPtr &row : *rows) {
            offsets[i++] = y;
            y += rowHeight(row.get());
        }
        m_rowsHeight = y;
        m_offsets = std::move(offsets);
    } else {
        // Rows outside the windows keep their heights and move by what changed above them;
        // only the rows inside are measured. The windows go from the bottom up, so the
        // places above each one are still the old ones; rows that keep their heights move
        // nothing.
        const auto oldOffset = [this](std::size_t i) {
            // A window may end at the end of the list, where there is no next top; the total
            // height stands in for it.
            return i < m_offsets.size() ? m_offsets[i] : m_rowsHeight;
        };
        // Read before any edit: a window at the end of the list takes its bottom from
        // m_rowsHeight, which changes as windows are applied.
        std::vector<std::pair<double, double>> extents;
        extents.reserve(windows.size());
        for (const auto &w : windows)
            extents.emplace_back(oldOffset(w.oldFrom), oldOffset(w.oldTo));
        std::vector<double> measured;
        // Take offsets 0, 30, 90 with height 150 and a new entry of 60 at index 1. The window is
        // old 1 to 1, new 1 to 2, so top and bottom are both 30, measured is {30} and y ends at
        // 90. The shift is 60 - 0. Inserting gives 0, 30, 30, 90, and moving everything from index
        // 2 gives 0, 30, 90, 150 with height 210.
        for (std::size_t k = windows.size(); k-- > 0;) {
            const auto &w = windows[k];
            const auto [top, bottom] = extents[k];
            measured.clear();
            double y = top;
            // The count ends the loop, so a window that just removes rows does not touch the
            // iterator's row.
            for (auto it = rows->iteratorAt(w.newFrom); measured.size() < w.newTo - w.newFrom;
                 ++it) {
                measured.push_back(y);
                y += rowHeight(it->get());
            }
            // New height of the window less its old height; negative when rows went away.
            const double shift = (y - top) - (bottom - top);
            const auto from = m_offsets.begin() + std::ptrdiff_t(w.oldFrom);
            const std::size_t oldCount = w.oldTo - w.oldFrom;
            // The common part is overwritten in place, and just the difference in count is
            // inserted or erased, so an edit that keeps the count moves no other element.
            if (oldCount == measured.size()) {
                std::copy(measured.begin(), measured.end(), from);
            } else if (oldCount > measured.size()) {
                std::copy(measured.begin(), measured.end(), from);
                m_offsets.erase(from + std::ptrdiff_t(measured.size()),
                                from + std::ptrdiff_t(oldCount));
            } else {
                std::copy(measured.begin(), measured.begin() + std::ptrdiff_t(oldCount), from);
                m_offsets.insert(from + std::ptrdiff_t(oldCount),
                                 measured.begin() + std::ptrdiff_t(oldCount), measured.end());
            }
            // After the splice, oldFrom plus the measured count is the first row below the window.
            // The rows inside already have their final tops for this step.
            if (shift != 0)
                for (auto it = m_offsets.begin() + std::ptrdiff_t(w.oldFrom + measured.size());
                     it != m_offsets.end(); ++it)
                    *it += shift;
            m_rowsHeight += shift;
        }
    }
    // Kept together with the offsets: the next differences start from this list, and
    // entriesNeeded(), monthLabelAt() and revealRow() rely on the two matching.
    m_cachedRows = rows;
    m_cachedMetrics = metrics;
}

// Moves the view from the previous state to the given one, which has to be m_shown already. The
// anchor is read from the old offsets and old model first, then the offsets are renewed, then the
// model, and the scroll value is set last.
void TimelineListView::render(const TimelineState &previous, const TimelineState &state) {
    // The pointers are compared first, so the tags themselves are compared only when the list is
    // another object; an equal list read anew leaves the bar alone.
    if ((previous.tags != state.tags && *previous.tags != *state.tags) ||
        previous.filter != state.filter)
        renderBar(state);
    // Empties the field when the filter has lost its text by another way, such as a reset. While
    // the debounce runs, the typed words are not yet in the filter and must stay.
    if (!m_settingSearch && state.filter.text != m_search->text() && !m_searchDebounce.isActive() &&
        state.filter.text.isEmpty())
        m_search->setText(QString());

    // The row at the top of the viewport stays where it is when rows above it change.
    std::optional<std::size_t> anchorRow;
    // A header has no id to be found by, so the anchor is the first entry at or below the top
    // edge. The delta is its distance from that edge: at scroll 100 an entry at 90 gives -10, and
    // if it moves to 150 the new scroll value is 150 + 10 = 160.
    std::int64_t anchorId = 0;
    double anchorDelta = 0;
    const int scroll = m_list->verticalScrollBar()->value();
    if (const auto top = rowAtOffset(scroll)) {
        for (int r = *top; r < static_cast<int>(m_model->rows().size()); ++r)
            if (const auto *e = std::get_if<TimelineEntryRow>(m_model->rowAt(r))) {
                anchorRow = std::size_t(r);
                anchorId = e->entry.entry.id;
                anchorDelta = m_offsets[static_cast<std::size_t>(r)] - scroll;
                break;
            }
    }
    // Checked before updateOffsets(), which overwrites the cached metrics.
    const bool sameMetrics = m_cachedMetrics && *m_cachedMetrics == dayListMetrics(this, 1.0);
    // One comparison serves both the offsets and the model. It fits the offsets only if they were
    // measured for the very list the model holds; otherwise updateOffsets() makes its own.
    const auto windows = TimelineRowList::differences(m_model->rows(), *state.rows);
    if (sameMetrics && m_cachedRows == m_model->rowsPointer())
        updateOffsets(windows);
    else
        updateOffsets();
    // The offsets are already those of the new list, so whatever asks for a row's place during
    // this call gets the new one.
    const TimelineRowsUpdate update = m_model->setRows(state.rows, state.hasMore, windows);
    // At scroll 0 there is nothing to hold: the list stays at the top and new entries come into
    // sight.
    if (update != TimelineRowsUpdate::none && anchorRow && scroll > 0) {
        // The anchor's new place: moved by the windows above it, or found again by id.
        std::optional<std::size_t> moved = *anchorRow;
        if (update == TimelineRowsUpdate::reset)
            moved.reset();
        // Windows wholly above the anchor move it by their change in count: anchor 5 with old 2 to
        // 3 replaced by new 2 to 5 gives 5 + 3 - 1 = 7. If the anchor lies inside a window its row
        // was replaced, and the id has to find it.
        for (const auto &w : windows) {
            if (!moved || w.oldFrom > *anchorRow)
                break;
            if (w.oldTo > *anchorRow) {
                moved.reset();
                break;
            }
            *moved = *moved + (w.newTo - w.newFrom) - (w.oldTo - w.oldFrom);
        }
        // If the entry is no longer in the list, moved stays empty and the scroll value is left as
        // it is.
        if (!moved) {
            std::size_t r = 0;
            for (const TimelineRowPtr &row : *state.rows) {
                if (const auto *e = std::get_if<TimelineEntryRow>(row.get());
                    e && e->entry.entry.id == anchorId) {
                    moved = r;
                    break;
                }
                ++r;
            }
        }
        if (moved && *moved < m_offsets.size()) {
            const int value = static_cast<int>(m_offsets[*moved] - anchorDelta);
            if (value != scroll) {
                // Laid out first so that the scroll bar has the range of the new contents;
                // setValue() would otherwise clamp to the old maximum.
                m_list->doItemsLayout();
                m_list->verticalScrollBar()->setValue(value);
            }
        }
    }
    renderContent(state);
    // Day titles depend on today without being part of the rows, so a new day may need a repaint
    // though no row changed.
    if (previous.today != state.today)
        m_list->viewport()->update();
    // Rows put in or taken out above a still pointer move others under it.
    if (update != TimelineRowsUpdate::none)
        dtRecheckPointer(m_list->viewport());

    // Waiting for a page: open the entry after the remembered one, or scroll to one.
    if ((m_pendingOpenAfter || m_pendingScroll) && previous.entries != state.entries) {
        if (m_pendingOpenAfter) {
            // The remembered entry was the last one loaded. If one now follows it, that one opens;
            // if not, the wait goes on while there are more pages and ends when there are none.
            const int a = state.indexOfEntry(*m_pendingOpenAfter);
            if (a >= 0 && a + 1 < static_cast<int>(state.entries->size())) {
                // Dropped before opening, so the request is finished by the time the layout reacts
                // to the new open entry.
                m_pendingOpenAfter.reset();
                openEntry((*state.entries)[static_cast<std::size_t>(a + 1)].entry.id);
            } else if (!state.hasMore) {
                m_pendingOpenAfter.reset();
            }
        }
        if (m_pendingScroll && state.indexOfEntry(*m_pendingScroll) >= 0)
            scrollToEntry(*m_pendingScroll);
    }
}

// The last row whose top is at or above the offset. With tops 0, 30, 90, offset 89 gives row 1 and
// 90 gives row 2. An offset above the list gives row 0 and one below it the last row.
std::optional<int> TimelineListView::rowAtOffset(double offset) const {
    if (m_offsets.empty())
        return std::nullopt;
    const auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), offset);
    if (it == m_offsets.begin())
        return 0;
    return static_cast<int>(it - m_offsets.begin()) - 1;
}

std::optional<std::size_t> TimelineListView::entriesNeeded() const {
    // Rows not yet measured for the list shown: everything stays.
    if (m_cachedRows != m_shown.rows)
        return std::nullopt;
    std::size_t needed = 0;
    // The lower edge of the viewport in list coordinates. With tops 0, 30, 90 and an edge at 100
    // the last row is 2, and the header and two entries down to it count as 2 needed.
    const double bottom = m_list->verticalScrollBar()->value() + m_list->viewport()->height();
    if (const auto last = rowAtOffset(bottom)) {
        std::size_t r = 0;
        for (const TimelineRowPtr &row : *m_shown.rows) {
            if (r++ > std::size_t(*last))
                break;
            if (std::holds_alternative<TimelineEntryRow>(*row))
                ++needed;
        }
    }
    if (const auto open = openEntryId())
        needed = std::max(needed, std::size_t(m_shown.indexOfEntry(*open) + 1));
    return needed;
}

// Reads m_cachedRows and not the model, since those are the rows the offsets were measured for. No
// rows, or a day key that cannot be parsed, give an empty label.
QString TimelineListView::monthLabelAt(int offset) const {
    if (!m_cachedRows || m_cachedRows->empty())
        return {};
    const auto r = rowAtOffset(offset);
    if (!r || *r >= static_cast<int>(m_cachedRows->size()))
        return {};
    const TimelineRow &row = *(*m_cachedRows)[static_cast<std::size_t>(*r)];
    QDate day;
    if (const auto *h = std::get_if<TimelineDayHeaderRow>(&row))
        day = h->group.day;
    else {
        try {
            day = parseDayKey(std::get<TimelineEntryRow>(row).entry.entry.dayKey);
        } catch (const std::exception &) {
            return {};
        }
    }
    const auto app = appLocalizationsOf(this);
    return capitalizeFirst(formatDateSkeleton(day, QStringLiteral("yMMM"),
                                              dateLocaleName(app ? app->localeName() : QString())));
}

bool TimelineListView::openEntryIsLoaded() const {
    const auto open = openEntryId();
    return open && m_shown.indexOfEntry(*open) >= 0;
}

void TimelineListView::openEntry(std::int64_t id) {
    // The selection is not stored here; the layout's changed signal brings it back through
    // layoutChanged(), which does the scrolling.
    m_layout.openEntry(id);
}

void TimelineListView::openRow(int index) {
    // A header or a row without data gives no entry, so a click there does nothing.
    if (const auto *e = std::get_if<TimelineEntryRow>(m_model->rowAt(index))) {
        m_list->setFocus(Qt::MouseFocusReason);
        openEntry(e->entry.entry.id);
    }
}

void TimelineListView::openMenuAt(int index, QPoint globalPos) {
    const auto *e = std::get_if<TimelineEntryRow>(m_model->rowAt(index));
    const auto app = appLocalizationsOf(this);
    if (!e || !app)
        return;
    // The id is copied because the list can change while the menu is open, and the row behind e
    // may then be gone.
    const std::int64_t id = e->entry.entry.id;
    QPointer<TimelineListView> self(this);
    auto entries = entryContextMenu(this, *app, id, [self, id] {
        if (self) {
            self->m_list->setFocus(Qt::OtherFocusReason);
            self->openEntry(id);
        }
    });
    openDtContextMenu(this, std::move(entries), mapFromGlobal(globalPos));
}

// Returns true when the key was used up, even if the selection could not move. Arrow, Home and End
// keys work on positions among the entries, so headers are passed over.
bool TimelineListView::handleTimelineKey(const QKeyEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    // Combinations with these modifiers are left to others; Shift is not among them.
    if (event->modifiers() & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    const auto &entries = *m_shown.entries;
    if (entries.empty())
        return false;
    const auto open = m_layout.openEntryId();
    // -1 stands both for no open entry and for one that is not loaded; Up and Down then start at
    // the first entry.
    int d = open ? m_shown.indexOfEntry(*open) : -1;
    const HomeActions *actions = readHomeActions(this);
    switch (event->key()) {
    case Qt::Key_Down:
        d = d < 0 ? 0 : d + 1;
        break;
    case Qt::Key_Up:
        d = d < 0 ? 0 : d - 1;
        break;
    case Qt::Key_Home:
        d = 0;
        break;
    case Qt::Key_End:
        d = static_cast<int>(entries.size()) - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!open)
            return false;
        if (actions && actions->focusEditor)
            actions->focusEditor();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (!open || !actions || !actions->requestDeleteEntry)
            return false;
        actions->requestDeleteEntry(this, *open);
        return true;
    default:
        return false;
    }
    // Up from the first entry: nothing moves, but the key counts as handled.
    if (d < 0)
        return true;
    if (d < static_cast<int>(entries.size())) {
        openEntry(entries[static_cast<std::size_t>(d)].entry.id);
        return true;
    }
    if (m_shown.hasMore) {
        // Down from the last loaded entry. With 50 loaded, d is 50 and there is nothing to open
        // yet, so the last id is remembered and render() opens its successor when the page comes.
        m_pendingOpenAfter = entries.back().entry.id;
        m_controller.add(TimelineNextPageRequested{});
    }
    return true;
}

// Scrolls to the entry if it is loaded, and otherwise remembers it for render() to try again when
// the entries change.
void TimelineListView::scrollToEntry(std::int64_t id) {
    const auto &rows = *m_shown.rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto *e = std::get_if<TimelineEntryRow>(rows[r].get());
        if (e && e->entry.entry.id == id) {
            m_pendingScroll.reset();
            QPointer<TimelineListView> self(this);
            const int row = static_cast<int>(r);
            // Waits for the event loop, so that a render or layout change now running is finished
            // before the row's place is used.
            QTimer::singleShot(0, this, [self, row] {
                if (self)
                    self->revealRow(row);
            });
            return;
        }
    }
    m_pendingScroll = id;
}

// Scrolls by the least distance that brings the row into sight. The range check also covers a row
// number whose list has become shorter since the reveal was queued.
void TimelineListView::revealRow(int r) {
    if (r < 0 || r >= static_cast<int>(m_offsets.size()) || m_stack->currentWidget() != m_list)
        return;
    // A list not yet on screen has no height to reveal the row in; it gets one once shown.
    if (!m_list->isVisible()) {
        m_revealWhenShown = r;
        return;
    }
    m_revealWhenShown.reset();
    // The layout has to be current, because the scroll bar's maximum limits the target below.
    m_list->doItemsLayout();
    const std::size_t i = static_cast<std::size_t>(r);
    const double bottom =
        i + 1 < m_offsets.size() ? m_offsets[i + 1] : m_offsets[i] + m_metrics.entryRowHeight;
    // For the first entry of a day the header is brought into sight with it, so the day can be
    // read.
    const bool headerAbove =
        r >= 1 && std::holds_alternative<TimelineDayHeaderRow>(*(*m_cachedRows)[i - 1]);
    const double top = headerAbove ? m_offsets[i - 1] : m_offsets[i];
    QScrollBar *bar = m_list->verticalScrollBar();
    const double p = bar->value();
    const double v = m_list->viewport()->height();
    const double m = bar->maximum();
    // A row already in full sight moves nothing. At scroll 100 with a viewport of 400, a top of 30
    // scrolls to 30, and a bottom of 560 is past 500 and scrolls to 160.
    if (top < p)
        bar->setValue(static_cast<int>(std::clamp(top, 0.0, m)));
    else if (bottom > p + v)
        bar->setValue(static_cast<int>(std::clamp(bottom - v, 0.0, m)));
}

void TimelineListView::layoutChanged() {
    const auto open = m_layout.openEntryId();
    // The signal can come for other layout changes too; scrolling then would pull the list back
    // from where the user has moved it.
    if (open != m_lastOpenEntryId) {
        m_lastOpenEntryId = open;
        if (open)
            scrollToEntry(*open);
    }
    m_list->viewport()->update();
}

void TimelineListView::searchChanged(const QString &text) {
    // Text set by the code itself, as opposed to typed text, must not start a query.
    if (m_settingSearch)
        return;
    m_searchDebounce.stop();
    // Clearing is at once: it also cancels a search still waiting for quiet.
    if (text.isEmpty())
        m_controller.add(TimelineQueryChanged{QString()});
    else
        m_searchDebounce.start();
}

bool TimelineListView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_list->viewport() && m_revealWhenShown &&
        (event->type() == QEvent::Show || event->type() == QEvent::Resize)) {
        // Shown, the list is laid out in a few steps: the reveal waits for the last.
        QPointer<TimelineListView> self(this);
        // Each Show or Resize raises the number, and a timer acts only if its own is still the
        // latest. If Show gives 1 and a Resize gives 2, the first timer does nothing and the
        // second reveals the row.
        const int generation = ++m_revealGeneration;
        QTimer::singleShot(0, this, [self, generation] {
            if (self && generation == self->m_revealGeneration && self->m_revealWhenShown &&
                self->m_list->isVisible())
                self->revealRow(*self->m_revealWhenShown);
        });
    }
    if (watched == m_search->editor() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The field clears its own text on Escape; an empty field resets every filter.
        if (key->key() == Qt::Key_Escape && m_search->text().isEmpty()) {
            m_controller.add(TimelineSearchCleared{true});
            m_list->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Localizations and metrics are looked up from this widget, so a new scope or parent can change
// both.
bool TimelineListView::event(QEvent *event) {
    if (event->type() == kQnScopeChangedEvent || event->type() == QEvent::ParentChange) {
        retext();
        // Without cached metrics updateOffsets() measures every row again, even though the row
        // list is the same; the layout afterwards then uses the new places.
        m_cachedMetrics.reset();
        updateOffsets();
        m_list->doItemsLayout();
    }
    return QWidget::event(event);
}

} // namespace qn
