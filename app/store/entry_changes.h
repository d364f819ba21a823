#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/store/journal_queries.h"

namespace qn {

// A list that shows entries by a filter, told which entries changed, reads just those.
struct EntryChangesRequest {
    EntryFilter filter;
    std::vector<std::int64_t> ids;
    // Asks whether any entry matching the filter lies beyond this one in the entry order,
    // as the reload down to it would tell.
    std::optional<EntryCursor> olderThan;
    // Asks whether the journal holds any entry at all, whatever the filter.
    bool probeAnyEntry = false;
    // Ids, ascending, whose tags and photos the caller has as they still are: those
    // entries are read without them and come back with none.
    std::vector<std::int64_t> detailsKnown = {};
};

struct EntryChanges {
    // The asked entries that exist and match the filter, in id order.
    std::vector<EntryWithDetails> matching;
    bool hasOlder = false;
    bool anyEntry = false;
    friend bool operator==(const EntryChanges &, const EntryChanges &) = default;
};

namespace queries {

// On the database worker; matches with the very condition the pages use.
EntryChanges readEntryChanges(db::Connection &c, const EntryChangesRequest &request);

} // namespace queries
} // namespace qn
