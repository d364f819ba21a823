#pragma once

#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace qn {

// What one committed piece of work changed in the journal: the tables it wrote and, when
// the connection could follow every row it wrote, the entries it touched (written,
// deleted, or with tags or photos changed), each once, ascending. Without them a reader
// must read everything it shows again.
struct JournalChange {
    QSet<QString> tables;
    std::optional<std::vector<std::int64_t>> entryIds;
    friend bool operator==(const JournalChange &, const JournalChange &) = default;
};

} // namespace qn
