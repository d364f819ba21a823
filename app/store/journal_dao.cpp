/*
 * Writes the journal's entries, tags, prompts and photos so that the sync side learns of a change
 * in the same transaction that makes it. The overloads taking a JournalTx work inside a
 * transaction the caller already has open; the last section wraps some of them so that each call
 * is a transaction of its own. An insert checks the uid, writes the row with a fresh stamp,
 * removes an old deletion marker of that uid and queues the uid. A delete reads the uid first,
 * removes the rows and leaves a marker in sync_tombstone_model, which is queued in turn. Two paths
 * differ: touchEntryUpdatedAt neither stamps nor queues, and the bulk backup insert only collects
 * uids, which the caller has to hand to enqueueEntries.
 */
#include "app/store/journal_dao.h"

#include <QDateTime>

#include "app/store/day_keys.h"
#include "app/store/text_fold.h"
#include "core/assert.h"

namespace qn {
namespace {

// These names go to the recorder with the uids and are also stored in the entity column of
// sync_tombstone_model. A changed spelling would no longer match the markers already in a
// database, so clearTombstone would miss them.
const QString kEntry = QStringLiteral("entry");
const QString kPhoto = QStringLiteral("photo");
const QString kTag = QStringLiteral("tag");
const QString kPrompt = QStringLiteral("prompt");

// Rejects an unset uid as well as an empty one. The inserts call this before they dereference
// row.uid, so that dereference relies on it. The table name only goes into the message.
void requireUid(const Field<QString> &uid, const char *table) {
    if (!uid || uid->isEmpty())
        throw InvalidDataError(std::string("invalid data for ") + table + ": uid");
}

} // namespace

JournalDao::JournalDao(JournalDatabase &database, JournalChangeRecorder &recorder)
    : m_db(database)
    , m_recorder(recorder) {}

// --- gateway writes ------------------------------------------------------------------

std::int64_t JournalDao::insertEntryRow(JournalTx &tx, const EntryModelCompanion &row) {
    requireUid(row.uid, "entry_model");
    // The stamp taken here replaces an hlc the caller may have set, so an inserted row carries the
    // time of this write.
    const EntryModelCompanion stamped = row.copyWith(std::nullopt, tx.stamp());
    const std::int64_t id =
        insertRow(tx.connection(), entryModelTable(), companionColumns(stamped));
    // A uid can come back after its deletion, for instance from a backup. Without this the
    // database would hold both the live row and a marker saying it is deleted.
    clearTombstone(tx, kEntry, *row.uid);
    tx.enqueue(kEntry, {*row.uid});
    return id;
}

// Changes only the fields set in the row. An id that matches nothing passes silently: no row
// changes and nothing is queued. With stamp false the hlc is left as the caller passed it and the
// sync side is not told.
void JournalDao::updateEntryRow(JournalTx &tx, std::int64_t id, EntryModelCompanion row,
                                bool stamp) {
    // The id argument alone selects the row; an id left in the companion would otherwise be
    // written as a column value.
    row.id.reset();
    if (stamp)
        row.hlc = tx.stamp();
    updateRows(tx.connection(), entryModelTable(), companionColumns(row), QStringLiteral("id = ?"),
               {id});
    if (!stamp)
        return;
    // A partial row usually carries no uid, so it is read from the table. Reading after the update
    // also gives the new uid if the row changed it.
    if (const auto stored = queries::findEntryRowById(tx.connection(), id))
        tx.enqueue(kEntry, {stored->uid});
}

// Makes the entry's links exactly the given set by deleting all and inserting anew; an empty set
// leaves the entry without tags. With links to 1 and 2 and the set {2, 3}, both old rows go and
// rows for 2 and 3 are written.
void JournalDao::replaceEntryTags(JournalTx &tx, std::int64_t entryId,
                                  const QSet<std::int64_t> &tagIds) {
    db::Connection &c = tx.connection();
    c.execute(QStringLiteral("DELETE FROM entry_tag_model WHERE entry_id = ?"), {entryId});
    for (std::int64_t tagId : tagIds)
        insertRow(c, entryTagModelTable(),
                  companionColumns(EntryTagModelCompanion{entryId, tagId, {}}));
    // A change of tags counts as a change of the entry, so it is the entry that gets the new stamp
    // and is queued. Without this step the sync side would hear nothing of changed links.
    if (const auto entry = queries::findEntryRowById(c, entryId)) {
        const QString stamp = tx.stamp();
        c.execute(QStringLiteral("UPDATE entry_model SET hlc = ? WHERE uid = ?"),
                  {stamp, entry->uid});
        tx.enqueue(kEntry, {entry->uid});
    }
}

// Removes an entry with its tag links and photo rows, and returns the file names of those photos.
// The files themselves are not touched here; the names are the caller's last way to find them, as
// the rows are gone afterwards.
QStringList JournalDao::deleteEntryRows(JournalTx &tx, std::int64_t entryId) {
    db::Connection &c = tx.connection();
    // Both reads have to come before the deletes: the uids for the markers and the file names
    // exist only in these rows.
    const auto entry = queries::findEntryRowById(c, entryId);
    const std::vector<PhotoModelData> photos = queries::photosOfEntry(c, entryId);
    c.execute(QStringLiteral("DELETE FROM photo_model WHERE entry_id = ?"), {entryId});
    c.execute(QStringLiteral("DELETE FROM entry_tag_model WHERE entry_id = ?"), {entryId});
    c.execute(QStringLiteral("DELETE FROM entry_model WHERE id = ?"), {entryId});
    // One deletion time serves the entry and its photos, so their markers agree on it even if the
    // clock moves on in between. The hlc is still drawn separately for each marker.
    const std::int64_t deletedAt = QDateTime::currentMSecsSinceEpoch();
    if (entry)
        writeTombstones(tx, kEntry, {entry->uid}, deletedAt);
    QStringList photoUids;
    QStringList fileNames;
    for (const PhotoModelData &p : photos) {
        photoUids << p.uid;
        fileNames << p.fileName;
    }
    writeTombstones(tx, kPhoto, photoUids, deletedAt);
    return fileNames;
}

std::int64_t JournalDao::insertPromptRow(JournalTx &tx, const PromptModelCompanion &row) {
    requireUid(row.uid, "prompt_model");
    const PromptModelCompanion stamped = row.copyWith(std::nullopt, tx.stamp());
    const std::int64_t id =
        insertRow(tx.connection(), promptModelTable(), companionColumns(stamped));
    clearTombstone(tx, kPrompt, *row.uid);
    tx.enqueue(kPrompt, {*row.uid});
    return id;
}

void JournalDao::updatePromptRow(JournalTx &tx, std::int64_t id, const QString &normalizedText,
                                 const QString &text, const QDateTime &updatedAt) {
    PromptModelCompanion row;
    row.promptText = text;
    row.normalizedText = normalizedText;
    row.updatedAt = updatedAt;
    row.hlc = tx.stamp();
    updateRows(tx.connection(), promptModelTable(), companionColumns(row), QStringLiteral("id = ?"),
               {id});
    if (const auto stored = queries::findPromptRowById(tx.connection(), id))
        tx.enqueue(kPrompt, {stored->uid});
}

// Gives each prompt its index in ids as position and returns how many rows changed. For ids {7, 3,
// 9} with stored positions 0, 2 and 1, prompt 7 is skipped, 3 gets 1, 9 gets 2, and the result is
// 2. Prompts not in the list keep their position.
int JournalDao::updatePromptPositions(JournalTx &tx, const std::vector<std::int64_t> &ids,
                                      const QDateTime &updatedAt) {
    QStringList changed;
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto row = queries::findPromptRowById(tx.connection(), ids[i]);
        // An unknown id is passed over but still uses up its index, so the prompts after it do not
        // move up. Rows already in place get no new stamp, which keeps an unchanged order out of
        // the outbox.
        if (!row || row->position == std::int64_t(i))
            continue;
        PromptModelCompanion update;
        update.position = std::int64_t(i);
        update.updatedAt = updatedAt;
        update.hlc = tx.stamp();
        updateRows(tx.connection(), promptModelTable(), companionColumns(update),
                   QStringLiteral("id = ?"), {ids[i]});
        changed << row->uid;
    }
    // All moved prompts are queued in one call, and a reorder that changes nothing queues nothing.
    if (!changed.isEmpty())
        tx.enqueue(kPrompt, changed);
    return int(changed.size());
}

