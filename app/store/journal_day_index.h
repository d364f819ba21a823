#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/store/sqlite_connection.h"
#include "app/store/tag_count_cache.h"

namespace qn {

struct DayIndexCopy;

// Both lists are shared between copies: a timeline state is copied with every change,
// and at a million entries the counts alone are megabytes.
struct DayIndex {
    QStringList days; // newest first
    QList<std::int64_t> counts;
    std::int64_t total = 0;
    // Not QList's own ==, which hands an empty list's null data to memcmp.
    friend bool operator==(const DayIndex &a, const DayIndex &b) {
        return a.total == b.total && a.days == b.days &&
               std::equal(a.counts.begin(), a.counts.end(), b.counts.begin(), b.counts.end());
    }
};

// Days and counts from grouped rows (count, day key): days without entries left out,
// newest first by plain text order.
DayIndex dayIndexFromRows(std::vector<std::pair<std::int64_t, QString>> rows);

// The day index of the whole journal (the empty filter), kept on the database worker so
// that the timeline never rescans the journal for it, with the day of every entry by id,
// from which the day index of a filter is counted over the ids of its entries alone.
//
// The first read outside a transaction scans and keeps the result. From then on every
// change to entry_model made on the journal's connection moves it, in the same
// transaction: temporary triggers (part of no file's schema) report the id and day of
// every inserted, deleted or re-dated row. That covers the gateway's writes, the sync
// side's received records, cascades and snapshots, and any plain statement alike, with
// nothing to call: a writer only has to run on the journal's connection, inside JournalTx
// or JournalDatabase::transaction/read. Changes wait per transaction level and reach the
// kept index only when the outermost level commits; a rolled-back level or a failed
// statement drops its own. Anything it cannot follow exactly (another program committing
// to the file, seen through data_version; a transaction SQLite ended by itself; a failed
// statement that had already moved rows) makes the next read scan again.
class JournalDayIndex final : public db::ConnectionObserver {
public:
    // Registers the trigger function and the triggers and takes the connection's
    // observer slot, and starts reading the copy a closing left, on a thread of its own so
    // that the reads the first frame waits for never wait behind it. Run once per
    // connection, after the schema is current.
    static void install(db::Connection &c);
    static JournalDayIndex *of(db::Connection &c);
    ~JournalDayIndex() override;

    // The index of every entry. Inside a transaction it scans, so it sees that
    // transaction's own writes, and keeps nothing.
    DayIndex read(db::Connection &c);
    // The kept index while it is current, without a copy or a scan; none otherwise.
    const DayIndex *current(db::Connection &c);
    // The count of every entry from the kept index, or from the copy a closing left while
    // its days are still being read; none when neither holds (read() then gives it).
    // It waits for the copy's count as a read waits for the copy, or no longer than
    // `within`. Outside a transaction only.
    std::optional<std::int64_t> total(db::Connection &c,
                                      std::optional<std::chrono::milliseconds> within = {});
    // The index of the entries whose ids a statement gives (a tag's links, the photo
    // rows, the entries of a mood), each entry counted once, from the kept day of each;
    // an id of no entry counts nowhere. None inside a transaction or when the ids are too
    // sparse to keep (the caller then scans).
    std::optional<DayIndex> readEntries(db::Connection &c, const QString &idsSql,
                                        const db::Params &params);
    // The same for ids already in hand, each once.
    std::optional<DayIndex> readIds(db::Connection &c, const std::vector<std::int64_t> &ids);
    // The index of a filter whose ids the statement gives, when one is kept for it (moved
    // by every write since it was counted); none otherwise, and nothing is counted.
    std::optional<DayIndex> keptEntries(db::Connection &c, const QString &idsSql,
                                        const db::Params &params);
    // Keeps a filter's index counted over its ids found another way (a search's matches,
    // as the statement would give them now), to be moved by the writes that follow as a
    // filter counted by readEntries is.
    void keepEntries(db::Connection &c, const QString &idsSql, const db::Params &params,
                     const std::vector<std::int64_t> &ids);
    // The next read scans again.
    void invalidate();
    // Leaves a copy of the kept index in the connection's cache folder, stamped with the
    // file as it is now, when the index is current (closing does it for the next start).
    void saveCopy(db::Connection &c);
    // The kept index as its copy holds it; none when nothing current is kept.
    std::optional<DayIndexCopy> copy(db::Connection &c);

