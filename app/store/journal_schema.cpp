/*
 * Creates or upgrades the SQLite schema of a journal file and compacts the file on request.
 * migrateJournal compares the stored user_version with kJournalSchemaVersion, then does nothing,
 * refuses the file, or runs createJournalSchema or upgradeSchema in one transaction that writes
 * the new version last. Creation and upgrade describe the schema separately, so an entity added to
 * the list also needs an upgrade step and a higher version. Foreign keys must be off meanwhile,
 * because the upgrade drops and rebuilds tables.
 */
#include "app/store/journal_schema.h"

#include "core/log.h"

namespace qn {
namespace {

// Carries its own single quotes because it is spliced into the SQL as a literal.
const char *const kZeroNodeSuffix = "'-0000-00000000000000000000000000000000'";

void probeStep(const MigrationProbe &probe, db::Connection &c, std::string_view step) {
    // Calling an empty std::function would throw, and the default probe is empty.
    if (probe)
        probe(c, step);
}

// SQLite's documented way to change a table's definition: build the new table, copy
// the rows by column name, swap it in and restore the indexes and triggers.
void rebuildTable(db::Connection &c, const TableDef &table) {
    // Collected before the drop, because DROP TABLE also removes the table's indexes and triggers.
    // Indexes that SQLite makes for UNIQUE or PRIMARY KEY have no sql text; the new table
    // definition brings them back.
    std::vector<QString> kept;
    for (const db::Row &r :
         c.query(QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN "
                                "('index', 'trigger') AND sql IS NOT NULL ORDER BY rowid"),
                 {db::sqlText(table.name)}))
        kept.push_back(r.text(QStringLiteral("sql")));

    const QString temporary = table.name + QStringLiteral("_rebuild");
    TableDef fresh = table;
    fresh.name = temporary;
    c.execute(QStringLiteral("DROP TABLE IF EXISTS ") + temporary);
    c.execute(fresh.createStatement());

    // Every column the new definition has, except the ones the old table lacks (hlc),
    // which take their default. A missing required column fails the copy.
    QStringList copied;
    for (const ColumnDef &col : table.columns)
        if (col.name != QLatin1String("hlc") || hasColumnNamed(c, table.name, col.name))
            copied << col.name;
    // The same list names the target and the source columns, so values pair up by name even if the
    // two tables order them differently.
    const QString list = copied.join(QStringLiteral(", "));
    c.execute(QStringLiteral("INSERT INTO ") + temporary + " (" + list + ") SELECT " + list +
              " FROM " + table.name);
    // The old table is dropped and never renamed, so references in other tables keep its name and
    // fit the new table after the rename. With foreign keys on, the drop would first delete the
    // rows and could cascade.
    c.execute(QStringLiteral("DROP TABLE ") + table.name);
    c.execute(QStringLiteral("ALTER TABLE ") + temporary + " RENAME TO " + table.name);
    for (const QString &sql : kept)
        c.execute(sql);
}

} // namespace

const std::vector<SchemaEntity> &journalSchemaEntities() {
    using K = SchemaEntity::Kind;
    // Built once, on first use; later calls return the same vector. Tables come first because an
    // index can be created only on an existing table.
    static const std::vector<SchemaEntity> entities = [] {
        std::vector<SchemaEntity> e;
        for (const TableDef *t :
             {&entryModelTable(), &photoModelTable(), &tagModelTable(), &entryTagModelTable(),
              &promptModelTable(), &syncTombstoneModelTable()})
            e.push_back({K::table, t->name, t->createStatement()});
        const std::pair<const char *, const char *> indexes[] = {
            {"entry_model_day_key", "CREATE INDEX entry_model_day_key ON entry_model (day_key)"},
            {"entry_model_entry_at_id",
             "CREATE INDEX entry_model_entry_at_id ON entry_model (entry_at, id)"},
            {"entry_model_mood", "CREATE INDEX entry_model_mood ON entry_model (mood)"},
            {"photo_model_entry_position",
             "CREATE INDEX photo_model_entry_position ON photo_model (entry_id, position)"},
            {"photo_model_entry_uid",
             "CREATE INDEX photo_model_entry_uid ON photo_model (entry_uid)"},
            {"tag_model_normalized_name",
             "CREATE INDEX tag_model_normalized_name ON tag_model (normalized_name)"},
            {"entry_tag_model_tag", "CREATE INDEX entry_tag_model_tag ON entry_tag_model (tag_id)"},
            {"prompt_model_normalized_text",
             "CREATE INDEX prompt_model_normalized_text ON prompt_model (normalized_text)"},
        };
        for (const auto &[n, sql] : indexes)
            e.push_back({K::index, QString::fromLatin1(n), QString::fromLatin1(sql)});
        return e;
    }();
    return entities;
}

int readUserVersion(db::Connection &c) {
    const auto row = c.queryOne(QStringLiteral("PRAGMA user_version;"));
    // A new SQLite file reports 0, which migrateJournal takes as a file without a schema.
    return row ? static_cast<int>(std::get<std::int64_t>(row->at(0))) : 0;
}

void createJournalSchema(db::Connection &c, const MigrationProbe &probe) {
    for (const SchemaEntity &e : journalSchemaEntities()) {
        probeStep(probe, c, e.name.toStdString());
        c.execute(e.statement);
    }
}

