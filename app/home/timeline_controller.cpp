#include "app/home/timeline_controller.h"

#include <algorithm>

#include "app/home/controller_support.h"
#include "app/platform/platform_services.h"
#include "app/store/day_keys.h"
#include "app/store/entry_use_cases.h"
#include "app/store/tag_use_cases.h"
#include "core/log.h"
#include "core/service_registry.h"

namespace qn {

QString timelineListStatusText(TimelineListStatus status) {
    switch (status) {
    case TimelineListStatus::initial:
        return QStringLiteral("TimelineListStatus.initial");
    case TimelineListStatus::ready:
        return QStringLiteral("TimelineListStatus.ready");
    case TimelineListStatus::error:
        return QStringLiteral("TimelineListStatus.error");
    }
    return {};
}

namespace {

bool newerFirst(const EntryWithDetails &a, const EntryWithDetails &b) {
    if (a.entry.dayKey != b.entry.dayKey)
        return a.entry.dayKey > b.entry.dayKey;
    if (a.entry.entryAt != b.entry.entryAt)
        return a.entry.entryAt > b.entry.entryAt;
    return a.entry.id > b.entry.id;
}

QDate dayOfKey(const QString &key) {
    try {
        return parseDayKey(key);
    } catch (const std::exception &) {
        return {};
    }
}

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
    if (!a || !b || a->size() != b->size())
        return false;
    for (std::size_t i = 0; i < a->size(); ++i)
        if ((*a)[i] != (*b)[i] && !(*(*a)[i] == *(*b)[i]))
            return false;
    return true;
}

} // namespace

TimelineRowList groupTimelineRows(const std::vector<EntryWithDetails> &entries) {
    std::vector<EntryWithDetails> sorted = entries;
    std::sort(sorted.begin(), sorted.end(), newerFirst);
    TimelineRowList rows;
    rows.reserve(sorted.size() + sorted.size() / 2 + 1);
    std::size_t i = 0;
    while (i < sorted.size()) {
        std::size_t end = i;
        while (end < sorted.size() && sorted[end].entry.dayKey == sorted[i].entry.dayKey)
            ++end;
        TimelineDayGroup group{
            sorted[i].entry.dayKey, dayOfKey(sorted[i].entry.dayKey),
            std::vector<EntryWithDetails>(sorted.begin() + i, sorted.begin() + end)};
        rows.push_back(std::make_shared<const TimelineRow>(TimelineDayHeaderRow{std::move(group)}));
        for (; i < end; ++i)
            rows.push_back(
                std::make_shared<const TimelineRow>(TimelineEntryRow{std::move(sorted[i])}));
    }
    return rows;
}

TimelineRowList appendTimelineRows(const TimelineRowList &rows,
                                   const std::vector<EntryWithDetails> &loaded,
                                   const std::vector<EntryWithDetails> &page) {
    if (page.empty())
        return rows;
    TimelineRowList added = groupTimelineRows(page);
    TimelineRowList result = rows;
    result.reserve(rows.size() + added.size());
    auto from = added.begin();
    if (!loaded.empty() && from != added.end()) {
        const auto *header = std::get_if<TimelineDayHeaderRow>(from->get());
        if (header && header->group.dayKey == loaded.back().entry.dayKey)
            ++from;
    }
    result.insert(result.end(), from, added.end());
    return result;
}

int TimelineState::indexOfEntry(std::int64_t id) const {
    for (std::size_t i = 0; i < entries->size(); ++i)
        if ((*entries)[i].entry.id == id)
            return static_cast<int>(i);
    return -1;
}

bool operator==(const TimelineState &a, const TimelineState &b) {
    return a.today == b.today && a.status == b.status && a.hasMore == b.hasMore &&
           a.loadingMore == b.loadingMore && a.filter == b.filter && a.anyEntries == b.anyEntries &&
           a.dayIndex == b.dayIndex && a.tags == b.tags && sameList(a.entries, b.entries) &&
           sameRows(a.rows, b.rows);
}

