#include "app/store/journal_schema.h"

#include "core/log.h"

namespace qn {
namespace {

const char *const kZeroNodeSuffix = "'-0000-00000000000000000000000000000000'";

void probeStep(const MigrationProbe &probe, db::Connection &c, std::string_view step) {
    if (probe)
        probe(c, step);
}

// SQLite's documented way to change a table's definition: build the new table, copy
// the rows by column name, swap it in and restore the indexes and triggers.
void rebuildTable(db::Connection &c, const TableDef &table) {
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
    const QString list = copied.join(QStringLiteral(", "));
    c.execute(QStringLiteral("INSERT INTO ") + temporary + " (" + list + ") SELECT " + list +
              " FROM " + table.name);
    c.execute(QStringLiteral("DROP TABLE ") + table.name);
    c.execute(QStringLiteral("ALTER TABLE ") + temporary + " RENAME TO " + table.name);
    for (const QString &sql : kept)
        c.execute(sql);
}

// The mood index carries the day and the link index its entry, so that the day index of a
// mood or a tag is read from the index alone.
const char *const kEntryMoodIndex = "CREATE INDEX entry_model_mood ON entry_model (mood, day_key)";
const char *const kEntryTagIndex =
    "CREATE INDEX entry_tag_model_tag ON entry_tag_model (tag_id, entry_id)";

const char *const kEntryDayTable =
    "CREATE TABLE IF NOT EXISTS entry_day_model (day_key TEXT NOT NULL PRIMARY KEY, entries "
    "INTEGER NOT NULL) WITHOUT ROWID";

// Each entry row counts once on its day in entry_day_model, whatever statement or program
// writes it; a day without entries has no row.
const char *const kEntryDayJoin =
    "INSERT INTO entry_day_model (day_key, entries) VALUES (NEW.day_key, 1) ON CONFLICT "
    "(day_key) DO UPDATE SET entries = entries + 1;";
const char *const kEntryDayLeave =
    "UPDATE entry_day_model SET entries = entries - 1 WHERE day_key = OLD.day_key; DELETE "
    "FROM entry_day_model WHERE day_key = OLD.day_key AND entries <= 0;";

QString entryDayTrigger(const char *head, const char *body, const char *body2 = "") {
    return QLatin1String(head) + QStringLiteral(" BEGIN ") + QLatin1String(body) +
           QLatin1Char(' ') + QLatin1String(body2) + QStringLiteral(" END");
}

const std::vector<SchemaEntity> &entryDayTriggers() {
    using K = SchemaEntity::Kind;
    static const std::vector<SchemaEntity> triggers = {
        {K::trigger, QStringLiteral("entry_day_model_insert"),
         entryDayTrigger("CREATE TRIGGER entry_day_model_insert AFTER INSERT ON entry_model",
                         kEntryDayJoin)},
        {K::trigger, QStringLiteral("entry_day_model_delete"),
         entryDayTrigger("CREATE TRIGGER entry_day_model_delete AFTER DELETE ON entry_model",
                         kEntryDayLeave)},
        {K::trigger, QStringLiteral("entry_day_model_move"),
         entryDayTrigger("CREATE TRIGGER entry_day_model_move AFTER UPDATE OF day_key ON "
                         "entry_model WHEN OLD.day_key IS NOT NEW.day_key",
                         kEntryDayLeave, kEntryDayJoin)},
    };
    return triggers;
}

} // namespace

const std::vector<SchemaEntity> &journalSchemaEntities() {
    using K = SchemaEntity::Kind;
    static const std::vector<SchemaEntity> entities = [] {
        std::vector<SchemaEntity> e;
        for (const TableDef *t :
             {&entryModelTable(), &photoModelTable(), &tagModelTable(), &entryTagModelTable(),
              &promptModelTable(), &syncTombstoneModelTable()})
            e.push_back({K::table, t->name, t->createStatement()});
        e.push_back({K::table, QStringLiteral("entry_day_model"), QLatin1String(kEntryDayTable)});
        const std::pair<const char *, const char *> indexes[] = {
            {"entry_model_day_key", "CREATE INDEX entry_model_day_key ON entry_model (day_key)"},
            {"entry_model_entry_at_id",
             "CREATE INDEX entry_model_entry_at_id ON entry_model (entry_at, id)"},
            {"entry_model_mood", kEntryMoodIndex},
            {"photo_model_entry_position",
             "CREATE INDEX photo_model_entry_position ON photo_model (entry_id, position)"},
            {"photo_model_entry_uid",
             "CREATE INDEX photo_model_entry_uid ON photo_model (entry_uid)"},
            {"tag_model_normalized_name",
             "CREATE INDEX tag_model_normalized_name ON tag_model (normalized_name)"},
            {"entry_tag_model_tag", kEntryTagIndex},
            {"prompt_model_normalized_text",
             "CREATE INDEX prompt_model_normalized_text ON prompt_model (normalized_text)"},
        };
        for (const auto &[n, sql] : indexes)
            e.push_back({K::index, QString::fromLatin1(n), QString::fromLatin1(sql)});
        for (const SchemaEntity &t : entryDayTriggers())
            e.push_back(t);
        return e;
    }();
    return entities;
}

int readUserVersion(db::Connection &c) {
    const auto row = c.queryOne(QStringLiteral("PRAGMA user_version;"));
    return row ? static_cast<int>(std::get<std::int64_t>(row->at(0))) : 0;
}

void createJournalSchema(db::Connection &c, const MigrationProbe &probe) {
    for (const SchemaEntity &e : journalSchemaEntities()) {
        probeStep(probe, c, e.name.toStdString());
        c.execute(e.statement);
    }
}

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
    c.execute(QStringLiteral("ALTER TABLE ") + table.name + " ADD COLUMN " +
              table.columnDefinition(column) + ";");
}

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
    for (const auto &[table, time] : stamped)
        c.execute(QStringLiteral("UPDATE ") + QLatin1String(table) +
                  QStringLiteral(" SET hlc = printf('%013d', ") + QLatin1String(time) +
                  QStringLiteral(" * 1000) || ") + QLatin1String(kZeroNodeSuffix) +
                  QStringLiteral(" WHERE hlc = ''"));
    probeStep(probe, c, "photo entry uids");
    c.execute(QStringLiteral(
        "UPDATE photo_model SET entry_uid = COALESCE((SELECT uid FROM entry_model WHERE "
        "entry_model.id = photo_model.entry_id), '') WHERE entry_uid = ''"));
}