    bool isKept() const { return m_kept.has_value(); }
    int scans() const { return m_scans; }
    // Reads served by the copy a closing left.
    int copiesTaken() const { return m_copiesTaken; }
    // Filter indexes counted over ids, not served by one kept and moved by the changes.
    int filterCounts() const { return m_filterCounts; }
    // Kept filters' indexes moved by the entries writes touched.
    int filterMoves() const { return m_filterMoves; }
    // What each piece of work on the connection touched (none: more than could be
    // listed): the entries whose membership of each kept filter is read again before
    // that filter's index is next given out.
    void entriesTouched(db::Connection &c, const std::optional<std::vector<std::int64_t>> &ids);

    // What the triggers report: a row with this id left (-1) or joined (+1) this day.
    void rowDayChanged(std::int64_t id, const QString &dayKey, int delta);

    void levelOpened() override;
    void levelCommitted(int depthAfter) override;
    void levelRolledBack(int depthAfter) override;
    void transactionLost() override;
    void writeEnded(bool succeeded) override;

private:
    explicit JournalDayIndex(db::Connection &c);
    void startReadingCopy(db::Connection &c);
    // The copy read at opening, with the stamp of the file it was made for.
    struct TakenCopy;
    std::optional<TakenCopy> takeReadCopy(db::Connection &c);
    // Notes that the copy in the cache folder holds the kept index as it is now.
    void keptIsOnDisk(db::Connection &c, const JournalFileStamp &stamp);
    bool onDiskStillHolds(db::Connection &c) const;
    struct Change {
        std::int64_t id;
        QString day;
        int delta;
    };
    using Changes = std::vector<Change>;
    bool isCurrent(db::Connection &c, std::int64_t *dataVersion);
    bool adoptCopy(DayIndexCopy copy, std::int64_t dataVersion);
    void apply(const Changes &changes);
    void applyCounts(const std::map<QString, std::int64_t> &counts);
    std::int32_t ordinalOf(const QString &day);
    DayIndex fromRanks(const std::vector<std::int32_t> &perRank) const;

    struct Kept {
        DayIndex index;
        std::int64_t dataVersion = 0;
        // The day of each entry by id, as an ordinal into dayKeys; -1 for no entry. Empty
        // when the ids are too sparse for a table by id.
        std::vector<std::int32_t> dayOfId;
        bool byId = false;
        std::vector<QString> dayKeys;
        // Ordinals newest day first (each day once), and each ordinal's place in that order.
        std::vector<std::int32_t> byDay;
        std::vector<std::int32_t> rankOf;
    };
    db::Connection &m_connection;
    std::optional<Kept> m_kept;
    Changes m_statement;           // of the write statement running now
    std::vector<Changes> m_levels; // one per open transaction level
    int m_scans = 0;
    int m_copiesTaken = 0;
    int m_filterCounts = 0;
    // The copy is tried once, by the first read after opening.
    bool m_copyTried = false;
    // The copy being read aside, with the file's stamp it must still match when taken.
    struct ReadingCopy;
    std::unique_ptr<ReadingCopy> m_readingCopy;
    // Moves whenever the kept index is dropped, so the filters' indexes below know.
    std::uint64_t m_generation = 0;
    // What the copy in the cache folder was made from: while the file, the other
    // connections' commits and this one's writes are all as they were then, the copy still
    // holds the kept index and closing need not write it again.
    struct OnDisk {
        JournalFileStamp stamp;
        std::int64_t dataVersion = 0;
        std::uint64_t writes = 0;
        std::uint64_t generation = 0;
    };
    std::optional<OnDisk> m_onDisk;
    // Filters' indexes, counted once and from then on moved: by the kept index's own
    // changes for the entries they hold (a day moved, a row gone), and by a recheck of
    // the entries a write touched. Dropped when the kept index is scanned again or a write
    // to the tables their ids come from went by unfollowed.
    struct KeptFilter {
        QString idsSql;
        db::Params params;
        std::uint64_t generation = 0;
        std::uint64_t writes = 0;
        std::vector<bool> member;             // by id
        std::vector<std::int64_t> perOrdinal; // entries held per kept day
        std::vector<std::int64_t> touched;    // membership not read again yet
    };
    std::vector<KeptFilter> m_filters;
    int m_filterMoves = 0;
    static std::uint64_t filterWrites(db::Connection &c);
    void moveFilters(std::int64_t id, std::int32_t day, int delta);
    void recheck(db::Connection &c, KeptFilter &f);
    KeptFilter *keptFilter(db::Connection &c, const QString &idsSql, const db::Params &params);
    void keep(KeptFilter f);
    DayIndex fromOrdinals(const std::vector<std::int64_t> &perOrdinal) const;
};

} // namespace qn
