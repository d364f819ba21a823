#pragma once

#include <QDate>
#include <QString>
#include <memory>
#include <variant>
#include <vector>

#include "app/home/chunked_list.h"
#include "app/store/journal_queries.h"

namespace qn {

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
// Rows are shared, so a list changed in a few places keeps the identity of every other
// row and the list view can tell what changed without comparing rows.
using TimelineRowPtr = std::shared_ptr<const TimelineRow>;
using TimelineRowList = ChunkedList<TimelineRowPtr>;
using TimelineEntryList = ChunkedList<EntryWithDetails>;

// The day key of a row: its group's, or its entry's.
const QString &timelineRowDayKey(const TimelineRow &row);
// Entry ordering of the list: date and time, then id, both newest first.
bool timelineEntryNewer(const EntryWithDetails &a, const EntryWithDetails &b);
// The header of a day: the day parsed from its key, and its entries in row order.
TimelineRowPtr timelineDayHeader(const QString &dayKey, std::vector<EntryWithDetails> entries);

// Day key descending, then date-time, then id, each descending; a header before each day.
TimelineRowList groupTimelineRows(const std::vector<EntryWithDetails> &entries);
// The old rows and the page's; a day spanning both keeps its one header, which holds the
// day's entries of both.
TimelineRowList appendTimelineRows(const TimelineRowList &rows, const TimelineEntryList &loaded,
                                   const std::vector<EntryWithDetails> &page);

} // namespace qn
