#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "app/store/sqlite_connection.h"
#include "app/store/tag_count_cache.h"

namespace qn {

// A text index of the entries' search text, in a file of its own in the cache folder. It
// holds each entry's pieces: the runs of its text between ASCII white space, in the form
// the search's LIKE reads (lower-cased in ASCII, as LIKE compares, and cut at a NUL, where
// LIKE stops reading), and the list of every piece with the number of entries holding it.
// A search word holds no white space, so it lies inside one piece wherever LIKE finds it:
// the entries holding the word are those holding a piece that contains it. A word of a
// few characters lies in thousands of pieces, so the index also keeps, for each run of one
// to three characters side by side, which entries hold it (a bitmap per 8192 ids, or their
// list where few do): a word of three characters or fewer is answered from that alone.
// The journal file gets nothing; the index is only ever a copy.
//
// The copy is trusted when the file's stamp says the journal is exactly as it was when
// the copy was last written; otherwise it is built again a slice at a time while the
// journal's worker has nothing else to do. A build that a close stopped goes on at the
// next start from where its committed slices left it, on the same condition: what it held
// in memory only is read back first, the pieces' counts from its own full-text index (and
// those of the commonest from the close's stamp), the runs of characters of the chunk of
// ids it was in from the journal. Until it is ready, searches scan as before.
// Temporary triggers report every entry whose search text may have changed on the
// journal's connection, with the text the index holds for it (the row's text before the
// first change since the index last caught up); the index catches up before it answers,
// outside any transaction, by reading those entries' text as committed. Another program
// writing the journal (data_version moves) makes it start again.
class SearchIndex {
public:
    // Entries read at a time, and how long a slice of idle work runs.
    static constexpr int kSlice = 100;
    static constexpr int kSliceMs = 8;
    // More changes than this waiting: a search scans while idle time catches up.
    static constexpr std::size_t kMostPending = 2000;
    // Fewer changes than this wait for the next search (or the close), so that an
    // autosave costs the index nothing until someone searches.
    static constexpr std::size_t kCatchUpWhenIdle = 64;
    // More changed entries than this before the index caught up: it is built again.
    static constexpr std::size_t kMostKept = 10000;
    // The last queries' matches are kept while the index does not change, so that a query
    // that adds a word to one of them looks up the new word alone, when the kept matches
    // are many.
    static constexpr std::size_t kRecentQueries = 4;
    static constexpr std::size_t kKeptWorthIt = 5000;
    // Pieces of the list read from the copy in one slice of idle time.
    static constexpr std::size_t kTermsPerSlice = 20000;
    // The full-text index merges its segments only in idle slices of their own, this many
    // of its pages written at a step (about 4 KB each), so that no write waits on a merge.
    static constexpr int kMergePages = 16;

    // Registers the trigger function and the triggers and opens (or starts building) the
    // copy in the connection's cache folder; with no cache folder there is no index. Run
    // once per connection, after the schema is current and before any other write.
    static void install(db::Connection &c);
    static SearchIndex *of(db::Connection &c);
    static QString fileFor(const QString &cacheFolder, const QString &journalPath);
    // True when the index can look a word up.
    static bool findable(const QString &word);
    // A word whose pieces hold more entries than this many times the journal's is
    // searched without the index (a letter or two found in most pieces): reading them
    // would cost more than the scan.
    static constexpr std::int64_t kMostReadPerEntry = 20;
    // Testing an entry found for the other words costs about this many entries read from
    // the index: a common word beside a rare one is tested on the rare one's entries.
    static constexpr std::int64_t kReadsPerTest = 100;
    // Each piece is a query of its own, costing about this many entries read: a word
    // lying in tens of thousands of pieces (two letters) is cheaper scanned.
    static constexpr std::int64_t kReadsPerPiece = 500;
    // The full-text index keeps only the first 32 KiB of a piece, so pieces that long and
    // beginning alike are one there: a word lying in one is tested on the text instead.
    static constexpr std::size_t kLongestWholePiece = 32000;
    // It keeps this many bytes of a longer piece.
    static constexpr std::size_t kCutPieceBytes = 32768;
    // The close of an unfinished build keeps the counts of the pieces that this many
    // entries hold or more: the full-text index counts a piece's entries before it gives
    // the piece, which takes 20 ms and more for the commonest at a million entries.
    static constexpr std::int32_t kCountsKept = 10000;
    // Ids a chunk of the character table covers: its bitmap takes 1 KiB, and a run of
    // characters that fewer than kFewInChunk of them hold keeps their list instead.
    static constexpr std::int64_t kChunkIds = 8192;
    static constexpr std::size_t kFewInChunk = 512;

    ~SearchIndex();
    SearchIndex(const SearchIndex &) = delete;
    SearchIndex &operator=(const SearchIndex &) = delete;

