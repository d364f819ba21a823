#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/store/sqlite_connection.h"

namespace qn {

// The entries that writes on the journal's connection touch, for the change stream.
// Temporary triggers (part of no file's schema) report the id of every entry row
// inserted, updated or deleted, of every entry whose tag links or photo rows change, and
// of every entry carrying a tag that is renamed or deleted: whatever writes, the gateway,
// the sync side's received records, cascades or a plain statement. Ids are taken after
// each piece of work; a rolled-back write may leave ids of entries that did not change in
// the end, which only costs a reader one needless read.
class JournalEntryChanges {
public:
    // More touched entries than this in one piece of work (an import, a first sync) are
    // not listed: reading everything again is cheaper then.
    static constexpr std::size_t kMostIds = 1000;

    // Registers the trigger function and the triggers; the connection owns the result and
    // frees it when it closes. Run once per connection, after the schema is current.
    static JournalEntryChanges *install(db::Connection &c);

    // The entries touched since the last take, each once, ascending; none when there were
    // more than kMostIds.
    std::optional<std::vector<std::int64_t>> take();

    // What the triggers report.
    void touched(std::int64_t id);
    // A write the triggers did not see: too many to list, as a bulk write is.
    void touchedUnseen();

    static JournalEntryChanges *of(db::Connection &c);

private:
    JournalEntryChanges() = default;
    void compact();

    std::vector<std::int64_t> m_ids;
    bool m_tooMany = false;
};

} // namespace qn
