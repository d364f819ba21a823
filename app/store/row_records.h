#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/store/local_date_time.h"
#include "app/store/sqlite_connection.h"

namespace qn {

QN_ERROR_TYPE(InvalidDataError, Error);

// A companion field: absent (the column is not touched) or present with a value.
template <class T> using Field = std::optional<T>;
// A present value for a nullable column may itself be null.
template <class T> using NullableField = std::optional<std::optional<T>>;

// Column values to bind, in column order.
using ColumnValues = std::vector<std::pair<QString, db::SqlValue>>;

struct ColumnDef {
    QString name;
    QString sqlType; // INTEGER or TEXT
    bool nullable = false;
    bool emptyDefault = false; // DEFAULT ''
    enum class Key { none, autoincrement, unique } key = Key::none;
    bool required = true;
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    QStringList compositeKey;

    const ColumnDef *column(const QString &name) const;
    QString createStatement() const; // CREATE TABLE IF NOT EXISTS …;
    QString columnDefinition(const QString &column) const;
};

const TableDef &entryModelTable();
const TableDef &photoModelTable();
const TableDef &tagModelTable();
const TableDef &entryTagModelTable();
const TableDef &promptModelTable();
const TableDef &syncTombstoneModelTable();

// Offending columns of a partial row: a null in a NOT NULL column, or, when inserting, a
// required column that is absent. entry_at is left to SQLite's own constraint.
QStringList validateRowIntegrity(const TableDef &table, const ColumnValues &values, bool inserting);
// Throws InvalidDataError naming the offending columns.
void checkRowIntegrity(const TableDef &table, const ColumnValues &values, bool inserting);
QStringList tablePrimaryKey(const TableDef &table);

struct EntryModelData {
    std::int64_t id = 0;
    QString uid;
    LocalDateTime entryAt;
    QString dayKey;
    QString title;
    QString content;
    std::optional<QString> promptText;
    std::optional<std::int64_t> mood;
    QString searchText;
    QDateTime createdAt;
    QDateTime updatedAt;
    QString hlc;
    friend bool operator==(const EntryModelData &, const EntryModelData &) = default;
    QString toString() const;
    QVariantMap toMap() const;
};

struct PhotoModelData {
    std::int64_t id = 0;
    QString uid;
    std::int64_t entryId = 0;
    QString fileName;
    std::int64_t position = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    QDateTime createdAt;
    QString entryUid;
    std::optional<QString> blobId;
    std::optional<QString> sha256;
    QString hlc;
    friend bool operator==(const PhotoModelData &, const PhotoModelData &) = default;
    QString toString() const;
    QVariantMap toMap() const;
};

struct TagModelData {
    std::int64_t id = 0;
    QString uid;
    QString name;
    QString normalizedName;
    QDateTime createdAt;
    QString hlc;
    friend bool operator==(const TagModelData &, const TagModelData &) = default;
    QString toString() const;
    QVariantMap toMap() const;
};

struct EntryTagModelData {
    std::int64_t entryId = 0;
    std::int64_t tagId = 0;
    friend bool operator==(const EntryTagModelData &, const EntryTagModelData &) = default;
    QString toString() const;
    QVariantMap toMap() const;
};

struct PromptModelData {
    std::int64_t id = 0;
    QString uid;
    QString promptText;
    QString normalizedText;
    std::int64_t position = 0;
    QDateTime createdAt;
    QDateTime updatedAt;
    QString hlc;
    friend bool operator==(const PromptModelData &, const PromptModelData &) = default;
    QString toString() const;
    QVariantMap toMap() const;
};

struct SyncTombstoneModelData {
    QString entity;
    QString uid;
    QString hlc;
    std::int64_t deletedAt = 0;
    friend bool operator==(const SyncTombstoneModelData &,
                           const SyncTombstoneModelData &) = default;
    QString toString() const;
    QVariantMap toMap() const;
};

template <class T>
size_t qHash(const T &record, size_t seed = 0)
    requires requires { record.toString(); }
{
    return ::qHash(record.toString(), seed);
}

// Rows read by column name, or by prefix + "." + name in joined results. A NOT NULL
// column read as NULL fails the read.
EntryModelData readEntryRow(const db::Row &row, const QString &prefix = {});
PhotoModelData readPhotoRow(const db::Row &row, const QString &prefix = {});
TagModelData readTagRow(const db::Row &row, const QString &prefix = {});
EntryTagModelData readEntryTagRow(const db::Row &row, const QString &prefix = {});
PromptModelData readPromptRow(const db::Row &row, const QString &prefix = {});
SyncTombstoneModelData readTombstoneRow(const db::Row &row, const QString &prefix = {});

struct EntryModelCompanion {
    Field<std::int64_t> id;
    Field<QString> uid;
    Field<LocalDateTime> entryAt;
    Field<QString> dayKey;
    Field<QString> title;
    Field<QString> content;
    NullableField<QString> promptText;
    NullableField<std::int64_t> mood;
    Field<QString> searchText;
    Field<QDateTime> createdAt;
    Field<QDateTime> updatedAt;
    Field<QString> hlc;