void JournalDao::deletePromptRows(JournalTx &tx, std::int64_t id) {
    // Read before the delete, as the marker needs the uid. For an id that does not exist no marker
    // is written.
    const auto row = queries::findPromptRowById(tx.connection(), id);
    tx.connection().execute(QStringLiteral("DELETE FROM prompt_model WHERE id = ?"), {id});
    if (row)
        writeTombstones(tx, kPrompt, {row->uid});
}

std::int64_t JournalDao::insertTagRow(JournalTx &tx, const TagModelCompanion &row) {
    requireUid(row.uid, "tag_model");
    const TagModelCompanion stamped = row.copyWith(std::nullopt, tx.stamp());
    const std::int64_t id = insertRow(tx.connection(), tagModelTable(), companionColumns(stamped));
    clearTombstone(tx, kTag, *row.uid);
    tx.enqueue(kTag, {*row.uid});
    return id;
}

void JournalDao::updateTagRow(JournalTx &tx, std::int64_t id, const QString &name,
                              const QString &normalizedName) {
    TagModelCompanion row;
    row.name = name;
    row.normalizedName = normalizedName;
    row.hlc = tx.stamp();
    updateRows(tx.connection(), tagModelTable(), companionColumns(row), QStringLiteral("id = ?"),
               {id});
    if (const auto stored = queries::findTagRowById(tx.connection(), id))
        tx.enqueue(kTag, {stored->uid});
}

