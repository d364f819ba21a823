#pragma once

#include <QFile>
#include <QString>

#include "app/store/sqlite_connection.h"

namespace qn::test {

// The journal file as version 1 of the app wrote it: no clock stamps, no sync columns on
// photos, tag and question tables whose folded names were UNIQUE, no tombstones.
inline void writeVersion1Journal(const QString &path, bool photosHaveEntryUid = false) {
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
    c.executeScript(QStringLiteral(
        "CREATE INDEX photo_model_entry_position ON photo_model (entry_id, position);"
        "PRAGMA user_version = 1;"));
}

inline QByteArray fileBytes(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace qn::test