    EntryModelCompanion copyWith(std::optional<QString> newUid,
                                 std::optional<QString> newHlc) const;
};

struct PhotoModelCompanion {
    Field<std::int64_t> id;
    Field<QString> uid;
    Field<std::int64_t> entryId;
    Field<QString> fileName;
    Field<std::int64_t> position;
    Field<std::int64_t> width;
    Field<std::int64_t> height;
    Field<QDateTime> createdAt;
    Field<QString> entryUid;
    NullableField<QString> blobId;
    NullableField<QString> sha256;
    Field<QString> hlc;

    PhotoModelCompanion copyWith(std::optional<QString> newUid, std::optional<QString> newEntryUid,
                                 std::optional<QString> newHlc) const;
};

struct TagModelCompanion {
    Field<std::int64_t> id;
    Field<QString> uid;
    Field<QString> name;
    Field<QString> normalizedName;
    Field<QDateTime> createdAt;
    Field<QString> hlc;

    TagModelCompanion copyWith(std::optional<QString> newUid, std::optional<QString> newHlc) const;
};

struct EntryTagModelCompanion {
    Field<std::int64_t> entryId;
    Field<std::int64_t> tagId;
    Field<std::int64_t> rowid; // never set by the store
};

struct PromptModelCompanion {
    Field<std::int64_t> id;
    Field<QString> uid;
    Field<QString> promptText;
    Field<QString> normalizedText;
    Field<std::int64_t> position;
    Field<QDateTime> createdAt;
    Field<QDateTime> updatedAt;
    Field<QString> hlc;

    PromptModelCompanion copyWith(std::optional<QString> newUid,
                                  std::optional<QString> newHlc) const;
};

struct SyncTombstoneModelCompanion {
    Field<QString> entity;
    Field<QString> uid;
    Field<QString> hlc;
    Field<std::int64_t> deletedAt;
    Field<std::int64_t> rowid; // never set by the store
};

// The present fields as bound values, in column order (entry_at by entryAtToSql,
// date-times as whole seconds).
ColumnValues companionColumns(const EntryModelCompanion &c);
ColumnValues companionColumns(const PhotoModelCompanion &c);
ColumnValues companionColumns(const TagModelCompanion &c);
ColumnValues companionColumns(const EntryTagModelCompanion &c);
ColumnValues companionColumns(const PromptModelCompanion &c);
ColumnValues companionColumns(const SyncTombstoneModelCompanion &c);

// Plain statements over column values; integrity is checked before SQLite sees them.
std::int64_t insertRow(db::Connection &c, const TableDef &table, const ColumnValues &values);
// What a statement of several rows does when one breaks a constraint: abort undoes the
// statement's rows, for which SQLite keeps a statement journal of every page it changes;
// fail stops there and keeps the rows before, so with no trigger on the table no journal
// is kept. fail is for a caller whose whole transaction fails with the statement.
enum class OnConflict { abort, fail };
// Rows in their order, several to a statement where their columns agree: a table with
// triggers keeps a statement journal for each statement, so a restore's thousands of rows
// pay for it a few times instead of once a row. Returns the rowid of each row; they are
// consecutive within a statement, as SQLite gives new rowids one after the other.
std::vector<std::int64_t> insertRows(db::Connection &c, const TableDef &table,
                                     const std::vector<ColumnValues> &rows,
                                     OnConflict onConflict = OnConflict::abort);
// UPDATE table SET the present columns WHERE where; returns the number of changed rows.
int updateRows(db::Connection &c, const TableDef &table, const ColumnValues &values,
               const QString &where, const db::Params &whereParams);

} // namespace qn