// The links to the tag go before the tag itself, so no link is left pointing at a missing row. The
// entries that carried it are not restamped or queued here; only the tag is.
void JournalDao::deleteTagRows(JournalTx &tx, std::int64_t id) {
    db::Connection &c = tx.connection();
    const auto row = queries::findTagRowById(c, id);
    c.execute(QStringLiteral("DELETE FROM entry_tag_model WHERE tag_id = ?"), {id});
    c.execute(QStringLiteral("DELETE FROM tag_model WHERE id = ?"), {id});
    if (row)
        writeTombstones(tx, kTag, {row->uid});
}

// Needs both a uid and an entryId; either one missing throws before anything is written.
std::int64_t JournalDao::insertPhotoRow(JournalTx &tx, PhotoModelCompanion row) {
    requireUid(row.uid, "photo_model");
    if (!row.entryId)
        throw InvalidDataError("invalid data for photo_model: entry_id");
    // The photo row also stores its entry's uid. One given by the caller wins; otherwise it is
    // looked up through entryId, and it stays empty if no such entry is found.
    QString entryUid;
    if (row.entryUid && !row.entryUid->isEmpty())
        entryUid = *row.entryUid;
    else if (const auto entry = queries::findEntryRowById(tx.connection(), *row.entryId))
        entryUid = entry->uid;
    const PhotoModelCompanion stamped = row.copyWith(std::nullopt, entryUid, tx.stamp());
    const std::int64_t id =
        insertRow(tx.connection(), photoModelTable(), companionColumns(stamped));
    clearTombstone(tx, kPhoto, *row.uid);
    tx.enqueue(kPhoto, {*row.uid});
    return id;
}

// Returns the file name of the removed photo, or none if the id has no row, in which case no
// marker is written and nothing is queued.
std::optional<QString> JournalDao::deletePhotoRow(JournalTx &tx, std::int64_t id) {
    const auto row = queries::findPhotoRowById(tx.connection(), id);
    if (!row)
        return std::nullopt;
    tx.connection().execute(QStringLiteral("DELETE FROM photo_model WHERE id = ?"), {id});
    writeTombstones(tx, kPhoto, {row->uid});
    return row->fileName;
}

