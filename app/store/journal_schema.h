#pragma once

#include <QString>
#include <functional>
#include <string_view>
#include <vector>

#include "app/store/row_records.h"
#include "app/store/sqlite_connection.h"

namespace qn {

constexpr int kJournalSchemaVersion = 2;

// A journal file written by a newer build: it is neither opened nor relabelled.
QN_ERROR_TYPE(DatabaseTooNewError, Error);

struct SchemaEntity {
    enum class Kind { table, index } kind;
    QString name;
    QString statement;
};

// The six tables in schema order, then the eight indexes.
const std::vector<SchemaEntity> &journalSchemaEntities();

// Called before each step of creation and upgrade with the step's name, on the worker,
// inside the open's transaction. Tests use it to make a step fail.
using MigrationProbe = std::function<void(db::Connection &, std::string_view step)>;

int readUserVersion(db::Connection &c);
// Brings the file to the current schema: creates it, upgrades a version-1 file in one
// transaction, leaves a current one alone and refuses a newer one untouched.
void migrateJournal(db::Connection &c, const MigrationProbe &probe = {});

void createJournalSchema(db::Connection &c, const MigrationProbe &probe = {});
void upgradeSchema(db::Connection &c, const MigrationProbe &probe = {});
bool hasColumnNamed(db::Connection &c, const QString &table, const QString &column);
void addColumnIfMissing(db::Connection &c, const TableDef &table, const QString &column);

// VACUUM; a failure is logged and swallowed.
void compactDatabase(db::Connection &c);

} // namespace qn
