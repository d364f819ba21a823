/*
 * Checks a given set of entries against a filter again, so that a list can be patched without
 * reloading its pages. The ids are first narrowed to those the filter accepts, then each one left
 * is loaded, and two optional probes follow on the same connection.
 */
#include "app/store/entry_changes.h"

#include <algorithm>

namespace qn::queries {

EntryChanges readEntryChanges(db::Connection &c, const EntryChangesRequest &r) {
    EntryChanges out;
    std::vector<std::int64_t> ids = r.ids;
    // Ids 7, 3, 7 become 3, 7: no entry comes back twice, and the chunks below then yield matches
    // in ascending order.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const SqlCondition cond = buildFilterCondition(r.filter);
    // Without a filter (a condition that holds for every row) every entry that still
    // exists matches, and the read of its details tells that.
    const bool everyEntryMatches = cond.sql == QLatin1String("1") && cond.params.empty();
    std::vector<std::int64_t> matched = everyEntryMatches ? ids : std::vector<std::int64_t>();
    // The ids are bound before the filter's parameters because their question marks come first in
    // the statement.
    for (std::size_t start = 0; !everyEntryMatches && start < ids.size(); start += kDetailsChunk) {
        const std::size_t end = std::min(ids.size(), start + kDetailsChunk);
        db::Params params;
        params.reserve(end - start + cond.params.size());
        QString marks;
        for (std::size_t i = start; i < end; ++i) {
            params.push_back(ids[i]);
            marks += i > start ? QLatin1String(", ?") : QLatin1String("?");
        }
        params.insert(params.end(), cond.params.begin(), cond.params.end());
        for (const db::Row &row :
             c.query(QStringLiteral("SELECT id FROM entry_model WHERE id IN (") + marks +
                         QStringLiteral(") AND (") + cond.sql + QStringLiteral(") ORDER BY id"),
                     params))
            matched.push_back(row.integer(QStringLiteral("id")));
    }
    out.matching.reserve(matched.size());
    for (const std::int64_t id : matched) {
        // The binary search relies on detailsKnown being ascending. An entry that no longer exists
        // loads as no value and is left out.
        const bool rowOnly = std::binary_search(r.detailsKnown.begin(), r.detailsKnown.end(), id);
        if (std::optional<EntryWithDetails> entry =
                rowOnly ? loadEntryRow(c, id) : loadEntryDetails(c, id))
            out.matching.push_back(std::move(*entry));
    }
    // The same probes a reload makes: one entry past the cursor, one entry at all.
    if (r.olderThan)
        out.hasOlder =
            !queryEntries(c, r.filter, r.olderThan, std::nullopt, std::nullopt, 1).empty();
    // This probe does not take over the request's filter, so a filter without matches can be told
    // from an empty journal.
    if (r.probeAnyEntry) {
        EntryPageRequest probe;
        probe.limit = 1;
        out.anyEntry = !loadEntriesPage(c, probe).entries.empty();
    }
    return out;
}

} // namespace qn::queries