void JournalDao::clearTombstone(JournalTx &tx, const QString &entity, const QString &uid) {
    tx.connection().execute(
        QStringLiteral("DELETE FROM sync_tombstone_model WHERE entity = ? AND uid = ?"),
        {entity, uid});
}

void JournalDao::writeTombstones(JournalTx &tx, const QString &entity, const QStringList &uids) {
    writeTombstones(tx, entity, uids, QDateTime::currentMSecsSinceEpoch());
}

// Writes one marker per uid and queues them together. Empty uids are dropped, as they could name
// no record: {"a", "", "b"} yields two markers and one enqueue of a and b. If none remain, the
// outbox is left alone.
void JournalDao::writeTombstones(JournalTx &tx, const QString &entity, const QStringList &uids,
                                 std::int64_t deletedAt) {
    QStringList kept;
    for (const QString &uid : uids)
        if (!uid.isEmpty())
            kept << uid;
    if (kept.isEmpty())
        return;
    for (const QString &uid : kept) {
        SyncTombstoneModelCompanion marker{entity, uid, tx.stamp(), deletedAt, {}};
        const ColumnValues values = companionColumns(marker);
        // The statement below is written by hand, so the values are checked against the table's
        // rules here first.
        checkRowIntegrity(syncTombstoneModelTable(), values, true);
        // A uid may already have a marker from an earlier deletion. The conflict clause then moves
        // that marker to the new stamp and time instead of failing on the duplicate key.
        tx.connection().execute(
            QStringLiteral("INSERT INTO sync_tombstone_model (entity, uid, hlc, deleted_at) VALUES "
                           "(?, ?, ?, ?) ON CONFLICT (entity, uid) DO UPDATE SET hlc = "
                           "excluded.hlc, deleted_at = excluded.deleted_at"),
            {entity, uid, *marker.hlc, deletedAt});
    }
    tx.enqueue(entity, kept);
}

// --- repository rows -----------------------------------------------------------------

namespace {

// Builds the full row of an entry from a draft, for new entries and for backups alike. A search
// text passed in is taken as it is, so it must match the draft's title, question and content;
// without one it is computed here, with a missing question counted as empty.
EntryModelCompanion entryInsertRow(const EntryDraft &draft, const QString &uid,
                                   const QDateTime &createdAt, const QDateTime &updatedAt,
                                   const std::optional<QString> &searchText = std::nullopt) {
    // The day key is derived from the same truncated time that is stored, so the two columns
    // cannot disagree. A time of 23:59:59.900 is stored as 23:59:59 and keeps its day.
    const LocalDateTime at = truncateToSeconds(draft.entryAt);
    EntryModelCompanion row;
    row.uid = uid;
    row.entryAt = at;
    row.dayKey = dayKeyOf(at);
    row.title = draft.title;
    row.content = draft.content;
    row.promptText = draft.promptText;
    row.mood =
        draft.mood ? std::optional<std::int64_t>(moodStoredValue(*draft.mood)) : std::nullopt;
    row.searchText =
        searchText ? *searchText
                   : searchTextOf(draft.title, draft.promptText.value_or(QString()), draft.content);
    row.createdAt = createdAt;
    row.updatedAt = updatedAt;
    return row;
}

} // namespace

// With tags, replaceEntryTags stamps and queues the entry a second time, so the row ends with the
// later of the two stamps. Without tags that step is skipped, as a new row has no links to remove.
std::int64_t JournalDao::insertEntry(JournalTx &tx, const EntryDraft &draft, const QDateTime &now) {
    const std::int64_t id = insertEntryRow(tx, entryInsertRow(draft, newUid(), now, now));
    if (!draft.tagIds.isEmpty())
        replaceEntryTags(tx, id, draft.tagIds);
    return id;
}

