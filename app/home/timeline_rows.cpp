/*
 * Turns entries into the timeline's flat list of rows, where each day's header stands before its
 * entries, newest first. groupTimelineRows builds a list from scratch; appendTimelineRows groups a
 * new page the same way and joins it to the rows already there, merging the day that spans the
 * seam. Rows are shared and const, so a change to a day means a new header row in place of the old
 * one.
 */
#include "app/home/timeline_rows.h"

#include <algorithm>

#include "app/store/day_keys.h"

namespace qn {
namespace {

// The day key comes before the time, which keeps a day's entries adjacent even when an entry's
// time falls on another date. The grouping below relies on those unbroken runs.
bool newerFirst(const EntryWithDetails &a, const EntryWithDetails &b) {
    if (a.entry.dayKey != b.entry.dayKey)
        return a.entry.dayKey > b.entry.dayKey;
    return timelineEntryNewer(a, b);
}

QDate dayOfKey(const QString &key) {
    try {
        return parseDayKey(key);
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

const QString &timelineRowDayKey(const TimelineRow &row) {
    if (const auto *header = std::get_if<TimelineDayHeaderRow>(&row))
        return header->group.dayKey;
    return std::get<TimelineEntryRow>(row).entry.entry.dayKey;
}

// Entries with the same time are ordered by the higher id, so their order does not change from one
// sort to the next.
bool timelineEntryNewer(const EntryWithDetails &a, const EntryWithDetails &b) {
    if (a.entry.entryAt != b.entry.entryAt)
        return a.entry.entryAt > b.entry.entryAt;
    return a.entry.id > b.entry.id;
}

TimelineRowPtr timelineDayHeader(const QString &dayKey, std::vector<EntryWithDetails> entries) {
    return std::make_shared<const TimelineRow>(
        TimelineDayHeaderRow{TimelineDayGroup{dayKey, dayOfKey(dayKey), std::move(entries)}});
}

TimelineRowList groupTimelineRows(const std::vector<EntryWithDetails> &entries) {
    std::vector<EntryWithDetails> sorted = entries;
    // A page comes in this order already whenever each day key is its entry's date.
    if (!std::is_sorted(sorted.begin(), sorted.end(), newerFirst))
        std::sort(sorted.begin(), sorted.end(), newerFirst);
    std::vector<TimelineRowPtr> rows;
    // Room for one header per two entries: 10 entries reserve 16 rows. More days than that only
    // cost a reallocation.
    rows.reserve(sorted.size() + sorted.size() / 2 + 1);
    std::size_t i = 0;
    while (i < sorted.size()) {
        std::size_t end = i;
        while (end < sorted.size() && sorted[end].entry.dayKey == sorted[i].entry.dayKey)
            ++end;
        // The header copies the day's entries before the loop below moves them out of sorted; the
        // other way round it would hold emptied entries.
        rows.push_back(timelineDayHeader(
            sorted[i].entry.dayKey,
            std::vector<EntryWithDetails>(sorted.begin() + i, sorted.begin() + end)));
        for (; i < end; ++i)
            rows.push_back(
                std::make_shared<const TimelineRow>(TimelineEntryRow{std::move(sorted[i])}));
    }
    return TimelineRowList(std::move(rows));
}

// Only the page is sorted, and its rows go after the existing ones, so it must hold entries that
// come later in the list than those loaded.
TimelineRowList appendTimelineRows(const TimelineRowList &rows, const TimelineEntryList &loaded,
                                   const std::vector<EntryWithDetails> &page) {
    if (page.empty())
        return rows;
    TimelineRowList added = groupTimelineRows(page);
    std::vector<TimelineRowPtr> tail(added.begin(), added.end());
    const auto *continued =
        loaded.empty() ? nullptr : std::get_if<TimelineDayHeaderRow>(tail.front().get());
    if (!continued || continued->group.dayKey != loaded.back().entry.dayKey)
        return rows.appended(std::move(tail));
    // The page goes on with the last loaded day: that day keeps its one header, which takes
    // in the page's entries of the day, as grouping the whole list at once gives it.
    std::size_t at = rows.size();
    const TimelineDayHeaderRow *header = nullptr;
    while (at > 0 && !header) {
        // The walk starts at the last row and passes the last day's entries, leaving at on the
        // index of their header for the edit below.
        header = std::get_if<TimelineDayHeaderRow>(rows[--at].get());
        if (timelineRowDayKey(*rows[at]) != continued->group.dayKey)
            return rows.appended(std::vector<TimelineRowPtr>(tail.begin() + 1, tail.end()));
    }
    if (!header)
        return rows.appended(std::vector<TimelineRowPtr>(tail.begin() + 1, tail.end()));
    std::vector<EntryWithDetails> day = header->group.entries;
    day.insert(day.end(), continued->group.entries.begin(), continued->group.entries.end());
    std::vector<TimelineRowList::Edit> edits;
    // The header is swapped one for one, so the end index stays valid for the second edit. With 10
    // rows, the header at 7 and three more entries of that day, row 7 is replaced and three rows
    // follow row 9, making 13.
    edits.push_back({at, at + 1, {timelineDayHeader(continued->group.dayKey, std::move(day))}});
    edits.push_back(
        {rows.size(), rows.size(), std::vector<TimelineRowPtr>(tail.begin() + 1, tail.end())});
    return rows.edited(std::move(edits));
}

} // namespace qn
