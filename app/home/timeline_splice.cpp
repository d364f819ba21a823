/*
 * Applies changes of single entries to a loaded timeline without rebuilding all of it.
 * TimelineEntryPlaces remembers the loaded entries' times by id for one list at a time, so that a
 * binary search can find an entry; reset, appended, spliced and kept move it on to a new list.
 * spliceTimeline needs places that follow the list it is given: it finds where changed entries
 * stood and now belong, edits the entry list, then regroups only the touched days. It answers
 * nullopt when the change cannot be made this way.
 */
#include "app/home/timeline_splice.h"

#include <algorithm>
#include <map>

#include "app/store/day_keys.h"
#include "core/worker.h"

namespace qn {
namespace {

// Places of this many entries that are replaced are freed on the background pool.
constexpr std::size_t kPlacesFreedOnWorker = 2000;

// "YYYY-MM-DD" of the date, read without making a string.
bool isDayKeyOf(const QString &key, const QDate &date) {
    if (key.size() != 10 || key[4] != QLatin1Char('-') || key[7] != QLatin1Char('-'))
        return false;
    // Gives -1 on anything but digits, which equals no year, month or day. "2024-03-07" reads as
    // 2024, 3 and 7.
    const auto number = [&key](qsizetype from, qsizetype digits) {
        int value = 0;
        for (qsizetype i = from; i < from + digits; ++i) {
            const char16_t c = key[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + int(c - u'0');
        }
        return value;
    };
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    return number(0, 4) == y && number(5, 2) == m && number(8, 2) == d;
}

// An entry placed before the one with this date and time and id.
struct NewerThan {
    LocalDateTime at;
    std::int64_t id;
    // True for the entries standing ahead of the given one. partitionPoint thus yields the entry's
    // own place when it is loaded, or else the place to insert it.
    bool operator()(const EntryWithDetails &e) const {
        return e.entry.entryAt > at || (e.entry.entryAt == at && e.entry.id > id);
    }
};

} // namespace

// The list is ordered by day key first, the searches by time and id alone; the two agree only when
// the day key is the date of the time. Times at or beyond either limit are refused as well.
bool sortsByItsTime(const EntryWithDetails &e) {
    static const LocalDateTime first = entryAtFromSql(kMinTimeSql);
    static const LocalDateTime last = entryAtFromSql(kMaxTimeSql);
    return e.entry.entryAt > first && e.entry.entryAt < last &&
           isDayKeyOf(e.entry.dayKey, e.entry.entryAt.date);
}

// A null list has to be ruled out first: once m_entries is reset it has no owner either, and the
// two would compare as the same.
bool TimelineEntryPlaces::isFollowed(
    const std::shared_ptr<const TimelineEntryList> &entries) const {
    // By owner: a list freed since never shares its owner with a newer one.
    return entries && !m_entries.owner_before(entries) && !entries.owner_before(m_entries);
}

// A single entry that fails the time check or repeats an id turns searching off for the whole
// list, until the next reset.
void TimelineEntryPlaces::add(const EntryWithDetails &e) {
    if (!sortsByItsTime(e) || !m_entryAt.emplace(e.entry.id, e.entry.entryAt).second)
        m_searchable = false;
}

void TimelineEntryPlaces::reset(const std::shared_ptr<const TimelineEntryList> &entries,
                                const EntryFilter &filter) {
    m_entries = entries;
    m_filter = filter;
    m_searchable = true;
    if (m_entryAt.size() >= kPlacesFreedOnWorker) {
        // Freeing the places of 100,000 entries takes the UI thread 20 ms: the pool does it.
        releaseOnWorker({std::make_shared<const decltype(m_entryAt)>(std::move(m_entryAt))});
        m_entryAt = {};
    } else {
        m_entryAt.clear();
    }
    m_entryAt.reserve(entries->size());
    for (const EntryWithDetails &e : *entries) {
        add(e);
        if (!m_searchable)
            break;
    }
}

void TimelineEntryPlaces::appended(const std::shared_ptr<const TimelineEntryList> &before,
                                   const std::shared_ptr<const TimelineEntryList> &after,
                                   const std::vector<EntryWithDetails> &page) {
    // A page for a list other than the followed one leaves the places unusable: following nothing
    // makes follows answer false until the next reset.
    if (!isFollowed(before)) {
        m_entries.reset();
        return;
    }
    m_entries = after;
    if (!m_searchable)
        return;
    for (const EntryWithDetails &e : page)
        add(e);
}

void TimelineEntryPlaces::spliced(const std::shared_ptr<const TimelineEntryList> &before,
                                  const std::shared_ptr<const TimelineEntryList> &after,
                                  const std::vector<std::int64_t> &gone,
                                  const std::vector<EntryWithDetails> &added) {
    if (!isFollowed(before)) {
        m_entries.reset();
        return;
    }
    m_entries = after;
    // Erasing comes first because an edited entry can be in both gone and added: its old place
    // still in the map would make add see a duplicate and turn searching off.
    for (const std::int64_t id : gone)
        m_entryAt.erase(id);
    for (const EntryWithDetails &e : added)
        add(e);
}

void TimelineEntryPlaces::kept(const std::shared_ptr<const TimelineEntryList> &dropped,
                               const std::shared_ptr<const TimelineEntryList> &shown) {
    // Only the followed list changes, not the places, so both lists must hold the same entries at
    // the same times.
    if (isFollowed(dropped))
        m_entries = shown;
}

bool TimelineEntryPlaces::follows(const std::shared_ptr<const TimelineEntryList> &entries,
                                  const EntryFilter &filter) const {
    return m_searchable && isFollowed(entries) && filter == m_filter;
}

const EntryWithDetails *loadedEntryOf(const TimelineEntryPlaces &places,
                                      const TimelineEntryList &entries, std::int64_t id) {
    const std::optional<LocalDateTime> at = places.entryAtOf(id);
    if (!at)
        return nullptr;
    const std::size_t p = entries.partitionPoint(NewerThan{*at, id});
    // The search gives a place even for an id that is not there, possibly one past the end, so
    // both are checked. The pointer is into entries and lives no longer than that list.
    return p < entries.size() && entries[p].entry.id == id ? &entries[p] : nullptr;
}

std::optional<LocalDateTime> TimelineEntryPlaces::entryAtOf(std::int64_t id) const {
    const auto found = m_entryAt.find(id);
    if (found == m_entryAt.end())
        return std::nullopt;
    return found->second;
}

std::optional<TimelineSplice>
spliceTimeline(const TimelineEntryPlaces &places, const TimelineEntryList &entries,
               const TimelineRowList &rows, bool hasMore, const std::vector<std::int64_t> &changed,
               std::vector<EntryWithDetails> matching, bool hasOlder) {
    if (hasMore && entries.empty())
        return std::nullopt;
    TimelineSplice out;
    std::set<QString> days;
    std::set<std::int64_t> changedIds(changed.begin(), changed.end());

    // Where the changed entries stood.
    std::map<std::size_t, bool> removeAt;
    for (const std::int64_t id : changedIds) {
        const std::optional<LocalDateTime> at = places.entryAtOf(id);
        // No known place means the entry was not loaded, as with a new one. A known place that
        // turns out to hold another id means places and list disagree, and the splice is given up.
        if (!at)
            continue;
        const std::size_t p = entries.partitionPoint(NewerThan{*at, id});
        if (p >= entries.size() || entries[p].entry.id != id)
            return std::nullopt;
        removeAt[p] = true;
        days.insert(entries[p].entry.dayKey);
        out.gone.push_back(id);
    }
    // Where they go: down to the last loaded entry when more lie beyond it, anywhere when
    // the list held every match.
    const std::optional<NewerThan> last =
        hasMore ? std::optional(NewerThan{entries.back().entry.entryAt, entries.back().entry.id})
                : std::nullopt;
    // Entries that fall in the same gap are appended in this order, so they must already be
    // sorted.
    std::sort(matching.begin(), matching.end(), timelineEntryNewer);
    std::map<std::size_t, std::vector<EntryWithDetails>> insertAt;
    for (EntryWithDetails &e : matching) {
        if (!changedIds.count(e.entry.id) || !sortsByItsTime(e))
            return std::nullopt;
        // NewerThan is strict and says no for the last loaded entry itself, so an edit that leaves
        // its time alone is let through here. Anything older lies beyond the loaded part and is
        // skipped.
        const bool isLast = last && e.entry.entryAt == last->at && e.entry.id == last->id;
        if (last && !(*last)(e) && !isLast)
            continue;
        days.insert(e.entry.dayKey);
        out.added.push_back(e);
        insertAt[entries.partitionPoint(NewerThan{e.entry.entryAt, e.entry.id})].push_back(
            std::move(e));
    }
    const std::size_t count = entries.size() - out.gone.size() + out.added.size();
    if (!hasMore && count > entries.size() + std::size_t(kTimelinePageSize))
        return std::nullopt;

    std::vector<TimelineEntryList::Edit> entryEdits;
    {
        auto r = removeAt.begin();
        auto i = insertAt.begin();
        while (r != removeAt.end() || i != insertAt.end()) {
            // Merges both maps into edits in ascending order, all in places of the old list. A
            // removal at 3 with insertions at 3 and 7 gives {3, 4} with items, a replacement, and
            // {7, 7} with items, a plain insertion.
            const std::size_t p = r == removeAt.end()   ? i->first
                                  : i == insertAt.end() ? r->first
                                                        : std::min(r->first, i->first);
            TimelineEntryList::Edit edit{p, p, {}};
            if (i != insertAt.end() && i->first == p)
                edit.items = std::move((i++)->second);
            if (r != removeAt.end() && r->first == p) {
                edit.to = p + 1;
                ++r;
            }
            entryEdits.push_back(std::move(edit));
        }
    }
    auto after = std::make_shared<const TimelineEntryList>(entries.edited(std::move(entryEdits)));

    // Each touched day's rows, newest day first, grouped anew from the new list; rows of
    // entries that did not change are kept.
    std::vector<TimelineRowList::Edit> rowEdits;
    // Newest day first is also the order of the rows, so the row edits come out in ascending
    // places.
    for (auto day = days.rbegin(); day != days.rend(); ++day) {
        const QString &key = *day;
        const std::size_t from = rows.partitionPoint(
            [&key](const TimelineRowPtr &row) { return timelineRowDayKey(*row) > key; });
        const std::size_t to = rows.partitionPoint(
            [&key](const TimelineRowPtr &row) { return timelineRowDayKey(*row) >= key; });
        std::map<std::int64_t, TimelineRowPtr> kept;
        for (std::size_t r = from; r < to; ++r) {
            const TimelineRowPtr &row = rows[r];
            if (r == from) {
                if (!std::holds_alternative<TimelineDayHeaderRow>(*row))
                    return std::nullopt;
                continue;
            }
            const auto *entryRow = std::get_if<TimelineEntryRow>(row.get());
            if (!entryRow)
                return std::nullopt;
            if (!changedIds.count(entryRow->entry.entry.id))
                kept.emplace(entryRow->entry.entry.id, row);
        }
        const std::size_t a = after->partitionPoint(
            [&key](const EntryWithDetails &e) { return e.entry.dayKey > key; });
        const std::size_t b = after->partitionPoint(
            [&key](const EntryWithDetails &e) { return e.entry.dayKey >= key; });
        TimelineRowList::Edit edit{from, to, {}};
        // A day left with no entries gets no items, so its header is removed along with its last
        // row.
        if (a < b) {
            std::vector<EntryWithDetails> ofDay;
            ofDay.reserve(b - a);
            for (auto it = after->iteratorAt(a); ofDay.size() < b - a; ++it)
                ofDay.push_back(*it);
            edit.items.reserve(ofDay.size() + 1);
            // The header gets its own copy of ofDay, so it must be made before the loop moves
            // entries out. It is made anew even when most rows are kept, because it holds the
            // day's entries.
            edit.items.push_back(timelineDayHeader(key, ofDay));
            for (EntryWithDetails &e : ofDay) {
                const auto found = kept.find(e.entry.id);
                edit.items.push_back(found != kept.end() ? found->second
                                                         : std::make_shared<const TimelineRow>(
                                                               TimelineEntryRow{std::move(e)}));
            }
        }
        if (edit.from < edit.to || !edit.items.empty())
            rowEdits.push_back(std::move(edit));
    }
    out.rows = std::make_shared<const TimelineRowList>(rows.edited(std::move(rowEdits)));
    out.entries = std::move(after);
    out.hasMore = hasMore && hasOlder;
    return out;
}

} // namespace qn