// Keeps the uid and times from the backup instead of making new ones. If queued is given, the uid
// is only appended to it, and the caller must pass the list to enqueueEntries within the same
// transaction; otherwise the entry is queued at once.
std::int64_t JournalDao::insertEntryFromBackup(JournalTx &tx, const EntryDraft &draft,
                                               const QDateTime &createdAt, const QString &uid,
                                               const QDateTime &updatedAt, QStringList *queued) {
    std::int64_t id = 0;
    if (queued) {
        const EntryModelCompanion row = entryInsertRow(draft, uid, createdAt, updatedAt);
        requireUid(row.uid, "entry_model");
        id = insertRow(tx.connection(), entryModelTable(),
                       companionColumns(row.copyWith(std::nullopt, tx.stamp())));
        clearTombstone(tx, kEntry, uid);
        queued->append(uid);
    } else {
        id = insertEntryRow(tx, entryInsertRow(draft, uid, createdAt, updatedAt));
    }
    // A new row has no links to replace, and its insert stamped and queued it already.
    for (std::int64_t tagId : draft.tagIds)
        insertRow(tx.connection(), entryTagModelTable(),
                  companionColumns(EntryTagModelCompanion{id, tagId, {}}));
    return id;
}

std::vector<std::int64_t>
JournalDao::insertEntriesFromBackup(JournalTx &tx, const std::vector<BackupNewEntry> &entries,
                                    QStringList &queued, const std::vector<QString> &searchTexts) {
    // Each search text belongs to the entry at the same index. If the counts differ, the texts
    // cannot be matched up, so the call starts over without them and they are computed from the
    // drafts.
    QN_ASSERT(searchTexts.empty() || searchTexts.size() == entries.size(),
              return insertEntriesFromBackup(tx, entries, queued));
    std::vector<ColumnValues> rows;
    rows.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const BackupNewEntry &e = entries[i];
        const EntryModelCompanion row =
            entryInsertRow(e.draft, e.uid, e.createdAt, e.updatedAt,
                           searchTexts.empty() ? std::nullopt : std::optional(searchTexts[i]));
        // All rows are checked and built before the first insert, so a bad uid anywhere in the
        // list throws before this call has written anything.
        requireUid(row.uid, "entry_model");
        rows.push_back(companionColumns(row.copyWith(std::nullopt, tx.stamp())));
    }
    const std::vector<std::int64_t> ids =
        insertRows(tx.connection(), entryModelTable(), rows, OnConflict::fail);
    // The vector is reused for the tag links, so the entry rows must be out of it first. The links
    // need the ids just returned, which are taken to be in the order of entries: ids {10, 11} with
    // tags {4, 5} and {} give the links (10, 4) and (10, 5).
    rows.clear();
    // Most restores meet no deletion marker of an entry at all: one probe instead of one
    // delete a row.
    const bool anyMarker = queries::hasTombstones(tx.connection(), kEntry);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (anyMarker)
            clearTombstone(tx, kEntry, entries[i].uid);
        queued.append(entries[i].uid);
        // A new row has no links to replace, and it is stamped and queued already.
        for (std::int64_t tagId : entries[i].draft.tagIds)
            rows.push_back(companionColumns(EntryTagModelCompanion{ids[i], tagId, {}}));
    }
    insertRows(tx.connection(), entryTagModelTable(), rows, OnConflict::fail);
    return ids;
}

void JournalDao::enqueueEntries(JournalTx &tx, const QStringList &uids) {
    tx.enqueue(kEntry, uids);
}

void JournalDao::updateEntryText(JournalTx &tx, std::int64_t id, const QString &title,
                                 const QString &content, const QDateTime &updatedAt) {
    if (const auto stored = queries::findEntryRowById(tx.connection(), id))
        updateEntryText(tx, *stored, title, content, updatedAt);
}

