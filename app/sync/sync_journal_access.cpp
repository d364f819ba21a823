/*
 * Reads local journal records as payloads and writes received ones into SQLite, with a tombstone
 * row standing in for a deleted record. Work on one record goes from readLocalRecord, which leaves
 * what it found in scope.lastRead, to writeRemoteRecord, which uses that memory to skip a second
 * lookup and then either deletes or decodes and upserts. The record must not change between such a
 * read and its write. Unreadable records come back as false, while accepted writes leave a note in
 * scope.notes.
 */
#include "app/sync/sync_journal_access.h"

#include <QDateTime>

#include "app/store/day_keys.h"
#include "app/store/journal_queries.h"
#include "app/store/text_fold.h"
#include "app/sync/hlc_stamp.h"
#include "core/log.h"

namespace qn {
namespace {

// These strings are compared with the entity names passed in and are also stored in
// sync_tombstone_model, so changing one would leave its existing tombstones unmatched.
const QString kEntry = QStringLiteral("entry");
const QString kPhoto = QStringLiteral("photo");
const QString kTag = QStringLiteral("tag");
const QString kPrompt = QStringLiteral("prompt");

// Bound parameters per statement stay well under SQLite's limit.
constexpr qsizetype kChunk = 500;

// The functions that branch on the four kinds end with a plain else for prompts, so they rely on
// this check having passed first.
bool isJournalEntity(const QString &entity) {
    return entity == kEntry || entity == kPhoto || entity == kTag || entity == kPrompt;
}

// The table name is joined into the SQL because SQLite binds values, not identifiers; the uid goes
// in as a parameter.
std::optional<db::Row> rowByUid(db::Connection &c, const QString &entity, const QString &uid) {
    return c.queryOne(QStringLiteral("SELECT * FROM ") + entityTable(entity) + " WHERE uid = ?",
                      {db::sqlText(uid)});
}

// None means no such row: upserts then insert, and a photo is refused because its entry is
// missing.
std::optional<std::int64_t> idByUid(db::Connection &c, const QString &table, const QString &uid) {
    const auto row = c.queryOne(QStringLiteral("SELECT id FROM ") + table + " WHERE uid = ?",
                                {db::sqlText(uid)});
    if (!row)
        return std::nullopt;
    return row->integer(QStringLiteral("id"));
}

// What a write knows of its record's row before it: found by the read just before it,
// or looked up now.
struct RowBefore {
    std::optional<std::int64_t> id; // none: no row
    bool tombstone = true;          // false only when known to have none
};

// Takes lastRead out of the scope even when it belongs to another record, since the coming write
// ends its use. A remembered row gives {id, true}, because readLocalRecord stops at the row and
// does not look for a tombstone; a remembered absence of both gives {none, false}.
RowBefore rowBefore(SyncWriteScope &scope, const QString &entity, const QString &uid) {
    std::optional<SyncWriteScope::LastRead> last = std::exchange(scope.lastRead, std::nullopt);
    if (last && last->entity == entity && last->uid == uid)
        return RowBefore{last->rowId, last->rowId.has_value() || last->tombstone};
    // The tombstone table is not queried here: answering true costs at most one DELETE that
    // matches nothing.
    return RowBefore{idByUid(scope.connection, entityTable(entity), uid), true};
}

struct Upserted {
    std::int64_t id = 0;
    bool inserted = false;
};

// Updates the row when there is one, inserts it under the uid otherwise.
template <typename Companion>
Upserted upsertByUid(db::Connection &c, const TableDef &table, Companion row, const QString &uid,
                     std::optional<std::int64_t> existing) {
    // The update goes by id and leaves uid unset in the companion, as the row was already found
    // under that uid.
    if (existing) {
        updateRows(c, table, companionColumns(row), QStringLiteral("id = ?"), {*existing});
        return Upserted{*existing, false};
    }
    row.uid = uid;
    return Upserted{insertRow(c, table, companionColumns(row)), true};
}

// Runs sql + " (?, ?, …)" over the values in chunks, collecting the rows.
std::vector<db::Row> queryIn(db::Connection &c, const QString &sqlBeforeList,
                             const QStringList &values) {
    // An empty list runs no statement. With 1200 values the loop starts at 0, 500 and 1000 and
    // binds 500, 500 and 200 of them. Rows arrive chunk by chunk, so there is no order over the
    // whole result, and a value repeated in two chunks would give its row twice.
    std::vector<db::Row> rows;
    for (qsizetype start = 0; start < values.size(); start += kChunk) {
        const QStringList chunk = values.mid(start, kChunk);
        QStringList marks;
        db::Params params;
        for (const QString &v : chunk) {
            marks << QStringLiteral("?");
            params.push_back(db::sqlText(v));
        }
        for (db::Row &r :
             c.query(sqlBeforeList + " (" + marks.join(QStringLiteral(", ")) + ")", params))
            rows.push_back(std::move(r));
    }
    return rows;
}

// The fixed order matters because canonicalJson keeps arrays as they stand: the same tags in
// another order would compare as a different version.
QStringList entryTagUids(db::Connection &c, std::int64_t entryId) {
    QStringList uids;
    for (const db::Row &r :
         c.query(QStringLiteral("SELECT tag_model.uid AS uid FROM entry_tag_model INNER JOIN "
                                "tag_model ON tag_model.id = entry_tag_model.tag_id WHERE "
                                "entry_tag_model.entry_id = ? ORDER BY tag_model.uid"),
                 {entryId}))
        uids << r.text(QStringLiteral("uid"));
    return uids;
}

// Expects an entity that passed isJournalEntity. Entries and prompts offer updatedAt for the
// backfilled stamp; photos and tags offer createdAt, the one time their payloads carry.
LocalRecord liveRecord(db::Connection &c, const QString &entity, const db::Row &row) {
    LocalRecord local;
    if (entity == kEntry) {
        const EntryModelData e = readEntryRow(row);
        local.hlc = stampOrBackfill(e.hlc, e.updatedAt);
        local.payload = entryPayload(e, entryTagUids(c, e.id));
    } else if (entity == kPhoto) {
        const PhotoModelData p = readPhotoRow(row);
        local.hlc = stampOrBackfill(p.hlc, p.createdAt);
        local.payload = photoPayload(p);
    } else if (entity == kTag) {
        const TagModelData t = readTagRow(row);
        local.hlc = stampOrBackfill(t.hlc, t.createdAt);
        local.payload = tagPayload(t);
    } else {
        const PromptModelData q = readPromptRow(row);
        local.hlc = stampOrBackfill(q.hlc, q.updatedAt);
        local.payload = promptPayload(q);
    }
    return local;
}

// Without this, a record that came back to life would still be reported as deleted by
// tombstonesOf, although readLocalRecord finds its row.
void clearTombstone(db::Connection &c, const QString &entity, const QString &uid) {
    c.execute(QStringLiteral("DELETE FROM sync_tombstone_model WHERE entity = ? AND uid = ?"),
              {db::sqlText(entity), db::sqlText(uid)});
}

// Decoding comes before the first statement, so a refused payload leaves the row and its links as
// they were. Tag links are replaced as a whole, not merged with the old ones.
void upsertRemoteEntry(SyncWriteScope &scope, const QString &uid, const QString &hlc,
                       const SyncPayload &payload, std::optional<std::int64_t> existing) {
    db::Connection &c = scope.connection;
    const RemoteEntryValues v = decodeEntryPayload(payload, scope.now);
    EntryModelCompanion row;
    row.entryAt = v.entryAt;
    // dayKey and searchText do not travel in the payload; both are derived here so that they match
    // the values written beside them.
    row.dayKey = dayKeyOf(v.entryAt);
    row.title = v.title;
    row.content = v.content;
    row.promptText = v.promptText;
    row.mood = v.mood ? std::optional<std::int64_t>(moodStoredValue(*v.mood)) : std::nullopt;
    row.searchText = searchTextOf(v.title, v.promptText.value_or(QString()), v.content);
    row.createdAt = v.createdAt;
    row.updatedAt = v.updatedAt;
    row.hlc = hlc;
    const Upserted written = upsertByUid(c, entryModelTable(), std::move(row), uid, existing);
    const std::int64_t id = written.id;
    // Ids are never used twice, so a row just inserted has no links yet.
    if (!written.inserted)
        c.execute(QStringLiteral("DELETE FROM entry_tag_model WHERE entry_id = ?"), {id});
    // Checked after the old links are deleted, so an entry that arrives without tags loses the
    // ones it had.
    if (v.tagUids.isEmpty())
        return;
    const QStringList tagUids(v.tagUids.begin(), v.tagUids.end());
    db::Statement link(
        c, QStringLiteral("INSERT INTO entry_tag_model (entry_id, tag_id) VALUES (?, ?)"));
    // Links are made only for tags that have a row here; a tag uid without one matches nothing and
    // is dropped silently. The uids come from a set, so no tag is linked twice.
    for (const db::Row &tag :
         queryIn(c, QStringLiteral("SELECT id FROM tag_model WHERE uid IN"), tagUids)) {
        link.bind({db::sqlInt(id), db::sqlInt(tag.integer(QStringLiteral("id")))});
        link.run();
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        link.reset();
    }
}

void upsertRemotePhoto(SyncWriteScope &scope, const QString &uid, const QString &hlc,
                       const SyncPayload &payload, std::optional<std::int64_t> existing) {
    db::Connection &c = scope.connection;
    const RemotePhotoValues v = decodePhotoPayload(uid, payload, scope.now);
    // The payload names the entry by uid, while the row needs its local id. An entry therefore has
    // to be written before its photos: without it the photo is refused before any write, and
    // writeRemoteRecord turns the exception into false.
    const auto entryId = idByUid(c, QStringLiteral("entry_model"), v.entryUid);
    if (!entryId)
        throw SyncPayloadException(QStringLiteral("entryUid"));
    PhotoModelCompanion row;
    row.entryId = *entryId;
    // Built from the uid that writeRemoteRecord has checked, not from anything in the payload.
    row.fileName = uid + QStringLiteral(".jpg");
    row.position = v.position;
    row.width = v.width;
    row.height = v.height;
    row.createdAt = v.createdAt;
    row.entryUid = v.entryUid;
    row.hlc = hlc;
    // The two are set as a pair or both stay unset in the companion.
    if (v.blobId && v.sha256) {
        row.blobId = std::optional<QString>(*v.blobId);
        row.sha256 = std::optional<QString>(*v.sha256);
    }
    upsertByUid(c, photoModelTable(), std::move(row), uid, existing);
}

void upsertRemoteTag(SyncWriteScope &scope, const QString &uid, const QString &hlc,
                     const SyncPayload &payload, std::optional<std::int64_t> existing) {
    db::Connection &c = scope.connection;
    const RemoteTagValues v = decodeTagPayload(payload, scope.now);
    TagModelCompanion row;
    row.name = v.name;
    // Derived here from the received name, since the payload does not carry the normalized form.
    row.normalizedName = normalizeTagName(v.name);
    row.createdAt = v.createdAt;
    row.hlc = hlc;
    upsertByUid(c, tagModelTable(), std::move(row), uid, existing);
}

void upsertRemotePrompt(SyncWriteScope &scope, const QString &uid, const QString &hlc,
                        const SyncPayload &payload, std::optional<std::int64_t> existing) {
    db::Connection &c = scope.connection;
    const RemotePromptValues v = decodePromptPayload(payload, scope.now);
    PromptModelCompanion row;
    row.promptText = v.text;
    row.normalizedText = normalizePromptText(v.text);
    row.position = v.position;
    row.createdAt = v.createdAt;
    row.updatedAt = v.updatedAt;
    row.hlc = hlc;
    upsertByUid(c, promptModelTable(), std::move(row), uid, existing);
}

// Logs which field was refused, not its value, so journal text stays out of the log.
void logUnreadable(const QString &entity, const QString &field) {
    logText("sync: ", entity + QStringLiteral(" recebido ilegível (") + field + QLatin1Char(')'));
}

} // namespace

SyncWriteScope SyncWriteScope::at(db::Connection &c) {
    // One clock reading fills both now and nowMs, so default creation times and deletion times
    // within a scope agree. The initializer below is positional and has to follow the field order
    // of the struct.
    const QDateTime now = QDateTime::currentDateTime();
    return SyncWriteScope{c, now, now.toMSecsSinceEpoch(), {}, {}, false, std::nullopt};
}

// A row wins over a tombstone, which is looked up only when no row is found. For an entity outside
// the four kinds just the tombstone table is asked, and lastRead stays empty.
std::optional<LocalRecord> SyncJournalAccess::readLocalRecord(SyncWriteScope &scope,
                                                              const QString &entity,
                                                              const QString &uid) {
    db::Connection &c = scope.connection;
    // Cleared first, so a query that throws cannot leave the answer for an earlier record behind.
    scope.lastRead.reset();
    const bool journal = isJournalEntity(entity);
    if (journal)
        if (const auto row = rowByUid(c, entity, uid)) {
            scope.lastRead =
                SyncWriteScope::LastRead{entity, uid, row->integer(QStringLiteral("id")), false};
            return liveRecord(c, entity, *row);
        }
    const auto tomb = queries::findTombstone(c, entity, uid);
    // Absence is worth remembering too: with neither row nor tombstone, the next write can insert
    // without a lookup and skip clearTombstone.
    if (journal)
        scope.lastRead = SyncWriteScope::LastRead{entity, uid, std::nullopt, tomb.has_value()};
    if (tomb)
        return LocalRecord{tomb->hlc, true, std::nullopt};
    return std::nullopt;
}

// For the four kinds the tombstone is written even when there was no row to remove, so a deletion
// that arrives before its record is still remembered.
std::optional<QString> SyncJournalAccess::deleteForRemote(SyncWriteScope &scope,
                                                          const QString &entity, const QString &uid,
                                                          const QString &hlc) {
    if (!isJournalEntity(entity)) {
        scope.lastRead.reset();
        return std::nullopt;
    }
    db::Connection &c = scope.connection;
    std::optional<QString> fileName;
    if (entity == kEntry) {
        if (const auto id = rowBefore(scope, entity, uid).id) {
            // The links refer to the entry by id, so they go before the row they point to.
            c.execute(QStringLiteral("DELETE FROM entry_tag_model WHERE entry_id = ?"), {*id});
            c.execute(QStringLiteral("DELETE FROM entry_model WHERE id = ?"), {*id});
        }
    } else if (entity == kPhoto) {
        // The file name has to be read before the row goes and lastRead does not hold it, so the
        // photo is queried here and the memory is dropped unused.
        scope.lastRead.reset();
        if (const auto row =
                c.queryOne(QStringLiteral("SELECT id, file_name FROM photo_model WHERE uid = ?"),
                           {db::sqlText(uid)})) {
            fileName = row->text(QStringLiteral("file_name"));
            c.execute(QStringLiteral("DELETE FROM photo_model WHERE id = ?"),
                      {row->integer(QStringLiteral("id"))});
        }
    } else if (entity == kTag) {
        if (const auto id = rowBefore(scope, entity, uid).id) {
            // This unlinks the tag from its entries without touching the entries' own rows or
            // stamps.
            c.execute(QStringLiteral("DELETE FROM entry_tag_model WHERE tag_id = ?"), {*id});
            c.execute(QStringLiteral("DELETE FROM tag_model WHERE id = ?"), {*id});
        }
    } else {
        // There are no links to clean for a prompt, so its row can go by uid without learning the
        // id.
        scope.lastRead.reset();
        c.execute(QStringLiteral("DELETE FROM prompt_model WHERE uid = ?"), {db::sqlText(uid)});
    }
    // Two times are stored: hlc is the stamp given by the caller, while deleted_at is this
    // device's clock in milliseconds, which tombstonesOf later gives back.
    c.execute(
        QStringLiteral("INSERT OR REPLACE INTO sync_tombstone_model (entity, uid, hlc, deleted_at) "
                       "VALUES (?, ?, ?, ?)"),
        {db::sqlText(entity), db::sqlText(uid), db::sqlText(hlc), db::sqlInt(scope.nowMs)});
    return fileName;
}

// The order of the checks matters: a deletion is taken before the payload is looked at because it
// needs none. The refusals that come before rowBefore clear lastRead themselves, so no path leaves
// it set.
bool SyncJournalAccess::writeRemoteRecord(SyncWriteScope &scope, const QString &entity,
                                          const QString &uid, bool deleted, const QString &hlc,
                                          const std::optional<SyncPayload> &payload) {
    // A uid names a row and, for photos, a file: only the one form is ever written.
    if (!isUid(uid)) {
        scope.lastRead.reset();
        logUnreadable(entity, QStringLiteral("uid"));
        return false;
    }
    if (deleted) {
        scope.notes.push_back(deleteForRemote(scope, entity, uid, hlc));
        return true;
    }
    // A live record that brings no fields is damaged, not a deletion.
    if (!payload || !payload->is_object()) {
        scope.lastRead.reset();
        logUnreadable(entity, QStringLiteral("payload"));
        return false;
    }
    // A live record of another kind gives false without a log line, unlike a damaged one.
    if (!isJournalEntity(entity)) {
        scope.lastRead.reset();
        return false;
    }
    // Done outside the try, so lastRead is used up even when decoding then fails.
    const RowBefore before = rowBefore(scope, entity, uid);
    try {
        if (entity == kEntry)
            upsertRemoteEntry(scope, uid, hlc, *payload, before.id);
        else if (entity == kPhoto)
            upsertRemotePhoto(scope, uid, hlc, *payload, before.id);
        else if (entity == kTag)
            upsertRemoteTag(scope, uid, hlc, *payload, before.id);
        else
            upsertRemotePrompt(scope, uid, hlc, *payload, before.id);
    } catch (const SyncPayloadException &e) {
        // The upserts throw this before their first write, so there is nothing to undo, and
        // neither a note nor a tombstone change follows. Other exceptions, such as database
        // errors, pass on to the caller.
        logUnreadable(entity, e.field());
        return false;
    }
    // Runs only after the upsert succeeded, so a refused record keeps its tombstone.
    if (before.tombstone)
        clearTombstone(scope.connection, entity, uid);
    // A live write removes no photo file, so its note carries no name.
    scope.notes.push_back(std::nullopt);
    return true;
}

QStringList SyncJournalAccess::listLocalUids(SyncWriteScope &scope, const QString &entity) {
    db::Connection &c = scope.connection;
    QStringList uids;
    for (const db::Row &r : c.query(QStringLiteral("SELECT uid FROM ") + entityTable(entity)))
        uids << r.text(QStringLiteral("uid"));
    for (const db::Row &r :
         c.query(QStringLiteral("SELECT uid FROM sync_tombstone_model WHERE entity = ?"),
                 {db::sqlText(entity)}))
        uids << r.text(QStringLiteral("uid"));
    return uids;
}

QStringList SyncJournalAccess::listChildUids(SyncWriteScope &scope, const QString &entity,
                                             const SyncParent &parent,
                                             const QSet<QString> &parentUids) {
    if (entity != kPhoto || parent.entity != kEntry || parentUids.isEmpty())
        return {};
    QStringList uids;
    const QStringList parents(parentUids.begin(), parentUids.end());
    // Matches the entry_uid kept in the photo row itself, without joining entry_model, so photos
    // are found even when their entry's row is already gone.
    for (const db::Row &r :
         queryIn(scope.connection, QStringLiteral("SELECT uid FROM photo_model WHERE entry_uid IN"),
                 parents))
        uids << r.text(QStringLiteral("uid"));
    return uids;
}

QHash<QString, QDateTime> SyncJournalAccess::tombstonesOf(db::Connection &c,
                                                          const QString &entity) {
    QHash<QString, QDateTime> deleted;
    for (const db::Row &r : c.query(
             QStringLiteral("SELECT uid, deleted_at FROM sync_tombstone_model WHERE entity = ?"),
             {db::sqlText(entity)}))
        deleted.insert(
            r.text(QStringLiteral("uid")),
            QDateTime::fromMSecsSinceEpoch(r.integer(QStringLiteral("deleted_at"))).toLocalTime());
    return deleted;
}

// The result counts statements, not rows: 1200 uids give 3 whether or not they had tombstones, and
// an empty list gives 0 without touching the database.
int SyncJournalAccess::deleteTombstones(db::Connection &c, const QString &entity,
                                        const QStringList &uids) {
    int statements = 0;
    for (qsizetype start = 0; start < uids.size(); start += kChunk) {
        const QStringList chunk = uids.mid(start, kChunk);
        QStringList marks;
        // The entity comes first to match the first question mark, so a full chunk binds 501
        // values.
        db::Params params{db::sqlText(entity)};
        for (const QString &uid : chunk) {
            marks << QStringLiteral("?");
            params.push_back(db::sqlText(uid));
        }
        c.execute(QStringLiteral("DELETE FROM sync_tombstone_model WHERE entity = ? AND uid IN (") +
                      marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                  params);
        ++statements;
    }
    return statements;
}

// The selected value is ignored: getting a row back is the whole answer.
bool SyncJournalAccess::parentExists(SyncWriteScope &scope, const QString &entity,
                                     const QString &uid) {
    return scope.connection
        .queryOne(QStringLiteral("SELECT 1 AS live FROM ") + entityTable(entity) +
                      " WHERE uid = ? LIMIT 1",
                  {db::sqlText(uid)})
        .has_value();
}

} // namespace qn