    bool isReady() const { return m_state == State::ready; }
    struct Found {
        std::vector<std::int64_t> ids; // ascending
        bool everyWord = false;        // false: some words were left for the caller to test
    };
    // The entries whose search text holds every word the index looked up (every word
    // unless some are cheaper to test on the entries found); none when the index cannot
    // answer now (not built yet, too far behind, failed, or inside a transaction) or
    // would look up no word.
    std::optional<Found> find(db::Connection &c, const QStringList &words);
    // Whether idle time has work for it: a build going on or changes to catch up.
    bool hasIdleWork() const;
    // One slice of that work, of about the time given (at least a few entries' worth).
    void idleStep(db::Connection &c, std::int64_t sliceMs = kSliceMs);
    // Catches up and writes the stamp that lets the next start trust the copy, or go on
    // with its build: the journal is closing.
    void save(db::Connection &c);
    // Once the flag is set (from any thread), a build slice under way stops where it is
    // and its transaction rolls back, so that the close need not wait for it; the build
    // does no more on this connection. What its committed slices hold is stamped at the
    // close, and the next start goes on from there when the journal is as it was then.
    void abandonBuildWhen(const std::atomic<bool> *closing) { m_closing = closing; }
    // Builds (or catches up) at once, for tests and benches.
    void finish(db::Connection &c);
    // How many builds started from nothing on this connection.
    int builds() const { return m_builds; }
    // While building: every id up to it is indexed (the lowest id there is before the
    // first slice), for tests and benches.
    std::int64_t builtThrough() const { return m_builtThrough; }
    // True while a build that goes on from the last run's reads back what that run held
    // in memory only.
    bool recounting() const { return m_recounting; }
    // How many searches it answered.
    int answers() const { return m_answers; }
    // The pieces it holds in memory, and the bytes they take there.
    std::size_t pieces() const { return m_terms.size(); }
    std::size_t pieceBytes() const { return m_terms.heapBytes(); }
    // The rows of the character table, for tests and benches.
    std::int64_t gramChunks() const;
    // The full-text index's segments on each of its levels, for tests and benches.
    std::vector<int> segmentsByLevel() const;

    // What the triggers report: the text the index holds for an entry that changed (none:
    // it holds nothing for it).
    void changed(std::int64_t id, std::optional<QByteArray> indexedText);
    // Rows written past the triggers (a bulk write): the index builds again, as it does
    // after more changes than it keeps.
    void changedUnseen();

private:
    enum class State { none, building, ready };
    explicit SearchIndex(db::Connection &journal);
    void openCopy();
    // Goes on with the build that the copy's stamp says the last run left unfinished;
    // false when its progress cannot be read.
    bool resumeBuild(const std::map<QString, QString> &meta);
    void startBuild();
    // A slice of reading again what the last run's build held in memory only: the
    // pieces' counts, then the chunk in hand's runs of characters.
    void recountSlice(db::Connection &c, std::int64_t sliceMs);
    // Reads counts of pieces from the full-text index until the time is up; true once
    // all are read.
    bool readCounts(const QElapsedTimer &spent, std::int64_t untilNs);
    // The rows the full-text index holds, by its own count.
    std::int64_t ftsRows() const;
    // The close's stamp of an unfinished build, so that the next start goes on from it.
    void saveProgress(db::Connection &c);
    // The journal's stamp, none when it cannot be read or another program wrote the
    // journal since the index last followed it.
    std::optional<JournalFileStamp> stampAsFollowed(db::Connection &c);
    // Writes the stamp in the state given, inside the caller's transaction.
    void writeStamp(db::Connection &c, const JournalFileStamp &stamp, const char *state);
    // A slice of the build; flushOnly: only writing the chunk of characters in hand.
    void buildSlice(db::Connection &c, std::int64_t sliceMs, bool flushOnly);
    // Catches up on at most most of the changes, the lowest ids first, stopping once the
    // time given is up; each stop leaves the index exact for the entries caught up.
    // closing: the build's chunk in hand is not written first but left for the next start
    // to gather again from the journal.
    bool catchUp(db::Connection &c, std::size_t most, std::int64_t budgetMs = INT64_MAX,
                 bool closing = false);
    // Merges of the full-text index's segments until the time is up or none is due.
    void mergeSlice(std::int64_t sliceMs);
    // False when another program wrote the journal since; the index then starts again.
    bool inStep(db::Connection &c);
    void drop();
    // Before the copy's first change since its stamp was read or written: false when the
    // copy is gone.
    bool openForChange();
    // Reads up to most more pieces of the list from the copy; true once all are read.
    bool loadTerms(std::size_t most = std::size_t(-1));
    // The piece list and counts move by one entry's text: +1 added, -1 removed.
    void countPieces(const QByteArray &text, int delta);
    // All: until the time is up, if given; true once the whole list is written.
    bool writeTerms(bool all, const QElapsedTimer *spent = nullptr,
                    std::int64_t untilNs = INT64_MAX);
    // The entries holding every one of the words (sorted and distinct, in the indexed
    // form), from the kept queries or the index; ascending ids.
    std::vector<std::int64_t> matchesOf(db::Connection &c, const QByteArrayList &forms);
    std::vector<std::int64_t> query(db::Connection &c, const QByteArrayList &forms);
    // The pieces holding a word (sorted) and how many entries they hold between them;
    // whole is false when one of them is too long for the index to tell apart.
    // Stops once more than most entries are counted.
    std::vector<std::uint32_t> piecesHolding(const QByteArray &form, std::int64_t *entries,
                                             bool *whole = nullptr,
                                             std::int64_t most = INT64_MAX) const;
    // The entries holding a run of characters (its key), ascending.
    std::vector<std::int64_t> gramEntries(db::Connection &c, std::uint64_t gram);
    // The character table moves by changed entries' texts: each id with what it held
    // before and holds now (none: nothing), written at once.
    void
    moveGrams(const std::vector<std::tuple<std::int64_t, const QByteArray *, const QByteArray *>>
                  &changes);

