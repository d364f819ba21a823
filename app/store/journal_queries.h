#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/store/journal_day_index.h"
#include "app/store/journal_records.h"
#include "app/store/sqlite_connection.h"

namespace qn {

struct EntryFilter {
    QString text;
    std::optional<QnMood> mood;
    std::optional<std::int64_t> tagId;
    bool withPhotos = false;
    friend bool operator==(const EntryFilter &, const EntryFilter &) = default;
};

// A position in the entry order: entry_at descending, then id descending.
struct EntryCursor {
    LocalDateTime entryAt;
    std::int64_t id = 0;
    friend bool operator==(const EntryCursor &, const EntryCursor &) = default;
};

inline constexpr int kTimelinePageSize = 60;

// At most one of after (older), before (newer) and from (reload down to the cursor).
struct EntryPageRequest {
    EntryFilter filter;
    std::optional<EntryCursor> after;
    std::optional<EntryCursor> before;
    std::optional<EntryCursor> from;
    int limit = kTimelinePageSize;
    // Each entry's content only as far as a one-line row shows it (rowContentOf), for a
    // list that shows no more; an open entry is read whole.
    bool rowContent = false;
};

// A row shows a line of at most this many characters, whatever its width.
inline constexpr int kRowLineLength = 500;
// The content up to its second line with text, each line cut kRowLineLength characters
// after its leading blanks: the first two lines a row can show, as they show.
QString rowContentOf(QByteArrayView utf8);

struct EntryPage {
    std::vector<EntryWithDetails> entries; // newest first
    bool hasMore = false;
    friend bool operator==(const EntryPage &, const EntryPage &) = default;
};

struct TagList {
    std::vector<Tag> tags; // compareTagNames order
    std::map<std::int64_t, std::int64_t> counts;
    friend bool operator==(const TagList &, const TagList &) = default;
};

// What a watch of one entry sees: its details, or none once it is gone, and the last
// stamp: the row's, or for a gone row its deletion marker's.
struct EntrySnapshot {
    std::int64_t entryId = 0;
    std::optional<EntryWithDetails> details;
    std::optional<QString> lastStamp;
    friend bool operator==(const EntrySnapshot &, const EntrySnapshot &) = default;
};

// The stored title and text of one entry as a save found them before writing, to tell
// whether someone else wrote them: one row, no tags or photos. Gone: no text, and the
// stamp of its deletion marker.
struct EntryTextSnapshot {
    struct Text {
        QString title;
        QString content;
        friend bool operator==(const Text &, const Text &) = default;
    };
    std::optional<Text> text;
    std::optional<QString> lastStamp;
    friend bool operator==(const EntryTextSnapshot &, const EntryTextSnapshot &) = default;
};

// A condition on entry_model with its bound parameters.
struct SqlCondition {
    QString sql;
    db::Params params;
};

QStringList searchWords(const QString &query);
bool isFilterActive(const EntryFilter &filter);
EntryFilter copyFilter(const EntryFilter &filter, std::optional<QString> text = std::nullopt,
                       NullableField<QnMood> mood = std::nullopt,
                       NullableField<std::int64_t> tagId = std::nullopt,
                       std::optional<bool> withPhotos = std::nullopt);
SqlCondition buildFilterCondition(const EntryFilter &filter);

// How the entries of a filter are read (queries::planEntryReads): by walking the entry
// order with the condition, or by reading every match once and keeping them.
struct EntryReadPlan {
    SqlCondition condition;
    bool byMatches = false;
};

inline constexpr int kDetailsChunk = 500;

// The reads, on the database worker. None of them writes.
namespace queries {

std::vector<EntryRowWithDetails> queryEntriesPage(db::Connection &c, const EntryFilter &filter,
                                                  const std::optional<EntryCursor> &after,
                                                  const std::optional<EntryCursor> &before,
                                                  const std::optional<EntryCursor> &from,
                                                  std::optional<int> limit);
EntryPage loadEntriesPage(db::Connection &c, const EntryPageRequest &request);
std::vector<EntryRowWithDetails> attachEntryDetails(db::Connection &c,
                                                    std::vector<EntryModelData> rows);
std::vector<std::pair<std::int64_t, QString>> dayIndexCounts(db::Connection &c,
                                                             const EntryFilter &filter);
// The empty filter's index is the one kept on the worker (JournalDayIndex); a filter of
// many entries is counted over their ids with the kept day of each, one of few entries
// (or a search) comes from its matches.
DayIndex loadDayIndex(db::Connection &c, const EntryFilter &filter);
// Always the grouped scan, as loadDayIndex was before anything was kept.
DayIndex scanDayIndex(db::Connection &c, const EntryFilter &filter);
// Pages and details read straight into the records, without the columns nobody shows.
std::vector<EntryWithDetails> queryEntries(db::Connection &c, const EntryFilter &filter,
                                           const std::optional<EntryCursor> &after,
                                           const std::optional<EntryCursor> &before,
                                           const std::optional<EntryCursor> &from,
                                           std::optional<int> limit, bool rowContent = false);
std::vector<EntryWithDetails> attachDetails(db::Connection &c, std::vector<JournalEntry> entries);
// How the entries of a filter are read, planned by how many entries its parts match: a
// walk of the entry order from the cursor that probes each row and stops at the limit
// (a common mood, tag or photos), or every match read once and kept for the pages and the
// day index that follow (a search, a rare mood or tag). The same rows either way.
EntryReadPlan planEntryReads(db::Connection &c, const EntryFilter &filter,
                             const std::optional<EntryCursor> &from, std::optional<int> limit);
// The day's entries, newest first; those in detailsKnown (ascending ids) come without
// their tags and photos, which the caller has.
std::vector<EntryWithDetails> entriesOfDay(db::Connection &c, const QString &dayKey,
                                           const std::vector<std::int64_t> &detailsKnown = {});
std::vector<EntryWithDetails> allEntriesWithDetails(db::Connection &c);
// The entries with ids above afterId, at most limit of them, in ascending id order: the
// same rows allEntriesWithDetails gives, a page at a time.
std::vector<EntryWithDetails> entriesWithDetailsAfter(db::Connection &c, std::int64_t afterId,
                                                      int limit);
// Runs fn with the journal file unmapped: reads go through SQLite's bounded page cache.
// For work that walks or writes the whole journal once (a backup, a restore), which would
// otherwise leave the whole file resident by its end. Between statements only.
template <class F> auto withoutFileMap(db::Connection &c, F &&fn) {
    std::int64_t mapped = 0;
    if (const auto row = c.queryOne(QStringLiteral("PRAGMA mmap_size"));
        row && row->size() > 0 && std::holds_alternative<std::int64_t>(row->at(0)))
        mapped = std::get<std::int64_t>(row->at(0));
    c.execute(QStringLiteral("PRAGMA mmap_size = 0"));
    struct Restore {
        db::Connection &c;
        std::int64_t mapped;
        ~Restore() {
            try {
                c.execute(QStringLiteral("PRAGMA mmap_size = %1").arg(mapped));
            } catch (...) {
                // The map only speeds reads up; without it they stay correct.
            }
        }
    } restore{c, mapped};
    return fn();
}

// What a merge needs to know of an entry the journal has under a given uid.
struct EntryByUid {
    std::int64_t id = 0;
    QString uid;
    QDateTime updatedAt;
    int photoCount = 0;
    std::int64_t nextPhotoPosition = 0; // one above its highest photo position
    friend bool operator==(const EntryByUid &, const EntryByUid &) = default;
};
// The entries with these uids, and of these photo uids the ones the journal has.
std::vector<EntryByUid> entriesByUid(db::Connection &c, const QStringList &uids);
QSet<QString> photoUidsPresent(db::Connection &c, const QStringList &uids);
// Every photo's uid and file name, in the order of the entries' photos (entry id, then
// position, then uid).
std::vector<std::pair<QString, QString>> photoFilesInEntryOrder(db::Connection &c);
// One page of that list: the photos after `after` in that order, at most `limit` of them.
struct PhotoFileRow {
    std::int64_t entryId = 0;
    std::int64_t position = 0;
    QString uid;
    QString fileName;
};
std::vector<PhotoFileRow>
photoFilesInEntryOrderAfter(db::Connection &c, const std::optional<PhotoFileRow> &after, int limit);
QSet<QString> dayKeysWithEntries(db::Connection &c, const QString &first, const QString &last);
std::map<QString, std::vector<std::optional<QnMood>>>
monthMoods(db::Connection &c, const QString &first, const QString &last);
std::int64_t countEntries(db::Connection &c);
// Whether the journal holds an entry at all; one probe.
bool hasEntries(db::Connection &c);

// More new rows than this in one transaction and what the connection keeps beside the
// file stops following them one by one anyway (the search index builds again).
bool isBulkInsert(std::int64_t rows);
// Runs fn inside the caller's transaction without the connection's own triggers on
// inserts: with one on its table, every statement that inserts keeps a statement journal
// of the pages it changes, and each row calls back. What the triggers feed (the day index,
// the touched entries, the search index) is given up after fn and worked out again, as
// after any write of more rows than they follow. The triggers are back when fn returns; a
// failure in fn must fail the transaction, whose rollback brings them back too.
void withoutInsertTriggers(db::Connection &c, const std::function<void()> &fn);
// The count when it costs nothing: the kept day index's total while it is current, 0 for
// an empty journal; none otherwise.
std::optional<std::int64_t> knownEntryCount(db::Connection &c);
// Reads one entry row, so an unreadable or foreign file fails here.
void checkJournal(db::Connection &c);
std::vector<Tag> listTags(db::Connection &c);
// Every used tag's count of entries. Outside a transaction the last counts are kept while
// nothing can have moved them, and a copy in the connection's cache folder serves the
// first read after opening when the file is as the copy says.
std::map<std::int64_t, std::int64_t> tagUsageCounts(db::Connection &c);
// Writes the kept counts' copy, when they are current: the journal is about to close.
void saveKeptTagCounts(db::Connection &c);
std::optional<TagModelData> findTagByNormalizedName(db::Connection &c, const QString &normalized);
std::vector<Prompt> listPrompts(db::Connection &c);
std::optional<PromptModelData> findPromptByNormalizedText(db::Connection &c,
                                                          const QString &normalized);
std::int64_t nextPromptPosition(db::Connection &c);
std::optional<EntryModelData> findEntryRowById(db::Connection &c, std::int64_t id);
std::optional<PromptModelData> findPromptRowById(db::Connection &c, std::int64_t id);
std::optional<TagModelData> findTagRowById(db::Connection &c, std::int64_t id);
std::optional<PhotoModelData> findPhotoRowById(db::Connection &c, std::int64_t id);
std::vector<PhotoModelData> photosOfEntry(db::Connection &c, std::int64_t entryId);
std::vector<TagModelData> tagsOfEntry(db::Connection &c, std::int64_t entryId);
std::optional<EntryWithDetails> loadEntryDetails(db::Connection &c, std::int64_t id);
// The entry alone, without its tags and photos.
std::optional<EntryWithDetails> loadEntryRow(db::Connection &c, std::int64_t id);
// Whether any deletion marker of the entity stands; one probe.
bool hasTombstones(db::Connection &c, const QString &entity);
std::optional<SyncTombstoneModelData> findTombstone(db::Connection &c, const QString &entity,
                                                    const QString &uid);
// The uid is the one remembered from an earlier read; it finds the deletion marker once
// the row is gone.
EntrySnapshot readEntrySnapshot(db::Connection &c, std::int64_t id,
                                const std::optional<QString> &uid);
// The same with the row alone: no tags, no photos.
EntrySnapshot readEntryRowSnapshot(db::Connection &c, std::int64_t id,
                                   const std::optional<QString> &uid);
// The stamp of the entry's deletion marker, by the uid remembered from an earlier read.
std::optional<QString> entryDeletionStamp(db::Connection &c, const std::optional<QString> &uid);

} // namespace queries
} // namespace qn
