#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>

namespace qn {

// What identifies a journal file's state from outside: the file itself (device, inode,
// size) and what SQLite keeps in its header (the change counter every committed write
// moves, whoever writes, the page count, the schema version). Read from the file, without
// the connection.
struct JournalFileStamp {
    std::int64_t device = 0;
    std::int64_t inode = 0;
    std::int64_t size = 0;
    std::uint32_t changeCounter = 0;
    std::uint32_t pages = 0;
    std::uint32_t userVersion = 0;
    friend bool operator==(const JournalFileStamp &, const JournalFileStamp &) = default;
};
std::optional<JournalFileStamp> journalFileStamp(const QString &journalPath);

// A rebuildable copy of every tag's usage count, in the cache folder beside no journal:
// one file per journal (named after its path), stamped with the journal's path and file
// stamp. A copy that is missing, unreadable, of another journal or of another state of
// this one (written by another program, or by this one after the copy) is never used;
// the counts are then counted from the journal and the copy written again.
class TagCountCache {
public:
    using Counts = std::map<std::int64_t, std::int64_t>;
    static QString fileFor(const QString &cacheFolder, const QString &journalPath);
    static std::optional<Counts> load(const QString &cacheFolder, const QString &journalPath,
                                      const JournalFileStamp &stamp);
    // Best effort: a copy that cannot be written is left out, and false returned.
    static bool save(const QString &cacheFolder, const QString &journalPath,
                     const JournalFileStamp &stamp, const Counts &counts);
};

} // namespace qn
