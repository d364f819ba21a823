#include "app/home/timeline_controller.h"

#include <algorithm>

#include "app/home/controller_support.h"
#include "app/platform/platform_services.h"
#include "app/store/day_keys.h"
#include "app/store/entry_use_cases.h"
#include "app/store/tag_use_cases.h"
#include "core/log.h"
#include "core/service_registry.h"
#include "core/worker.h"

namespace qn {

QString timelineListStatusText(TimelineListStatus status) {
    return enumText(status);
}

namespace {

EntryCursor cursorOf(const EntryWithDetails &e) {
    return {e.entry.entryAt, e.entry.id};
}

template <class T>
bool sameList(const std::shared_ptr<const T> &a, const std::shared_ptr<const T> &b) {
    return a == b || (a && b && *a == *b);
}

bool sameRows(const std::shared_ptr<const TimelineRowList> &a,
              const std::shared_ptr<const TimelineRowList> &b) {
    if (a == b)
        return true;
    return a && b && a->equals(*b, [](const TimelineRowPtr &x, const TimelineRowPtr &y) {
        return x == y || *x == *y;
    });
}

// More changed entries than this are read anew with the list.
constexpr std::size_t kMostChangedIds = 1000;
// A list this long that is replaced is freed on the background pool.
constexpr std::size_t kFreedOnWorker = 2000;

// The list a read compares with when it comes back, let go on the pool when the read
// ends: a reload may have replaced it meanwhile, and this may be the last of it.
struct HeldList {
    std::shared_ptr<const TimelineEntryList> entries;
    std::shared_ptr<const TimelineRowList> rows;
    HeldList(std::shared_ptr<const TimelineEntryList> e, std::shared_ptr<const TimelineRowList> r)
        : entries(std::move(e))
        , rows(std::move(r)) {}
    HeldList(const HeldList &) = delete;
    HeldList &operator=(const HeldList &) = delete;
    ~HeldList() {
        if (entries && entries->size() >= kFreedOnWorker)
            releaseOnWorker({std::move(entries), std::move(rows)});
    }
};

} // namespace

int TimelineState::indexOfEntry(std::int64_t id) const {
    int i = 0;
    for (const EntryWithDetails &e : *entries) {
        if (e.entry.id == id)
            return i;
        ++i;
    }
    return -1;
}

bool operator==(const TimelineState &a, const TimelineState &b) {
    return a.today == b.today && a.status == b.status && a.hasMore == b.hasMore &&
           a.loadingMore == b.loadingMore && a.filter == b.filter && a.anyEntries == b.anyEntries &&
           a.dayIndex == b.dayIndex && a.dayIndexCurrent == b.dayIndexCurrent &&
           (a.tags == b.tags || *a.tags == *b.tags) && sameList(a.entries, b.entries) &&
           sameRows(a.rows, b.rows);
}

TimelineParts timelineServicesFrom(ServiceRegistry &r) {
    TimelineParts s;
    Clock *clock = &r.locateService<Clock>();
    s.now = [clock] { return clock->now(); };
    std::shared_ptr<WatchJournalChanges> watch = r.makeService<WatchJournalChanges>();
    s.watchJournalChanges = journalChangeWatchOf(watch);
    std::shared_ptr<LoadEntryChanges> changes = r.makeService<LoadEntryChanges>();
    s.loadEntryChanges = [changes](EntryChangesRequest request,
                                   ReadLane lane) -> QCoro::Task<EntryChanges> {
        return changes->loadEntryChanges(request, std::move(lane));
    };
    std::shared_ptr<LoadEntriesPage> page = r.makeService<LoadEntriesPage>();
    s.loadEntriesPage = [page](EntryPageRequest request, ReadLane lane) -> QCoro::Task<EntryPage> {
        return page->loadEntriesPage(request, std::move(lane));
    };
    s.expectPage = [page] { page->expectPage(); };
    std::shared_ptr<LoadDayIndex> index = r.makeService<LoadDayIndex>();
    s.loadDayIndex = [index](EntryFilter filter, ReadLane lane) -> QCoro::Task<DayIndex> {
        return index->loadDayIndex(filter, std::move(lane));
    };
    std::shared_ptr<ListTags> tags = r.makeService<ListTags>();
    s.listTags = [tags]() -> QCoro::Task<std::vector<Tag>> {
        return [](auto tags) -> QCoro::Task<std::vector<Tag>> {
            TagList list = co_await tags->listTagsWithCounts({});
            co_return std::move(list.tags);
        }(tags);
    };
    return s;
}

TimelineController::TimelineController(TimelineParts services)
    : HomePaneController<TimelineState>(TimelineState{})
    , m_services(std::make_shared<TimelineParts>(std::move(services)))
    , m_midnight([this] {
        if (!isClosed())
            add(TimelineDayChanged{});
    }) {
    TimelineState initial = state();
    initial.today = todayNow();
    emitState(std::move(initial));
}

TimelineController::~TimelineController() {
    m_midnight.cancel();
}

LocalDateTime TimelineController::todayNow() const {
    const QDateTime now = clockNow(m_services->now);
    return dayStart(LocalDateTime::fromLocal(now));
}

void TimelineController::armMidnight() {
    m_midnight.cancel();
    if (isClosed())
        return;
    m_midnight.arm(clockNow(m_services->now));
}

void TimelineController::close() {
    m_midnight.cancel();
    HomePaneController::close();
}

QCoro::Task<> TimelineController::closeTimeline() {
    close();
    co_return;
}

void TimelineController::add(TimelineEvent event) {
    if (isClosed())
        return;
    std::visit(Overloaded{
                   [this](const TimelineStarted &) { started(); },
                   [this](const TimelineRefreshed &) { refreshed(); },
                   [this](const TimelineNextPageRequested &) { loadNextTimelinePage(); },
                   [this](const TimelineQueryChanged &e) { onQueryChanged(e); },
                   [this](const TimelineFilterChanged &e) { changeFilter(e.filter); },
                   [this](const TimelineTagSelected &e) { onTagSelected(e); },
                   [this](const TimelineSearchCleared &e) { onSearchCleared(e); },
                   [this](const TimelineDayChanged &) { onDayChanged(); },
               },
               event);
}

void TimelineController::onQueryChanged(const TimelineQueryChanged &e) {
    if (e.text != state().filter.text)
        changeFilter(copyFilter(state().filter, e.text));
}

void TimelineController::onTagSelected(const TimelineTagSelected &e) {
    if (e.tagId == state().filter.tagId)
        return;
    EntryFilter f = state().filter;
    f.tagId = e.tagId;
    changeFilter(f);
}

void TimelineController::onSearchCleared(const TimelineSearchCleared &e) {
    const EntryFilter &old = state().filter;
    EntryFilter f = old;
    if (!old.text.isEmpty() || !e.clearAll)
        f.text.clear();
    else
        f = EntryFilter{};
    changeFilter(f);
}

void TimelineController::onDayChanged() {
    TimelineState next = copy();
    next.today = todayNow();
    emitState(std::move(next));
    armMidnight();
}

void TimelineController::changeFilter(const EntryFilter &filter) {
    if (filter == state().filter)
        return;
    TimelineState next = copy();
    next.filter = filter;
    next.dayIndexCurrent = false;
    emitState(std::move(next));
    loadTimeline(true);
}

QCoro::Task<> TimelineController::started() {
    m_changes.cancel();
    auto watching = m_alive;
    m_changes = m_services->watchJournalChanges([this, watching](const JournalChange &change) {
        if (!*watching || isClosed())
            return;
        noteChange(change);
        add(TimelineRefreshed{});
    });
    TimelineState next = copy();
    next.today = todayNow();
    emitState(std::move(next));
    armMidnight();
    auto alive = m_alive;
    if (!state().filter.tagId) {
        // Without a tag in the filter the tag list cannot change it: both reads go at once,
        // the page first, so it does not wait behind thousands of tags.
        auto list = loadTimeline(true);
        auto tags = loadTimelineTags();
        co_await std::move(tags);
        if (!*alive)
            co_return;
        co_await std::move(list);
        co_return;
    }
    co_await loadTimelineTags();
    if (!*alive)
        co_return;
    co_await loadTimeline(true);
}

QCoro::Task<> TimelineController::refreshed() {
    auto alive = m_alive;
    if (m_tagsStale) {
        m_tagsStale = false;
        co_await loadTimelineTags();
        if (!*alive)
            co_return;
    }
    if (canFollowChanges())
        co_await followChanges();
    else
        co_await loadTimeline(false);
}

void TimelineController::noteChange(const JournalChange &change) {
    if (change.tables.contains(QStringLiteral("tag_model")))
        m_tagsStale = true;
    if (touchesDetailTables(change.tables))
        ++m_detailChanges;
    if (!change.entryIds || m_changedIds.size() + change.entryIds->size() > kMostChangedIds) {
        ++m_unknownChanges;
        m_changedIds.clear();
        return;
    }
    m_changedIds.insert(change.entryIds->begin(), change.entryIds->end());
}

bool TimelineController::takeKnownDetails(std::vector<EntryWithDetails> &read,
                                          const std::vector<std::int64_t> &known,
                                          const TimelineEntryList &entries) const {
    for (EntryWithDetails &e : read) {
        if (!std::binary_search(known.begin(), known.end(), e.entry.id))
            continue;
        const EntryWithDetails *loaded = loadedEntryOf(m_places, entries, e.entry.id);
        if (!loaded)
            return false;
        e.tags = loaded->tags;
        e.photos = loaded->photos;
    }
    return true;
}

void TimelineController::forgetChanges(const std::set<std::int64_t> &read) {
    for (const std::int64_t id : read)
        m_changedIds.erase(id);
}

bool TimelineController::canFollowChanges() const {
    const TimelineState &s = state();
    // A full load on its way (or one that failed) is what the list waits for.
    return m_unknownCovered == m_unknownChanges && m_fullLoadGeneration <= m_shownGeneration &&
           s.status == TimelineListStatus::ready && m_places.follows(s.entries, s.filter);
}

QCoro::Task<> TimelineController::followChanges() {
    const int generation = ++m_listGeneration;
    auto alive = m_alive;
    auto services = m_services;
    const EntryFilter filter = state().filter;
    const HeldList held(state().entries, state().rows);
    const auto &entries = held.entries;
    const auto &rows = held.rows;
    const bool hasMore = state().hasMore;
    const std::set<std::int64_t> changed = m_changedIds;
    const int detailChanges = m_detailChanges;
    try {
        EntryChangesRequest request;
        request.filter = filter;
        request.ids.assign(changed.begin(), changed.end());
        // A text or a date written leaves the tags and photos the list holds as they are.
        if (detailChanges == m_detailChangesCovered && m_places.follows(entries, filter))
            for (const std::int64_t id : changed)
                if (loadedEntryOf(m_places, *entries, id))
                    request.detailsKnown.push_back(id);
        if (hasMore && !entries->empty())
            request.olderThan = cursorOf(entries->back());
        request.probeAnyEntry = isFilterActive(filter);
        auto reading = services->loadEntryChanges(request, m_pageLane);
        auto indexing = services->loadDayIndex(filter, m_indexLane);
        EntryChanges read = co_await std::move(reading);
        if (!*alive)
            co_return;
        DayIndex index = co_await std::move(indexing);
        if (!*alive)
            co_return;
        if (generation != m_listGeneration || isClosed())
            co_return;
        if (state().entries != entries && canFollowChanges()) {
            // A page came in meanwhile: the changes are read again for the longer list.
            co_await followChanges();
            co_return;
        }
        std::optional<TimelineSplice> splice;
        if (state().entries == entries && m_places.follows(entries, filter) &&
            takeKnownDetails(read.matching, request.detailsKnown, *entries))
            splice = spliceTimeline(m_places, *entries, *rows, hasMore, request.ids,
                                    std::move(read.matching), read.hasOlder);
        if (!splice) {
            // Not to be done in place: the list is read anew, as any reload would.
            co_await loadTimeline(false);
            co_return;
        }
        m_places.spliced(entries, splice->entries, splice->gone, splice->added);
        forgetChanges(changed);
        m_detailChangesCovered = detailChanges;
        m_shownGeneration = generation;
        TimelineState next = copy();
        next.status = TimelineListStatus::ready;
        next.anyEntries = isFilterActive(filter) ? read.anyEntry : !splice->entries->empty();
        next.entries = std::move(splice->entries);
        next.rows = std::move(splice->rows);
        next.hasMore = splice->hasMore;
        // A next page still on its way goes on from the same last entry.
        next.loadingMore = m_nextPageBusy && next.loadingMore;
        next.dayIndex = std::move(index);
        next.dayIndexCurrent = true;
        emitList(std::move(next));
    } catch (const ReadReplacedError &error) {
        if (*alive && generation == m_listGeneration)
            logError("linha do tempo: falha ao ler: ", error);
    } catch (...) {
        logError("linha do tempo: falha ao ler: ", std::current_exception());
    }
}

void TimelineController::emitList(TimelineState next) {
    const auto entries = next.entries;
    // A long list read anew leaves the one it replaces to be freed on the pool: 100,000
    // entries take the UI thread a quarter of a second to free.
    std::vector<std::shared_ptr<const void>> replaced;
    if (state().entries != entries && state().entries->size() >= kFreedOnWorker)
        replaced = {state().entries, state().rows};
    emitState(std::move(next));
    // A list equal to the shown one is not published: the places follow the shown one.
    if (state().entries != entries)
        m_places.kept(entries, state().entries);
    if (!replaced.empty())
        releaseOnWorker(std::move(replaced));
}

QCoro::Task<> TimelineController::loadTimeline(bool restart) {
    const int generation = ++m_listGeneration;
    m_fullLoadGeneration = generation;
    auto alive = m_alive;
    auto services = m_services;
    const EntryFilter filter = state().filter;
    // What this load reads covers every change noted so far.
    const std::set<std::int64_t> changed = m_changedIds;
    const int unknownChanges = m_unknownChanges;
    try {
        EntryPageRequest request;
        request.filter = filter;
        // The rows show the first lines alone; the editor reads the entry it opens.
        request.rowContent = true;
        const std::optional<std::size_t> needed =
            restart || !m_entriesNeeded ? std::nullopt : m_entriesNeeded();
        // The shown list is not held past the request: the one read replaces it.
        const TimelineEntryList &entries = *state().entries;
        const bool hasMore = state().hasMore;
        if (restart || entries.empty()) {
            request.limit = kTimelinePageSize;
        } else if (needed && *needed + kTimelinePageSize < entries.size()) {
            // The rows past what the view needs are paged in again when it scrolls there.
            request.limit = static_cast<int>(*needed) + kTimelinePageSize;
        } else if (hasMore) {
            // Everything down to the last loaded entry at once, so the range stays loaded.
            request.from = cursorOf(entries.back());
        } else {
            request.limit = static_cast<int>(entries.size()) + kTimelinePageSize;
        }
        // The page first: it is what shows, and it shows without waiting for the day
        // index, which only counts (a low-priority read, after what screens ask for).
        // Each load replaces the older ones on its lanes: those were for a filter that
        // is gone.
        auto paging = services->loadEntriesPage(request, m_pageLane);
        auto indexing = services->loadDayIndex(filter, m_indexLane);
        EntryPage page = co_await std::move(paging);
        if (!*alive)
            co_return;
        bool anyEntries = !page.entries.empty();
        if (isFilterActive(filter)) {
            EntryPageRequest probe;
            probe.limit = 1;
            // On a lane of its own: nothing replaces it.
            auto probing = services->loadEntriesPage(probe, ReadLane());
            EntryPage any = co_await std::move(probing);
            if (!*alive)
                co_return;
            anyEntries = !any.entries.empty();
        }
        if (generation != m_listGeneration || isClosed())
            co_return;
        TimelineState next = copy();
        next.status = TimelineListStatus::ready;
        next.rows = std::make_shared<const TimelineRowList>(groupTimelineRows(page.entries));
        next.entries = std::make_shared<const TimelineEntryList>(std::move(page.entries));
        m_places.reset(next.entries, filter);
        forgetChanges(changed);
        m_unknownCovered = unknownChanges;
        m_shownGeneration = generation;
        next.hasMore = page.hasMore;
        next.loadingMore = false;
        next.anyEntries = anyEntries;
        emitList(std::move(next));

        DayIndex index = co_await std::move(indexing);
        if (!*alive || generation != m_listGeneration || isClosed())
            co_return;
        TimelineState counted = copy();
        counted.dayIndex = std::move(index);
        counted.dayIndexCurrent = true;
        emitState(std::move(counted));
    } catch (const ReadReplacedError &error) {
        // Only a newer load replaces the list's reads, and that one shows.
        if (*alive && generation == m_listGeneration)
            logError("linha do tempo: falha ao ler: ", error);
    } catch (...) {
        logError("linha do tempo: falha ao ler: ", std::current_exception());
        if (*alive && generation == m_listGeneration && !isClosed() &&
            state().status == TimelineListStatus::initial) {
            TimelineState next = copy();
            next.status = TimelineListStatus::error;
            emitState(std::move(next));
        }
    }
}

void TimelineController::expectNextPage() {
    if (m_nextPageBusy || !state().hasMore || isClosed() || !m_services->expectPage)
        return;
    m_services->expectPage();
}

QCoro::Task<> TimelineController::loadNextTimelinePage() {
    if (m_nextPageBusy || !state().hasMore || state().status != TimelineListStatus::ready ||
        state().entries->empty())
        co_return;
    m_nextPageBusy = true;
    const int generation = m_listGeneration;
    auto alive = m_alive;
    auto services = m_services;
    {
        TimelineState next = copy();
        next.loadingMore = true;
        emitState(std::move(next));
    }
    const HeldList held(state().entries, state().rows);
    const auto &entries = held.entries;
    EntryPageRequest request;
    request.filter = state().filter;
    request.after = cursorOf(entries->back());
    request.limit = kTimelinePageSize;
    request.rowContent = true;
    try {
        // On a lane of its own: a next page is asked for only when none is on its way.
        auto paging = services->loadEntriesPage(request, ReadLane());
        EntryPage page = co_await std::move(paging);
        if (!*alive)
            co_return;
        m_nextPageBusy = false;
        if (m_fullLoadGeneration > generation || isClosed())
            co_return;
        // Changed entries put in place meanwhile leave the page valid while the list
        // still ends where the page goes on from.
        const auto current = state().entries;
        if (current != entries && (current->empty() || cursorOf(current->back()) != *request.after))
            co_return;
        TimelineState next = copy();
        next.rows = std::make_shared<const TimelineRowList>(
            appendTimelineRows(*next.rows, *current, page.entries));
        next.entries = std::make_shared<const TimelineEntryList>(current->appended(page.entries));
        m_places.appended(current, next.entries, page.entries);
        next.hasMore = page.hasMore;
        next.loadingMore = false;
        emitList(std::move(next));
    } catch (...) {
        logError("linha do tempo: falha ao ler a próxima página: ", std::current_exception());
        if (!*alive)
            co_return;
        m_nextPageBusy = false;
        if (!isClosed()) {
            TimelineState next = copy();
            next.loadingMore = false;
            emitState(std::move(next));
        }
    }
}

QCoro::Task<> TimelineController::loadTimelineTags() {
    const int generation = ++m_tagsGeneration;
    auto alive = m_alive;
    auto services = m_services;
    try {
        auto listing = services->listTags();
        std::vector<Tag> tags = co_await std::move(listing);
        if (!*alive || generation != m_tagsGeneration || isClosed())
            co_return;
        TimelineState next = copy();
        if (next.filter.tagId && std::none_of(tags.begin(), tags.end(), [&](const Tag &t) {
                return t.id == *next.filter.tagId;
            }))
            next.filter.tagId.reset();
        next.tags = std::make_shared<const std::vector<Tag>>(std::move(tags));
        emitState(std::move(next));
    } catch (...) {
        logError("linha do tempo: falha ao ler as etiquetas: ", std::current_exception());
    }
}

} // namespace qn