void upgradeToDaySummary(db::Connection &c, const MigrationProbe &probe) {
    probeStep(probe, c, "entry_day_model");
    c.execute(QLatin1String(kEntryDayTable));
    // Day keys of two storage classes may land on one text: counted together.
    c.execute(QStringLiteral("INSERT INTO entry_day_model (day_key, entries) SELECT day_key, "
                             "COUNT(*) FROM entry_model WHERE 1 GROUP BY day_key ON CONFLICT "
                             "(day_key) DO UPDATE SET entries = entries + excluded.entries"));
    probeStep(probe, c, "entry_day_model triggers");
    for (const SchemaEntity &t : entryDayTriggers())
        c.execute(t.statement);
    probeStep(probe, c, "covering indexes");
    c.execute(QStringLiteral("DROP INDEX IF EXISTS entry_model_mood"));
    c.execute(QLatin1String(kEntryMoodIndex));
    c.execute(QStringLiteral("DROP INDEX IF EXISTS entry_tag_model_tag"));
    c.execute(QLatin1String(kEntryTagIndex));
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
    const bool foreignKeys = fk && std::get<std::int64_t>(fk->at(0)) != 0;
    if (foreignKeys)
        c.execute(QStringLiteral("PRAGMA foreign_keys = OFF;"));
    try {
        db::Transaction tx(c);
        if (stored == 0) {
            createJournalSchema(c, probe);
        } else {
            if (stored < 2)
                upgradeSchema(c, probe);
            upgradeToDaySummary(c, probe);
        }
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
        c.execute(QStringLiteral("VACUUM"));
    } catch (const std::exception &e) {
        logError("dados: não deu para compactar o banco: ", e);
    }
}

} // namespace qn