// A table that does not exist yields no rows and so gives false. Names are compared with exact
// case.
bool hasColumnNamed(db::Connection &c, const QString &table, const QString &column) {
    // table_info cannot take a bound table name; the names here are our own constants.
    for (const db::Row &r : c.query(QStringLiteral("PRAGMA table_info('") + table + "')"))
        if (r.text(QStringLiteral("name")) == column)
            return true;
    return false;
}

void addColumnIfMissing(db::Connection &c, const TableDef &table, const QString &column) {
    if (hasColumnNamed(c, table.name, column))
        return;
    // SQLite accepts a NOT NULL column here only with a non-null default, so the column's
    // definition must supply one.
    c.execute(QStringLiteral("ALTER TABLE ") + table.name + " ADD COLUMN " +
              table.columnDefinition(column) + ";");
}

// The order matters: columns come before the indexes and updates that use them. tag_model and
// prompt_model get hlc through their rebuild, not through addColumnIfMissing.
void upgradeSchema(db::Connection &c, const MigrationProbe &probe) {
    probeStep(probe, c, "entry_model.hlc");
    addColumnIfMissing(c, entryModelTable(), QStringLiteral("hlc"));
    for (const char *column : {"entry_uid", "blob_id", "sha256", "hlc"}) {
        probeStep(probe, c, std::string("photo_model.") + column);
        addColumnIfMissing(c, photoModelTable(), QString::fromLatin1(column));
    }
    probeStep(probe, c, "rebuild tag_model");
    rebuildTable(c, tagModelTable());
    probeStep(probe, c, "rebuild prompt_model");
    rebuildTable(c, promptModelTable());
    probeStep(probe, c, "indexes");
    // There is no IF NOT EXISTS, so this fails if the index is already there, including one that
    // rebuildTable has just restored.
    c.execute(
        QStringLiteral("CREATE INDEX tag_model_normalized_name ON tag_model (normalized_name)"));
    c.execute(QStringLiteral(
        "CREATE INDEX prompt_model_normalized_text ON prompt_model (normalized_text)"));
    c.execute(QStringLiteral("CREATE INDEX photo_model_entry_uid ON photo_model (entry_uid)"));
    probeStep(probe, c, "sync_tombstone_model");
    c.execute(syncTombstoneModelTable().createStatement());
    probeStep(probe, c, "backfill");
    const std::pair<const char *, const char *> stamped[] = {{"entry_model", "updated_at"},
                                                             {"photo_model", "created_at"},
                                                             {"tag_model", "created_at"},
                                                             {"prompt_model", "updated_at"}};
    // A time of 1700000000 becomes 1700000000000 plus the suffix; a time of 5 becomes
    // 0000000005000. The padding to thirteen digits makes text order agree with time order.
    for (const auto &[table, time] : stamped)
        c.execute(QStringLiteral("UPDATE ") + QLatin1String(table) +
                  QStringLiteral(" SET hlc = printf('%013d', ") + QLatin1String(time) +
                  QStringLiteral(" * 1000) || ") + QLatin1String(kZeroNodeSuffix) +
                  QStringLiteral(" WHERE hlc = ''"));
    probeStep(probe, c, "photo entry uids");
    // The subquery gives NULL for a photo whose entry is gone; COALESCE keeps that NULL out of the
    // column.
    c.execute(QStringLiteral(
        "UPDATE photo_model SET entry_uid = COALESCE((SELECT uid FROM entry_model WHERE "
        "entry_model.id = photo_model.entry_id), '') WHERE entry_uid = ''"));
}

void migrateJournal(db::Connection &c, const MigrationProbe &probe) {
    const int stored = readUserVersion(c);
    if (stored == kJournalSchemaVersion)
        return;
    if (stored > kJournalSchemaVersion)
        throw DatabaseTooNewError(
            QStringLiteral("the journal file has schema version %1; this build knows up to %2")
                .arg(stored)
                .arg(kJournalSchemaVersion)
                .toStdString());

    // PRAGMA foreign_keys is a no-op inside a transaction, so it is switched around it.
    const auto fk = c.queryOne(QStringLiteral("PRAGMA foreign_keys"));
    // Remembered so that a connection that had enforcement off is left that way.
    const bool foreignKeys = fk && std::get<std::int64_t>(fk->at(0)) != 0;
    if (foreignKeys)
        c.execute(QStringLiteral("PRAGMA foreign_keys = OFF;"));
    try {
        // Lives inside the try block, so it is destroyed before the handler or the code after it
        // switches foreign keys back on.
        db::Transaction tx(c);
        if (stored == 0)
            createJournalSchema(c, probe);
        else
            upgradeSchema(c, probe);
        probeStep(probe, c, "user_version");
        c.execute(QStringLiteral("PRAGMA user_version = %1;").arg(kJournalSchemaVersion));
        tx.commit();
    } catch (...) {
        if (foreignKeys)
            c.execute(QStringLiteral("PRAGMA foreign_keys = ON;"));
        // Schema work is not a change of journal data; nobody needs to re-read for it.
        c.takePendingChanges();
        throw;
    }
    if (foreignKeys)
        c.execute(QStringLiteral("PRAGMA foreign_keys = ON;"));
    c.takePendingChanges();
}

void compactDatabase(db::Connection &c) {
    try {
        // SQLite refuses VACUUM inside a transaction, so call this with none open.
        c.execute(QStringLiteral("VACUUM"));
    } catch (const std::exception &e) {
        logError("dados: não deu para compactar o banco: ", e);
    }
}

} // namespace qn