TimelineServices timelineServicesFrom(ServiceRegistry &r) {
    TimelineServices s;
    Clock *clock = &r.locateService<Clock>();
    s.now = [clock] { return clock->now(); };
    std::shared_ptr<WatchJournalChanges> watch = r.makeService<WatchJournalChanges>();
    s.watchJournal = [watch](std::function<void()> onChange) {
        auto *context = new QObject();
        watch->subscribe(context,
                         [onChange = std::move(onChange)](const QSet<QString> &) { onChange(); });
        return Subscription([context] { delete context; });
    };
    std::shared_ptr<LoadEntriesPage> page = r.makeService<LoadEntriesPage>();
    s.loadEntriesPage = [page](EntryPageRequest request) -> QCoro::Task<EntryPage> {
        co_return co_await page->loadEntriesPage(request);
    };
    std::shared_ptr<LoadDayIndex> index = r.makeService<LoadDayIndex>();
    s.loadDayIndex = [index](EntryFilter filter) -> QCoro::Task<DayIndex> {
        co_return co_await index->loadDayIndex(filter);
    };
    s.loadEntriesPageOnLane = [page](EntryPageRequest request,
                                     ReadLane lane) -> QCoro::Task<EntryPage> {
        co_return co_await page->loadEntriesPage(request, std::move(lane));
    };
    s.loadDayIndexOnLane = [index](EntryFilter filter, ReadLane lane) -> QCoro::Task<DayIndex> {
        co_return co_await index->loadDayIndex(filter, std::move(lane));
    };
    std::shared_ptr<ListTags> tags = r.makeService<ListTags>();
    s.listTags = [tags]() -> QCoro::Task<std::vector<Tag>> {
        TagList list = co_await tags->listTagsWithCounts({});
        co_return std::move(list.tags);
    };
    return s;
}

TimelineController::TimelineController(TimelineServices services)
    : StateContainer<TimelineState>(TimelineState{})
    , m_services(std::make_shared<TimelineServices>(std::move(services)))
    , m_midnight([this] {
        if (!isClosed())
            add(TimelineDayChanged{});
    }) {
    TimelineState initial = state();
    initial.today = todayNow();
    emitState(std::move(initial));
}

TimelineController::~TimelineController() {
    *m_alive = false;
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
    m_changes.cancel();
    StateContainer::close();
}

QCoro::Task<> TimelineController::closeTimeline() {
    close();
    co_return;
}

void TimelineController::add(TimelineEvent event) {
    if (isClosed())
        return;
    std::visit(
        [this](auto &&e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, TimelineStarted>) {
                started();
            } else if constexpr (std::is_same_v<E, TimelineRefreshed>) {
                refreshed();
            } else if constexpr (std::is_same_v<E, TimelineNextPageRequested>) {
                loadNextTimelinePage();
            } else if constexpr (std::is_same_v<E, TimelineQueryChanged>) {
                if (e.text != state().filter.text)
                    changeFilter(copyFilter(state().filter, e.text));
            } else if constexpr (std::is_same_v<E, TimelineFilterChanged>) {
                changeFilter(e.filter);
            } else if constexpr (std::is_same_v<E, TimelineTagSelected>) {
                if (e.tagId != state().filter.tagId) {
                    EntryFilter f = state().filter;
                    f.tagId = e.tagId;
                    changeFilter(f);
                }
            } else if constexpr (std::is_same_v<E, TimelineSearchCleared>) {
                const EntryFilter &old = state().filter;
                EntryFilter f = old;
                if (!old.text.isEmpty() || !e.clearAll)
                    f.text.clear();
                else
                    f = EntryFilter{};
                changeFilter(f);
            } else if constexpr (std::is_same_v<E, TimelineDayChanged>) {
                TimelineState next = copy();
                next.today = todayNow();
                emitState(std::move(next));
                armMidnight();
            }
        },
        event);
}

