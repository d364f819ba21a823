#pragma once

#include <QDate>
#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <variant>
#include <vector>

#include "app/home/controller_support.h"
#include "app/home/midnight_timer.h"
#include "app/home/timeline_rows.h"
#include "app/home/timeline_splice.h"
#include "app/store/entry_changes.h"
#include "app/store/journal_change.h"
#include "app/store/journal_database.h"
#include "app/store/journal_queries.h"
#include "core/broadcast.h"
#include "core/enum_names.h"

namespace qn {

class ServiceRegistry;

QN_ENUM(TimelineListStatus, initial, ready, error)
// "TimelineListStatus." and the member name.
QString timelineListStatusText(TimelineListStatus status);

struct TimelineState {
    LocalDateTime today;
    TimelineListStatus status = TimelineListStatus::initial;
    std::shared_ptr<const TimelineEntryList> entries = std::make_shared<const TimelineEntryList>();
    std::shared_ptr<const TimelineRowList> rows = std::make_shared<const TimelineRowList>();
    bool hasMore = false;
    bool loadingMore = false;
    EntryFilter filter;
    // The day index follows the page on a low-priority read: until it comes, the one shown
    // may be of an earlier filter (false) or a change or two behind.
    DayIndex dayIndex;
    bool dayIndexCurrent = false;
    // Shared, not copied with every state: with 20,000 tags each copy took a millisecond.
    std::shared_ptr<const std::vector<Tag>> tags = std::make_shared<const std::vector<Tag>>();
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
struct TimelineParts {
    std::function<QDateTime()> now;
    // One call per committed change of the journal, with the entries it touched where
    // known, until the subscription goes.
    JournalChangeWatch watchJournalChanges;
    // Reads on a lane: a newer read on the lane replaces an older one still queued or
    // running (ReadReplacedError), so a search typed letter by letter never waits behind
    // its stale reads.
    std::function<QCoro::Task<EntryPage>(EntryPageRequest, ReadLane)> loadEntriesPage;
    // Tells the store a page is about to be asked for, so that it is ready to read it.
    std::function<void()> expectPage;
    std::function<QCoro::Task<DayIndex>(EntryFilter, ReadLane)> loadDayIndex;
    // The entries a change names, read to be put in place; a change that names none (or
    // that cannot be put in place) reads the list anew.
    std::function<QCoro::Task<EntryChanges>(EntryChangesRequest, ReadLane)> loadEntryChanges;
    std::function<QCoro::Task<std::vector<Tag>>()> listTags;
};
TimelineParts timelineServicesFrom(ServiceRegistry &registry);

// Every journal entry newest first in day sections, paged, filtered, following the
// journal's changes and the local midnight.
class TimelineController : public HomePaneController<TimelineState> {
public:
    explicit TimelineController(TimelineParts services);
    ~TimelineController() override;

    void add(TimelineEvent event);
    // Stops the timer and the change subscription, then closes the container.
    QCoro::Task<> closeTimeline();
    void close() override;

    int listGeneration() const { return m_listGeneration; }
    // How many of the loaded entries a view needs (the ones down to its last row on screen
    // and the open one), or nothing to keep every one. A list read anew because a change
    // could not be put in place reads that many and a page more; the rest is paged in
    // again as the list scrolls there.
    void setEntriesNeeded(std::function<std::optional<std::size_t>()> needed) {
        m_entriesNeeded = std::move(needed);
    }
    const MidnightTimer &midnightTimer() const { return m_midnight; }
    // The view is about to ask for the next page (TimelineNextPageRequested, after its
    // frame): the store gets ready to read it meanwhile.
    void expectNextPage();

private:
    QCoro::Task<> started();
    QCoro::Task<> refreshed();
    void onQueryChanged(const TimelineQueryChanged &e);
    void onTagSelected(const TimelineTagSelected &e);
    void onSearchCleared(const TimelineSearchCleared &e);
    void onDayChanged();
    QCoro::Task<> loadTimeline(bool restart);
    // The changed entries read and put in place, as loadTimeline(false) would show them.
    QCoro::Task<> followChanges();
    bool canFollowChanges() const;
    void noteChange(const JournalChange &change);
    void forgetChanges(const std::set<std::int64_t> &read);
    // The tags and photos of the known entries read without them, from the list; false
    // when one is no longer loaded.
    bool takeKnownDetails(std::vector<EntryWithDetails> &read,
                          const std::vector<std::int64_t> &known,
                          const TimelineEntryList &entries) const;
    void emitList(TimelineState next);
    QCoro::Task<> loadNextTimelinePage();
    QCoro::Task<> loadTimelineTags();
    void changeFilter(const EntryFilter &filter);
    void armMidnight();
    LocalDateTime todayNow() const;
    TimelineState copy() const { return state(); }

    std::shared_ptr<TimelineParts> m_services;
    ReadLane m_pageLane;
    ReadLane m_indexLane{ReadPriority::low};
    int m_listGeneration = 0;
    int m_tagsGeneration = 0;
    bool m_nextPageBusy = false;
    // The generation of the last full load started, and of the last list shown.
    int m_fullLoadGeneration = 0;
    int m_shownGeneration = 0;
    // Entries changed since the list was read; changes that named none are counted, and a
    // full load that starts after them covers them.
    std::set<std::int64_t> m_changedIds;
    int m_unknownChanges = 0;
    // Changes that wrote the tag or photo tables (or whose tables are not known), and how
    // many of them the last put in place read in full: until it has, the changed entries'
    // tags and photos are read again, not taken from the list.
    int m_detailChanges = 0;
    int m_detailChangesCovered = 0;
    // The tag list is read again only after a change to the tag tables (or one whose
    // tables are not known).
    bool m_tagsStale = false;
    int m_unknownCovered = 0;
    TimelineEntryPlaces m_places;
    std::function<std::optional<std::size_t>()> m_entriesNeeded;
    MidnightTimer m_midnight;
};

} // namespace qn