    db::Connection &m_journal;
    QString m_file;
    std::unique_ptr<db::Connection> m_index;
    State m_state = State::none;
    std::int64_t m_builtThrough = INT64_MIN; // while building: every id up to it is indexed
    // While building: every id up to it has its runs of characters in the stored chunks;
    // those of the ids after it up to m_builtThrough are in the chunk in hand.
    std::int64_t m_gramsThrough = INT64_MIN;
    // Going on from the last run's build: the pieces' counts read (up to m_termsThrough
    // until then), then the chunk in hand's ids up to m_builtThrough gathered again (up
    // to m_recountThrough so far).
    bool m_recounting = false;
    bool m_countsRead = false;
    std::int64_t m_recountThrough = INT64_MIN;
    // The pieces whose counts the copy kept, in their order, and the stretch between two
    // of them being read.
    std::vector<std::string> m_counted;
    std::size_t m_countsRange = 0;
    // The close stopped the build or stamped it: nothing more is written to the copy.
    bool m_stopped = false;
    // The copy's state is "open" on disk: changes may follow its stamp.
    bool m_markedOpen = false;
    std::int64_t m_dataVersion = -1;
    const std::atomic<bool> *m_closing = nullptr;
    bool m_restart = false; // too many changes to follow: build again
    // Segments were written since the last merge slice found nothing to merge; the last
    // slice merged (the next one writes, if there is anything to write).
    bool m_mergeDue = false;
    bool m_merged = false;
    int m_builds = 0;
    int m_answers = 0;
    std::unordered_map<std::int64_t, std::optional<QByteArray>> m_pending;
    // Every piece the index holds, with its entries, kept compact (a real journal holds a
    // piece for each spelling, name and number): the pieces one per line in one buffer,
    // so that one pass finds every piece a word lies in, where each starts, its count,
    // and an open-addressed table of piece numbers to find one by its bytes. About 20
    // bytes a piece beyond its own. Read from the copy when first needed. Pieces no
    // entry holds any longer stay until the next build.
    class Pieces {
    public:
        std::size_t size() const { return m_starts.size(); }
        std::string_view joined() const { return m_joined; }
        std::string_view piece(std::uint32_t n) const;
        std::int32_t &count(std::uint32_t n) { return m_counts[n]; }
        std::int32_t count(std::uint32_t n) const { return m_counts[n]; }
        // The piece found at a place in joined().
        std::uint32_t at(std::size_t position) const;
        // Its number, added with no entries when new.
        std::uint32_t add(std::string_view piece);
        std::uint32_t find(std::string_view piece) const; // size() when absent
        void clear();
        // Gives back what growing left spare, once the whole list is read.
        void shrink();
        std::size_t heapBytes() const;

    private:
        void grow();
        std::string m_joined = "\n";
        std::vector<std::uint64_t> m_starts;
        std::vector<std::int32_t> m_counts;
        std::vector<std::uint32_t> m_slots; // a piece's number + 1; 0: free
    };
    bool m_termsLoaded = false;
    std::string m_termsThrough; // the last piece read, while reading them or their counts
    Pieces m_terms;
    std::vector<std::uint32_t> m_termsChanged; // not written to the copy yet
    std::uint32_t m_termsWritten = 0;          // the build's end: pieces written so far
    std::int64_t m_entries = 0;                // entries the index holds
    std::vector<std::pair<QByteArrayList, std::vector<std::int64_t>>> m_recent; // newest last
    // While building: the runs of characters of the entries of the chunk the build is
    // in, written when it moves on (or before changes are caught up).
    class GramChunk;
    std::unique_ptr<GramChunk> m_gramChunk;
    void flushGramChunk();
    // The entries of the short words of the search being answered.
    std::map<QByteArray, std::vector<std::int64_t>> m_gramFound;
};

} // namespace qn