void TimelineController::changeFilter(const EntryFilter &filter) {
    if (filter == state().filter)
        return;
    TimelineState next = copy();
    next.filter = filter;
    emitState(std::move(next));
    loadTimeline(true);
}

QCoro::Task<> TimelineController::started() {
    m_changes.cancel();
    m_changes = refreshOnJournalChange<TimelineRefreshed>(m_services->watchJournal, this, m_alive);
    TimelineState next = copy();
    next.today = todayNow();
    emitState(std::move(next));
    armMidnight();
    auto alive = m_alive;
    if (!state().filter.tagId) {
        // Without a tag in the filter the tag list cannot change it: both reads go at once,
        // so the first page does not wait behind the tags.
        auto tags = loadTimelineTags();
        auto list = loadTimeline(true);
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
    co_await loadTimelineTags();
    if (!*alive)
        co_return;
    co_await loadTimeline(false);
}

QCoro::Task<> TimelineController::loadTimeline(bool restart) {
    const int generation = ++m_listGeneration;
    auto alive = m_alive;
    auto services = m_services;
    const EntryFilter filter = state().filter;
    const auto entries = state().entries;
    const bool hasMore = state().hasMore;
    try {
        EntryPageRequest request;
        request.filter = filter;
        if (restart || entries->empty()) {
            request.limit = kTimelinePageSize;
        } else if (hasMore) {
            // Everything down to the last loaded entry at once, so the range stays loaded.
            request.from = cursorOf(entries->back());
        } else {
            request.limit = static_cast<int>(entries->size()) + kTimelinePageSize;
        }
        // The page first: it is what shows; the day index only counts. Each load
        // replaces the older ones on its lanes: those were for a filter that is gone.
        auto paging = services->loadEntriesPageOnLane
                          ? services->loadEntriesPageOnLane(request, m_pageLane)
                          : services->loadEntriesPage(request);
        auto indexing = services->loadDayIndexOnLane
                            ? services->loadDayIndexOnLane(filter, m_indexLane)
                            : services->loadDayIndex(filter);
        EntryPage page = co_await std::move(paging);
        if (!*alive)
            co_return;
        DayIndex index = co_await std::move(indexing);
        if (!*alive)
            co_return;
        bool anyEntries = !page.entries.empty();
        if (isFilterActive(filter)) {
            EntryPageRequest probe;
            probe.limit = 1;
            auto probing = services->loadEntriesPage(probe);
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
        next.entries =
            std::make_shared<const std::vector<EntryWithDetails>>(std::move(page.entries));
        next.hasMore = page.hasMore;
        next.loadingMore = false;
        next.dayIndex = std::move(index);
        next.anyEntries = anyEntries;
        emitState(std::move(next));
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
    const auto entries = state().entries;
    const auto rows = state().rows;
    EntryPageRequest request;
    request.filter = state().filter;
    request.after = cursorOf(entries->back());
    request.limit = kTimelinePageSize;
    try {
        auto paging = services->loadEntriesPage(request);
        EntryPage page = co_await std::move(paging);
        if (!*alive)
            co_return;
        m_nextPageBusy = false;
        if (generation != m_listGeneration || isClosed())
            co_return;
        auto all = std::make_shared<std::vector<EntryWithDetails>>(*entries);
        all->insert(all->end(), page.entries.begin(), page.entries.end());
        TimelineState next = copy();
        next.rows = std::make_shared<const TimelineRowList>(
            appendTimelineRows(*rows, *entries, page.entries));
        next.entries = std::move(all);
        next.hasMore = page.hasMore;
        next.loadingMore = false;
        emitState(std::move(next));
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
        next.tags = tags;
        if (next.filter.tagId && std::none_of(tags.begin(), tags.end(), [&](const Tag &t) {
                return t.id == *next.filter.tagId;
            }))
            next.filter.tagId.reset();
        emitState(std::move(next));
    } catch (...) {
        logError("linha do tempo: falha ao ler as etiquetas: ", std::current_exception());
    }
}

} // namespace qn
