#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/store/journal_day_index.h"
#include "app/store/tag_count_cache.h"

namespace qn {

// The whole journal's day index as kept on the connection: the days newest first with
// their counts, and the day of every entry by id as a place in that list (-1: no entry);
// no table by id when the ids are too sparse for one.
struct DayIndexCopy {
    DayIndex index;
    bool byId = false;
    std::vector<std::int32_t> dayOfId;
    friend bool operator==(const DayIndexCopy &, const DayIndexCopy &) = default;
};

// A rebuildable copy of the day index in the cache folder, one file per journal, stamped
// as the tag counts' copy is. A copy that is missing, unreadable, damaged (its checksum,
// the order of its days, counts that its table by id does not add up to), of another
// journal or of another state of this one is never used: the index is then scanned from
// the journal and the copy written again.
class DayIndexCache {
public:
    static QString fileFor(const QString &cacheFolder, const QString &journalPath);
    // onTotal, when given, hears the count of entries as soon as the copy's checksum, stamp
    // and numbers vouch for it, before the days' texts are read; never for a copy whose
    // counts and table by id do not add up.
    static std::optional<DayIndexCopy> load(const QString &cacheFolder, const QString &journalPath,
                                            const JournalFileStamp &stamp,
                                            const std::function<void(std::int64_t)> &onTotal = {});
    // Best effort: a copy that cannot be written is left out, and false returned.
    static bool save(const QString &cacheFolder, const QString &journalPath,
                     const JournalFileStamp &stamp, const DayIndexCopy &copy);
    // For tests: called as each load begins, on the thread that loads.
    static void setLoadProbe(std::function<void()> probe);
};

} // namespace qn
