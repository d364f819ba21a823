// The four repositories: each write in a transaction of its own, each read one job.
// Work is always a named lambda before it is awaited (see JournalDatabase).
#include "app/store/entry_repository.h"
#include "app/store/photo_repository.h"
#include "app/store/prompt_repository.h"
#include "app/store/tag_repository.h"
#include "app/store/text_fold.h"

namespace qn {

// The pattern of the writes that build a body: runInDatabaseTransaction hands the closure a
// JournalTx, the closure calls a JournalDao function with it, and what it returns becomes the
// result of the co_await. Parameters come by value because the coroutine can outlive the caller's
// arguments.
QCoro::Task<std::int64_t> EntryRepository::insertEntry(EntryDraft draft, QDateTime now) {
    // Captured by copy, so the closure owns its values and depends on no storage of this
    // coroutine.
    auto body = [draft, now](JournalTx &tx) { return JournalDao::insertEntry(tx, draft, now); };
    co_return co_await m_dao.runInDatabaseTransaction(std::move(body));
}

// Unlike insertEntry, the caller supplies the uid and both times, so a restored entry can keep its
// identity and history. The two times have the same type, with uid between them; swapping them
// would still compile.
QCoro::Task<std::int64_t> EntryRepository::insertEntryFromBackup(EntryDraft draft,
                                                                 QDateTime createdAt, QString uid,
                                                                 QDateTime updatedAt) {
    auto body = [draft, createdAt, uid, updatedAt](JournalTx &tx) {
        return JournalDao::insertEntryFromBackup(tx, draft, createdAt, uid, updatedAt);
    };
    co_return co_await m_dao.runInDatabaseTransaction(std::move(body));
}

// Hands over only title, content and the time. A change of mood, question or tags cannot travel
// through this call.
QCoro::Task<> EntryRepository::updateEntryText(std::int64_t id, QString title, QString content,
                                               QDateTime updatedAt) {
    // The body returns nothing, so success shows only as the co_await finishing without an
    // exception.
    auto body = [id, title, content, updatedAt](JournalTx &tx) {
        JournalDao::updateEntryText(tx, id, title, content, updatedAt);
    };
    co_await m_dao.runInDatabaseTransaction(std::move(body));
}

// Takes the whole draft but neither a uid nor a creation time, so neither can be passed in for an
// existing entry.
QCoro::Task<> EntryRepository::updateEntryFromBackup(std::int64_t id, EntryDraft draft,
                                                     QDateTime updatedAt) {
    auto body = [id, draft, updatedAt](JournalTx &tx) {
        JournalDao::updateEntryFromBackup(tx, id, draft, updatedAt);
    };
    co_await m_dao.runInDatabaseTransaction(std::move(body));
}

QCoro::Task<> EntryRepository::touchEntryUpdatedAt(std::int64_t id, QDateTime time) {
    auto body = [id, time](JournalTx &tx) { JournalDao::touchEntryUpdatedAt(tx, id, time); };
    co_await m_dao.runInDatabaseTransaction(std::move(body));
}

// This DAO call has to be awaited, which a plain body closure cannot do, so it is not wrapped in
// runInDatabaseTransaction. The arguments live in this coroutine's frame, which lasts until the
// await is over.
QCoro::Task<> EntryRepository::replaceEntryTags(std::int64_t id, QSet<std::int64_t> tagIds) {
    co_await m_dao.replaceEntryTags(id, tagIds);
}

QCoro::Task<QStringList> EntryRepository::deleteEntryRows(std::int64_t id) {
    co_return co_await m_dao.deleteEntryRows(id);
}

// The pattern of the reads: the closure gets a connection for the length of the call, and its
// return value becomes the awaited result. That value must own its data and must not refer back to
// the connection.
QCoro::Task<EntryPage> EntryRepository::loadEntriesPage(EntryPageRequest request) {
    auto work = [request](db::Connection &c) { return queries::loadEntriesPage(c, request); };
    co_return co_await m_dao.read(std::move(work));
}

QCoro::Task<DayIndex> EntryRepository::loadDayIndex(EntryFilter filter) {
    auto work = [filter](db::Connection &c) { return queries::loadDayIndex(c, filter); };
    co_return co_await m_dao.read(std::move(work));
}

// Runs the same query as the overload without a lane; only the ReadLane passed to read differs. A
// change to the query call belongs in both overloads, and the same holds for the loadDayIndex
// pair.
QCoro::Task<EntryPage> EntryRepository::loadEntriesPage(EntryPageRequest request, ReadLane lane) {
    auto work = [request](db::Connection &c) { return queries::loadEntriesPage(c, request); };
    co_return co_await m_dao.read(std::move(work), std::move(lane));
}

QCoro::Task<DayIndex> EntryRepository::loadDayIndex(EntryFilter filter, ReadLane lane) {
    auto work = [filter](db::Connection &c) { return queries::loadDayIndex(c, filter); };
    co_return co_await m_dao.read(std::move(work), std::move(lane));
}

// Offered only with a lane, so a caller has to choose one.
QCoro::Task<EntryChanges> EntryRepository::loadEntryChanges(EntryChangesRequest request,
                                                            ReadLane lane) {
    auto work = [request](db::Connection &c) { return queries::readEntryChanges(c, request); };
    co_return co_await m_dao.read(std::move(work), std::move(lane));
}

QCoro::Task<std::vector<EntryWithDetails>>
EntryRepository::entriesOfDay(QString dayKey, std::vector<std::int64_t> detailsKnown) {
    auto work = [dayKey, detailsKnown](db::Connection &c) {
        return queries::entriesOfDay(c, dayKey, detailsKnown);
    };
    co_return co_await m_dao.read(std::move(work));
}

// Passes no limit and returns one vector, so memory use grows with the journal.
// entriesWithDetailsAfter returns the same element type in pages.
QCoro::Task<std::vector<EntryWithDetails>> EntryRepository::allEntriesWithDetails() {
    auto work = [](db::Connection &c) { return queries::allEntriesWithDetails(c); };
    co_return co_await m_dao.read(std::move(work));
}

// The place in the walk is given by an id, not by an open cursor, so each page is a read of its
// own and nothing is held between calls.
QCoro::Task<std::vector<EntryWithDetails>>
EntryRepository::entriesWithDetailsAfter(std::int64_t afterId, int limit) {
    // The inner lambda captures by reference. That works because withoutFileMap returns its
    // result, so it has run before this closure and its copies of afterId and limit go away.
    auto work = [afterId, limit](db::Connection &c) {
        // Pages of a walk through the whole journal (the backup's): mapped, the whole
        // file would stay resident by the end of the walk.
        return queries::withoutFileMap(
            c, [&] { return queries::entriesWithDetailsAfter(c, afterId, limit); });
    };
    co_return co_await m_dao.read(std::move(work));
}

// A vector of pairs, not a map, so the order of the query and repeated first values survive.
QCoro::Task<std::vector<std::pair<QString, QString>>> EntryRepository::photoFilesInEntryOrder() {
    auto work = [](db::Connection &c) { return queries::photoFilesInEntryOrder(c); };
    co_return co_await m_dao.read(std::move(work));
}

// The set records only that a day occurs: a day with three entries appears once. The bounds go to
// the query as given, with no check that first comes before last.
QCoro::Task<QSet<QString>> EntryRepository::dayKeysWithEntries(QString first, QString last) {
    auto work = [first, last](db::Connection &c) {
        return queries::dayKeysWithEntries(c, first, last);
    };
    co_return co_await m_dao.read(std::move(work));
}

// The map is sorted by its day key. The inner optional leaves room for an entry without a mood, so
// callers must test it before use.
QCoro::Task<std::map<QString, std::vector<std::optional<QnMood>>>>
EntryRepository::monthMoods(QString first, QString last) {
    auto work = [first, last](db::Connection &c) { return queries::monthMoods(c, first, last); };
    co_return co_await m_dao.read(std::move(work));
}

// Asks first for a count that is already known and counts only when there is none. The test is on
// the optional, not on the number: a known count of 0 is returned at once and does not trigger the
// second read.
QCoro::Task<std::int64_t> EntryRepository::countEntries() {
    auto known = [](db::Connection &c) { return queries::knownEntryCount(c); };
    if (const std::optional<std::int64_t> n = co_await m_dao.read(std::move(known)))
        co_return *n;
    // A second, separate read at low priority. Other work may run between the two awaits, so the
    // result belongs to the moment of this read.
    auto work = [](db::Connection &c) { return queries::countEntries(c); };
    co_return co_await m_dao.read(std::move(work), ReadPriority::low);
}

// The query's outcome is not returned, so a caller can learn of a problem only through an
// exception.
QCoro::Task<> EntryRepository::checkJournal() {
    auto work = [](db::Connection &c) { queries::checkJournal(c); };
    co_await m_dao.read(std::move(work));
}

QCoro::Task<std::optional<EntryWithDetails>> EntryRepository::loadEntryDetails(std::int64_t id) {
    auto work = [id](db::Connection &c) { return queries::loadEntryDetails(c, id); };
    co_return co_await m_dao.read(std::move(work));
}

// Returns the stored row itself, not the mapped JournalEntry, for callers that need columns the
// app type leaves out.
QCoro::Task<std::optional<EntryModelData>> EntryRepository::findEntryRowById(std::int64_t id) {
    auto work = [id](db::Connection &c) { return queries::findEntryRowById(c, id); };
    co_return co_await m_dao.read(std::move(work));
}

// The id and the optional uid go into a single read, so the caller gets one snapshot from one
// closure instead of joining several results.
QCoro::Task<EntrySnapshot> EntryRepository::readEntrySnapshot(std::int64_t id,
                                                              std::optional<QString> uid) {
    auto work = [id, uid](db::Connection &c) { return queries::readEntrySnapshot(c, id, uid); };
    co_return co_await m_dao.read(std::move(work));
}

// The uid is optional: a caller that has one passes it, and nullopt leaves the matter to the DAO.
QCoro::Task<Tag> TagRepository::insertTag(QString name, QDateTime time,
                                          std::optional<QString> uid) {
    auto body = [name, time, uid](JournalTx &tx) {
        return JournalDao::insertTag(tx, name, time, uid);
    };
    co_return co_await m_dao.runInDatabaseTransaction(std::move(body));
}

// The result can be nullopt, so a caller must not assume that it gets a tag back.
QCoro::Task<std::optional<Tag>> TagRepository::updateTagName(std::int64_t id, QString name) {
    auto body = [id, name](JournalTx &tx) { return JournalDao::updateTagName(tx, id, name); };
    co_return co_await m_dao.runInDatabaseTransaction(std::move(body));
}

QCoro::Task<> TagRepository::deleteTagRows(std::int64_t id) {
    co_await m_dao.deleteTagRows(id);
}

// The same DAO call as EntryRepository::replaceEntryTags. Rules for replacing tags belong in the
// DAO, so that both ways in stay alike.
QCoro::Task<> TagRepository::replaceEntryTags(std::int64_t entryId, QSet<std::int64_t> tagIds) {
    co_await m_dao.replaceEntryTags(entryId, tagIds);
}

QCoro::Task<std::vector<Tag>> TagRepository::listTags() {
    auto work = [](db::Connection &c) { return queries::listTags(c); };
    co_return co_await m_dao.read(std::move(work));
}

QCoro::Task<std::pair<std::vector<Tag>, std::map<std::int64_t, std::int64_t>>>
TagRepository::listTagsAndCounts() {
    auto work = [](db::Connection &c) {
        // Both queries share one closure, so the caller waits once. C++ does not fix which of the
        // two runs first, so neither may rely on the other.
        return std::pair(queries::listTags(c), queries::tagUsageCounts(c));
    };
    co_return co_await m_dao.read(std::move(work));
}

QCoro::Task<std::optional<Tag>> TagRepository::findTagByName(QString name) {
    // Normalized once, before the read. It has to be the same normalization that filled the stored
    // column, otherwise existing tags would not be found.
    const QString normalized = normalizeTagName(name);
    auto work = [normalized](db::Connection &c) -> std::optional<Tag> {
        const auto row = queries::findTagByNormalizedName(c, normalized);
        // No match becomes nullopt, not an exception. The row is mapped here, so the raw model
        // stays inside the read.
        return row ? std::optional(tagFrom(*row)) : std::nullopt;
    };
    co_return co_await m_dao.read(std::move(work));
}

QCoro::Task<std::optional<Tag>> TagRepository::loadTag(std::int64_t id) {
    auto work = [id](db::Connection &c) -> std::optional<Tag> {
        const auto row = queries::findTagRowById(c, id);
        return row ? std::optional(tagFrom(*row)) : std::nullopt;
    };
    co_return co_await m_dao.read(std::move(work));
}

// Takes no position, so the place of a new question is settled by the DAO and not by the caller.
QCoro::Task<Prompt> PromptRepository::insertPrompt(QString text, QDateTime time,
                                                   std::optional<QString> uid) {
    auto body = [text, time, uid](JournalTx &tx) {
        return JournalDao::insertPrompt(tx, text, time, uid);
    };
    co_return co_await m_dao.runInDatabaseTransaction(std::move(body));
}

QCoro::Task<std::optional<Prompt>> PromptRepository::updatePromptText(std::int64_t id, QString text,
                                                                      QDateTime updatedAt) {
    auto body = [id, text, updatedAt](JournalTx &tx) {
        return JournalDao::updatePromptText(tx, id, text, updatedAt);
    };
    co_return co_await m_dao.runInDatabaseTransaction(std::move(body));
}

QCoro::Task<> PromptRepository::deletePromptRows(std::int64_t id) {
    co_await m_dao.deletePromptRows(id);
}

// The ids come as a vector, which keeps the caller's order; a set would lose it. The int is the
// DAO's own result, passed on unchanged.
QCoro::Task<int> PromptRepository::updatePromptPositions(std::vector<std::int64_t> ids,
                                                         QDateTime time) {
    co_return co_await m_dao.updatePromptPositions(ids, time);
}

QCoro::Task<std::vector<Prompt>> PromptRepository::listPrompts() {
    auto work = [](db::Connection &c) { return queries::listPrompts(c); };
    co_return co_await m_dao.read(std::move(work));
}

QCoro::Task<std::optional<Prompt>> PromptRepository::findPromptByText(QString text) {
    // Questions have their own normalization. A key made with normalizeTagName must not be used
    // for this lookup.
    const QString normalized = normalizePromptText(text);
    auto work = [normalized](db::Connection &c) -> std::optional<Prompt> {
        const auto row = queries::findPromptByNormalizedText(c, normalized);
        return row ? std::optional(promptFrom(*row)) : std::nullopt;
    };
    co_return co_await m_dao.read(std::move(work));
}

QCoro::Task<std::optional<Prompt>> PromptRepository::loadPrompt(std::int64_t id) {
    auto work = [id](db::Connection &c) -> std::optional<Prompt> {
        const auto row = queries::findPromptRowById(c, id);
        return row ? std::optional(promptFrom(*row)) : std::nullopt;
    };
    co_return co_await m_dao.read(std::move(work));
}

// Only reads and reserves nothing: two calls with no insert between them can get the same number.
QCoro::Task<std::int64_t> PromptRepository::nextPromptPosition() {
    auto work = [](db::Connection &c) { return queries::nextPromptPosition(c); };
    co_return co_await m_dao.read(std::move(work));
}

// Stores only the row; the file itself is not touched here. If the transaction fails, the file
// described by StoredPhotoFile is still the caller's to deal with.
QCoro::Task<Photo> PhotoRepository::insertPhoto(std::int64_t entryId, StoredPhotoFile file,
                                                QDateTime createdAt, std::int64_t position) {
    auto body = [entryId, file, createdAt, position](JournalTx &tx) {
        return JournalDao::insertPhoto(tx, entryId, file, createdAt, position);
    };
    co_return co_await m_dao.runInDatabaseTransaction(std::move(body));
}

QCoro::Task<std::optional<QString>> PhotoRepository::deletePhotoRow(std::int64_t id) {
    co_return co_await m_dao.deletePhotoRow(id);
}

QCoro::Task<std::optional<Photo>> PhotoRepository::loadPhoto(std::int64_t id) {
    auto work = [id](db::Connection &c) -> std::optional<Photo> {
        const auto row = queries::findPhotoRowById(c, id);
        return row ? std::optional(photoFrom(*row)) : std::nullopt;
    };
    co_return co_await m_dao.read(std::move(work));
}

QCoro::Task<std::vector<Photo>> PhotoRepository::photosOfEntry(std::int64_t entryId) {
    auto work = [entryId](db::Connection &c) {
        std::vector<Photo> out;
        // Mapped one by one in query order. With no rows the loop does not run and the result is
        // an empty vector.
        for (const PhotoModelData &p : queries::photosOfEntry(c, entryId))
            out.push_back(photoFrom(p));
        return out;
    };
    co_return co_await m_dao.read(std::move(work));
}

} // namespace qn
