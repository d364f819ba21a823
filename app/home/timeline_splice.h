#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "app/home/timeline_rows.h"

namespace qn {

// Where each loaded entry of the timeline's list stands, by id: what putting a few changed
// entries in place needs to find their rows again. It follows one list at a time.
class TimelineEntryPlaces {
public:
    // A list read anew, for the filter: every day header holds its day's entries.
    void reset(const std::shared_ptr<const TimelineEntryList> &entries, const EntryFilter &filter);
    // The followed list with a page appended.
    void appended(const std::shared_ptr<const TimelineEntryList> &before,
                  const std::shared_ptr<const TimelineEntryList> &after,
                  const std::vector<EntryWithDetails> &page);
    // The followed list with changed entries put in place: gone left, added joined.
    void spliced(const std::shared_ptr<const TimelineEntryList> &before,
                 const std::shared_ptr<const TimelineEntryList> &after,
                 const std::vector<std::int64_t> &gone, const std::vector<EntryWithDetails> &added);

    // The followed list was not shown, being equal to the one shown: that one is followed.
    void kept(const std::shared_ptr<const TimelineEntryList> &dropped,
              const std::shared_ptr<const TimelineEntryList> &shown);

    // True when this is the list followed, read for the filter, and its order can be
    // searched: every entry once, its day key the day of its date and time.
    bool follows(const std::shared_ptr<const TimelineEntryList> &entries,
                 const EntryFilter &filter) const;
    std::optional<LocalDateTime> entryAtOf(std::int64_t id) const;

private:
    bool isFollowed(const std::shared_ptr<const TimelineEntryList> &entries) const;
    void add(const EntryWithDetails &entry);

    std::weak_ptr<const TimelineEntryList> m_entries;
    EntryFilter m_filter;
    bool m_searchable = false;
    std::unordered_map<std::int64_t, LocalDateTime> m_entryAt;
};

// The loaded entry with that id, found where the places put it; none when it is not loaded.
const EntryWithDetails *loadedEntryOf(const TimelineEntryPlaces &places,
                                      const TimelineEntryList &entries, std::int64_t id);

// True when the entry sorts by its date and time alone: its day key is its date's, and its
// date and time lie inside what the journal stores, not on a bound it clamps to.
bool sortsByItsTime(const EntryWithDetails &entry);

struct TimelineSplice {
    std::shared_ptr<const TimelineEntryList> entries;
    std::shared_ptr<const TimelineRowList> rows;
    bool hasMore = false;
    std::vector<std::int64_t> gone;      // the changed ids that were loaded
    std::vector<EntryWithDetails> added; // the changed entries now loaded
};

// The list that a reload from the same state (down to its last entry, or everything plus
// a page when nothing more was there) reads after the changed entries changed: each
// changed entry leaves its old place and, when it is among matching (the changed entries
// that exist and match the filter), comes back where it now belongs; only the days they
// touch are grouped again, every other row stays the very same. hasOlder: whether a
// matching entry lies beyond the last loaded one. None when it cannot be done in place
// (the list is not followed, or the reload would cut the list short): the caller reloads.
std::optional<TimelineSplice> spliceTimeline(const TimelineEntryPlaces &places,
                                             const TimelineEntryList &entries,
                                             const TimelineRowList &rows, bool hasMore,
                                             const std::vector<std::int64_t> &changed,
                                             std::vector<EntryWithDetails> matching, bool hasOlder);

} // namespace qn
