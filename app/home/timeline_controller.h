#pragma once

#include <QDate>
#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>
#include <vector>

#include "app/home/midnight_timer.h"
#include "app/store/journal_database.h"
#include "app/store/journal_queries.h"
#include "core/broadcast.h"
#include "core/state_container.h"

namespace qn {

class ServiceRegistry;

enum class TimelineListStatus { initial, ready, error };
// "TimelineListStatus." and the member name.
QString timelineListStatusText(TimelineListStatus status);

struct TimelineDayGroup {
    QString dayKey;
    QDate day;
    std::vector<EntryWithDetails> entries;
    friend bool operator==(const TimelineDayGroup &, const TimelineDayGroup &) = default;
};
struct TimelineDayHeaderRow {
    TimelineDayGroup group;
    friend bool operator==(const TimelineDayHeaderRow &, const TimelineDayHeaderRow &) = default;
};
struct TimelineEntryRow {
    EntryWithDetails entry;
    friend bool operator==(const TimelineEntryRow &, const TimelineEntryRow &) = default;
};
using TimelineRow = std::variant<TimelineDayHeaderRow, TimelineEntryRow>;
// Rows are shared, so a page appended keeps the identity of the rows above it and the
// list can tell an append from a reload without comparing them.
using TimelineRowPtr = std::shared_ptr<const TimelineRow>;
using TimelineRowList = std::vector<TimelineRowPtr>;

// Day key descending, then date-time, then id, each descending; a header before each day.
TimelineRowList groupTimelineRows(const std::vector<EntryWithDetails> &entries);
// The old rows and the page's; a day spanning both keeps its one header.
TimelineRowList appendTimelineRows(const TimelineRowList &rows,
                                   const std::vector<EntryWithDetails> &loaded,
                                   const std::vector<EntryWithDetails> &page);

struct TimelineState {
    LocalDateTime today;
    TimelineListStatus status = TimelineListStatus::initial;
    std::shared_ptr<const std::vector<EntryWithDetails>> entries =
        std::make_shared<const std::vector<EntryWithDetails>>();
    std::shared_ptr<const TimelineRowList> rows = std::make_shared<const TimelineRowList>();
    bool hasMore = false;
    bool loadingMore = false;
    EntryFilter filter;
    DayIndex dayIndex;
    std::vector<Tag> tags;
    bool anyEntries = false;

    // Position of an entry in entries, or -1.
    int indexOfEntry(std::int64_t id) const;
    friend bool operator==(const TimelineState &a, const TimelineState &b);
};

struct TimelineStarted {};
struct TimelineRefreshed {};
struct TimelineNextPageRequested {};
struct TimelineSearchCleared {
    bool clearAll = false;
};
struct TimelineFilterChanged {
    EntryFilter filter;
};
struct TimelineQueryChanged {
    QString text;
};
struct TimelineTagSelected {
    std::optional<std::int64_t> tagId;
};
struct TimelineDayChanged {};
using TimelineEvent = std::variant<TimelineStarted, TimelineRefreshed, TimelineNextPageRequested,
                                   TimelineSearchCleared, TimelineFilterChanged,
                                   TimelineQueryChanged, TimelineTagSelected, TimelineDayChanged>;

// What the timeline reads the journal with; the registry gives the real ones.
struct TimelineServices {
    std::function<QDateTime()> now;
    // One call per committed change of the journal until the subscription goes.
    std::function<Subscription(std::function<void()>)> watchJournal;
    std::function<QCoro::Task<EntryPage>(EntryPageRequest)> loadEntriesPage;
    std::function<QCoro::Task<DayIndex>(EntryFilter)> loadDayIndex;
    std::function<QCoro::Task<std::vector<Tag>>()> listTags;
    // The list's own page and day index on lanes of the controller's: a newer load
    // replaces an older one still queued or running (ReadReplacedError), so a search
    // typed letter by letter never waits behind its stale reads. Without them the
    // plain reads above serve.
    std::function<QCoro::Task<EntryPage>(EntryPageRequest, ReadLane)> loadEntriesPageOnLane;
    std::function<QCoro::Task<DayIndex>(EntryFilter, ReadLane)> loadDayIndexOnLane;
};
TimelineServices timelineServicesFrom(ServiceRegistry &registry);

// Every journal entry newest first in day sections, paged, filtered, following the
// journal's changes and the local midnight.
class TimelineController : public StateContainer<TimelineState> {
public:
    explicit TimelineController(TimelineServices services);
    ~TimelineController() override;

    void add(TimelineEvent event);
    // Stops the timer and the change subscription, then closes the container.
    QCoro::Task<> closeTimeline();
    void close() override;

    int listGeneration() const { return m_listGeneration; }
    const MidnightTimer &midnightTimer() const { return m_midnight; }

private:
    QCoro::Task<> started();
    QCoro::Task<> refreshed();
    QCoro::Task<> loadTimeline(bool restart);
    QCoro::Task<> loadNextTimelinePage();
    QCoro::Task<> loadTimelineTags();
    void changeFilter(const EntryFilter &filter);
    void armMidnight();
    LocalDateTime todayNow() const;
    TimelineState copy() const { return state(); }

    std::shared_ptr<TimelineServices> m_services;
    ReadLane m_pageLane;
    ReadLane m_indexLane;
    int m_listGeneration = 0;
    int m_tagsGeneration = 0;
    bool m_nextPageBusy = false;
    Subscription m_changes;
    MidnightTimer m_midnight;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
