/*
 * Builds a journal file in the version-1 layout with plain SQL, can fill it with rows in bulk, and
 * reads a file back as bytes. writeVersion1Journal has to run first, because fillVersion1Journal
 * expects its tables; each opens its own connection to the path. The filled rows are computed from
 * the entry number, so equal arguments give equal rows.
 */
#pragma once

#include <QFile>
#include <QString>
#include <cstdint>

#include "app/store/sqlite_connection.h"

namespace qn::test {

// The journal file as version 1 of the app wrote it: no clock stamps, no sync columns on
// photos, tag and question tables whose folded names were UNIQUE, no tombstones.
inline void writeVersion1Journal(const QString &path, bool photosHaveEntryUid = false) {
    // The path must not hold these tables yet: the statements have no IF NOT EXISTS and fail on a
    // second run.
    db::Connection c(path);
    c.executeScript(QStringLiteral(
        "CREATE TABLE entry_model (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, uid TEXT NOT "
        "NULL UNIQUE, entry_at INTEGER NOT NULL, day_key TEXT NOT NULL, title TEXT NOT NULL, "
        "content TEXT NOT NULL, prompt_text TEXT NULL, mood INTEGER NULL, search_text TEXT NOT "
        "NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);"
        "CREATE TABLE tag_model (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL "
        "UNIQUE, name TEXT NOT NULL, normalized_name TEXT NOT NULL UNIQUE, created_at INTEGER NOT "
        "NULL);"
        "CREATE TABLE entry_tag_model (entry_id INTEGER NOT NULL, tag_id INTEGER NOT NULL, "
        "PRIMARY KEY (entry_id, tag_id));"
        "CREATE TABLE prompt_model (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, uid TEXT NOT "
        "NULL UNIQUE, prompt_text TEXT NOT NULL, normalized_text TEXT NOT NULL UNIQUE, position "
        "INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);"
        "CREATE INDEX entry_model_day_key ON entry_model (day_key);"
        "CREATE INDEX entry_model_entry_at_id ON entry_model (entry_at, id);"
        "CREATE INDEX entry_model_mood ON entry_model (mood);"
        "CREATE INDEX entry_tag_model_tag ON entry_tag_model (tag_id);"));
    // The two layouts differ only in entry_uid. That column has a default, so an insert that does
    // not name it, such as the one in fillVersion1Journal, works with both.
    c.executeScript(
        photosHaveEntryUid
            ? QStringLiteral("CREATE TABLE photo_model (id INTEGER NOT NULL PRIMARY KEY "
                             "AUTOINCREMENT, uid TEXT NOT NULL UNIQUE, entry_id INTEGER NOT NULL, "
                             "file_name TEXT NOT NULL, position INTEGER NOT NULL, width INTEGER "
                             "NOT NULL, height INTEGER NOT NULL, created_at INTEGER NOT NULL, "
                             "entry_uid TEXT NOT NULL DEFAULT '');")
            : QStringLiteral("CREATE TABLE photo_model (id INTEGER NOT NULL PRIMARY KEY "
                             "AUTOINCREMENT, uid TEXT NOT NULL UNIQUE, entry_id INTEGER NOT NULL, "
                             "file_name TEXT NOT NULL, position INTEGER NOT NULL, width INTEGER "
                             "NOT NULL, height INTEGER NOT NULL, created_at INTEGER NOT NULL);"));
    // Both layouts are marked as version 1, so the version number does not tell whether photos
    // have entry_uid.
    c.executeScript(QStringLiteral(
        "CREATE INDEX photo_model_entry_position ON photo_model (entry_id, position);"
        "PRAGMA user_version = 1;"));
}

// Fills a version-1 file made by writeVersion1Journal with `entries` entries of a few
// hundred characters, a photo on every `photoEvery`-th entry and a tag on every other
// one, written by SQLite itself so that even a million entries take seconds.
inline void fillVersion1Journal(const QString &path, std::int64_t entries, int photoEvery) {
    db::Connection c(path);
    // Has to come before the transaction, as SQLite does not change the journal mode inside one.
    // Without a rollback journal a failure midway can leave a damaged file, which is acceptable
    // only for a file that can be made again.
    c.execute(QStringLiteral("PRAGMA journal_mode = OFF"));
    c.execute(QStringLiteral("PRAGMA synchronous = OFF"));
    db::Transaction tx(c);
    // n counts from 1 to entries; its first row is unconditional, so 0 still makes one entry.
    // Entries lie 7200 seconds apart, twelve to a day, and day_key is the UTC date. Content length
    // runs from 100 to 399: entry 299 gets 399 characters, entry 300 gets 100. Mood cycles through
    // 1 to 5.
    c.execute(QStringLiteral(
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                  "INSERT INTO entry_model (id, uid, entry_at, day_key, title, content, mood, "
                  "search_text, created_at, updated_at) SELECT i, printf('%032x', i), "
                  "1420099200 + i * 7200, date(1420099200 + i * 7200, 'unixepoch'), "
                  "'Entry ' || i, printf('%.*c', 100 + i % 300, 'x'), 1 + i % 5, "
                  "printf('entry %d %.*c', i, 100 + i % 300, 'x'), 1420099200 + i * 7200, "
                  "1420099200 + i * 7200 FROM n"),
              {db::sqlInt(entries)});
    // Adding 1 << 40 keeps photo uids apart from entry uids, which are the plain entry number in
    // hex. With photoEvery 4, entries 4, 8, 12 and so on get a photo; with 0 none does, since id %
    // 0 is NULL in SQLite.
    c.execute(QStringLiteral("INSERT INTO photo_model (uid, entry_id, file_name, position, "
                             "width, height, created_at) SELECT printf('%032x', (1 << 40) + id), "
                             "id, printf('%032x.jpg', (1 << 40) + id), 0, 1600, 1200, created_at "
                             "FROM entry_model WHERE id % ? = 0"),
              {db::sqlInt(photoEvery)});
    // The id is fixed at 1 because the next statement links every even entry to it.
    c.execute(QStringLiteral("INSERT INTO tag_model (id, uid, name, normalized_name, created_at) "
                             "VALUES (1, 'g1', 'Work', 'work', 0)"));
    c.execute(QStringLiteral("INSERT INTO entry_tag_model SELECT id, 1 FROM entry_model WHERE "
                             "id % 2 = 0"));
    tx.commit();
}

// Gives an empty array when the file cannot be opened, which a caller cannot tell from an empty
// file.
inline QByteArray fileBytes(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace qn::test