// Uses the stored row instead of reading it again, so the caller should have read it in this same
// transaction. The question is taken from it for the search text; a stale copy would index a
// question the entry no longer has.
void JournalDao::updateEntryText(JournalTx &tx, const EntryModelData &stored, const QString &title,
                                 const QString &content, const QDateTime &updatedAt) {
    EntryModelCompanion row;
    row.title = title;
    row.content = content;
    row.searchText = searchTextOf(title, stored.promptText.value_or(QString()), content);
    row.updatedAt = updatedAt;
    row.hlc = tx.stamp();
    updateRows(tx.connection(), entryModelTable(), companionColumns(row), QStringLiteral("id = ?"),
               {stored.id});
    // A text update leaves the uid as it was.
    tx.enqueue(kEntry, {stored.uid});
}

void JournalDao::updateEntryFromBackup(JournalTx &tx, std::int64_t id, const EntryDraft &draft,
                                       const QDateTime &updatedAt) {
    EntryModelCompanion row = entryInsertRow(draft, QString(), updatedAt, updatedAt);
    row.uid.reset();
    row.createdAt.reset();
    updateEntryRow(tx, id, row);
    replaceEntryTags(tx, id, draft.tagIds);
}

// The false argument keeps this change local: the row gets its new time, but its hlc stays and
// nothing is queued.
void JournalDao::touchEntryUpdatedAt(JournalTx &tx, std::int64_t id, const QDateTime &time) {
    EntryModelCompanion row;
    row.updatedAt = time;
    updateEntryRow(tx, id, row, false);
}

Prompt JournalDao::insertPrompt(JournalTx &tx, const QString &text, const QDateTime &time,
                                const std::optional<QString> &uid) {
    const QString cleaned = cleanPromptText(text);
    PromptModelCompanion row;
    row.uid = uid.value_or(newUid());
    row.promptText = cleaned;
    // Normalized from the cleaned text, so the two columns describe the same string.
    // updatePromptText does the same.
    row.normalizedText = normalizePromptText(cleaned);
    row.position = queries::nextPromptPosition(tx.connection());
    row.createdAt = time;
    row.updatedAt = time;
    const std::int64_t id = insertPromptRow(tx, row);
    // The row was inserted just above in this transaction, so the lookup has a row to dereference.
    // The updates cannot assume that, which is why they return an optional.
    return promptFrom(*queries::findPromptRowById(tx.connection(), id));
}

std::optional<Prompt> JournalDao::updatePromptText(JournalTx &tx, std::int64_t id,
                                                   const QString &text,
                                                   const QDateTime &updatedAt) {
    const QString cleaned = cleanPromptText(text);
    updatePromptRow(tx, id, normalizePromptText(cleaned), cleaned, updatedAt);
    const auto row = queries::findPromptRowById(tx.connection(), id);
    return row ? std::optional(promptFrom(*row)) : std::nullopt;
}

Tag JournalDao::insertTag(JournalTx &tx, const QString &name, const QDateTime &time,
                          const std::optional<QString> &uid) {
    const QString cleaned = cleanTagName(name);
    TagModelCompanion row;
    row.uid = uid.value_or(newUid());
    row.name = cleaned;
    row.normalizedName = normalizeTagName(cleaned);
    row.createdAt = time;
    const std::int64_t id = insertTagRow(tx, row);
    return tagFrom(*queries::findTagRowById(tx.connection(), id));
}

std::optional<Tag> JournalDao::updateTagName(JournalTx &tx, std::int64_t id, const QString &name) {
    const QString cleaned = cleanTagName(name);
    updateTagRow(tx, id, cleaned, normalizeTagName(cleaned));
    const auto row = queries::findTagRowById(tx.connection(), id);
    return row ? std::optional(tagFrom(*row)) : std::nullopt;
}

// Leaves the entry's uid unset, so insertPhotoRow looks it up from entryId.
Photo JournalDao::insertPhoto(JournalTx &tx, std::int64_t entryId, const StoredPhotoFile &file,
                              const QDateTime &createdAt, std::int64_t position) {
    PhotoModelCompanion row;
    row.uid = file.uid;
    row.entryId = entryId;
    row.fileName = file.fileName;
    row.position = position;
    row.width = file.width;
    row.height = file.height;
    row.createdAt = createdAt;
    const std::int64_t id = insertPhotoRow(tx, row);
    return photoFrom(*queries::findPhotoRowById(tx.connection(), id));
}

// --- each in its own transaction -------------------------------------------------------

QCoro::Task<std::int64_t> JournalDao::insertEntryRow(EntryModelCompanion row) {
    // The body holds its own copy of the arguments and does not capture this, which works because
    // the overloads taking a JournalTx are static. The wrappers below follow the same pattern. Two
    // of them awaited in a row are two transactions; writes that must succeed or fail together
    // belong in one body that calls the JournalTx overloads.
    auto body = [row](JournalTx &tx) { return insertEntryRow(tx, row); };
    co_return co_await runInDatabaseTransaction(std::move(body));
}

QCoro::Task<> JournalDao::updateEntryRow(std::int64_t id, EntryModelCompanion row, bool stamp) {
    auto body = [id, row, stamp](JournalTx &tx) { updateEntryRow(tx, id, row, stamp); };
    co_await runInDatabaseTransaction(std::move(body));
}

QCoro::Task<> JournalDao::replaceEntryTags(std::int64_t entryId, QSet<std::int64_t> tagIds) {
    auto body = [entryId, tagIds](JournalTx &tx) { replaceEntryTags(tx, entryId, tagIds); };
    co_await runInDatabaseTransaction(std::move(body));
}

QCoro::Task<QStringList> JournalDao::deleteEntryRows(std::int64_t entryId) {
    auto body = [entryId](JournalTx &tx) { return deleteEntryRows(tx, entryId); };
    co_return co_await runInDatabaseTransaction(std::move(body));
}

QCoro::Task<std::int64_t> JournalDao::insertPromptRow(PromptModelCompanion row) {
    auto body = [row](JournalTx &tx) { return insertPromptRow(tx, row); };
    co_return co_await runInDatabaseTransaction(std::move(body));
}

QCoro::Task<int> JournalDao::updatePromptPositions(std::vector<std::int64_t> ids,
                                                   QDateTime updatedAt) {
    // The whole reorder is one body, so a failure halfway does not leave some prompts moved and
    // others not.
    auto body = [ids, updatedAt](JournalTx &tx) {
        return updatePromptPositions(tx, ids, updatedAt);
    };
    co_return co_await runInDatabaseTransaction(std::move(body));
}

QCoro::Task<> JournalDao::deletePromptRows(std::int64_t id) {
    auto body = [id](JournalTx &tx) { deletePromptRows(tx, id); };
    co_await runInDatabaseTransaction(std::move(body));
}

QCoro::Task<std::int64_t> JournalDao::insertTagRow(TagModelCompanion row) {
    auto body = [row](JournalTx &tx) { return insertTagRow(tx, row); };
    co_return co_await runInDatabaseTransaction(std::move(body));
}

QCoro::Task<> JournalDao::deleteTagRows(std::int64_t id) {
    auto body = [id](JournalTx &tx) { deleteTagRows(tx, id); };
    co_await runInDatabaseTransaction(std::move(body));
}

QCoro::Task<std::int64_t> JournalDao::insertPhotoRow(PhotoModelCompanion row) {
    auto body = [row](JournalTx &tx) { return insertPhotoRow(tx, row); };
    co_return co_await runInDatabaseTransaction(std::move(body));
}

QCoro::Task<std::optional<QString>> JournalDao::deletePhotoRow(std::int64_t id) {
    auto body = [id](JournalTx &tx) { return deletePhotoRow(tx, id); };
    co_return co_await runInDatabaseTransaction(std::move(body));
}

QCoro::Task<> JournalDao::writeTombstones(QString entity, QStringList uids) {
    // The deletion time is read when the body runs, not when the task is created.
    auto body = [entity, uids](JournalTx &tx) { writeTombstones(tx, entity, uids); };
    co_await runInDatabaseTransaction(std::move(body));
}

} // namespace qn
