/*
 * Maps six tables between SQL rows, record structs and companions, all from one column list per
 * table. Those lists drive the table definitions, the row readers, the maps and texts and the
 * values taken from a companion, with Codec converting each member type. A write starts as a
 * companion, becomes a list of named values in column order and passes checkRowIntegrity before
 * insertRow, insertRows or updateRows runs its statement.
 */
#include "app/store/row_records.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "app/store/day_keys.h"

namespace qn {
namespace {

using Key = ColumnDef::Key;

// A prefix keeps columns of the same name apart when one row holds several tables: e and uid give
// e.uid.
QString name(const QString &prefix, const QString &column) {
    return prefix.isEmpty() ? column : prefix + QLatin1Char('.') + column;
}

// Qt::ISODate stops at whole seconds, so these texts show no fraction.
QString dt(const QDateTime &t) {
    return t.toString(Qt::ISODate);
}

// How a member's type is stored, read, shown and put in a map.
template <class T> struct Codec;
// The general template is only declared, so a member type without a specialisation fails to
// compile instead of being stored in some default way.
template <> struct Codec<std::int64_t> {
    static constexpr const char *sqlType = "INTEGER";
    static std::int64_t read(const db::Row &r, const QString &n) { return r.integer(n); }
    static db::SqlValue sql(std::int64_t v) { return db::sqlInt(v); }
    static QVariant variant(std::int64_t v) { return qlonglong(v); }
    static QString text(std::int64_t v) { return QString::number(v); }
};
template <> struct Codec<QString> {
    static constexpr const char *sqlType = "TEXT";
    static QString read(const db::Row &r, const QString &n) { return r.text(n); }
    static db::SqlValue sql(const QString &v) { return db::sqlText(v); }
    static QVariant variant(const QString &v) { return v; }
    static QString text(const QString &v) { return v; }
};
// Instants are whole seconds since the epoch.
template <> struct Codec<QDateTime> {
    static constexpr const char *sqlType = "INTEGER";
    static QDateTime read(const db::Row &r, const QString &n) {
        return instantFromSql(r.integer(n));
    }
    static db::SqlValue sql(const QDateTime &v) { return db::sqlInt(instantToSql(v)); }
    static QVariant variant(const QDateTime &v) { return v; }
    static QString text(const QDateTime &v) { return dt(v); }
};
// The entry's wall-clock time, by entryAtToSql; maps carry it in milliseconds.
template <> struct Codec<LocalDateTime> {
    static constexpr const char *sqlType = "INTEGER";
    static LocalDateTime read(const db::Row &r, const QString &n) {
        return entryAtFromSql(r.integer(n));
    }
    static db::SqlValue sql(const LocalDateTime &v) { return db::sqlInt(entryAtToSql(v)); }
    // Only the map value is scaled by 1000; read and sql use the plain number, so a value taken
    // from a map cannot go back into the column unchanged.
    static QVariant variant(const LocalDateTime &v) { return qlonglong(entryAtToSql(v) * 1000); }
    static QString text(const LocalDateTime &v) {
        // Date and time are formatted apart and joined, which gives 2025-01-31T21:05:00.000 and no
        // zone suffix.
        return v.date.toString(Qt::ISODate) + QLatin1Char('T') + v.time.toString(Qt::ISODateWithMs);
    }
};
// A nullable column: its member is optional, NULL reads as none.
template <class T> struct Codec<std::optional<T>> {
    // The SQL type is that of the inner type; this specialisation adds only the handling of NULL,
    // so the inner codec is never handed one.
    static constexpr const char *sqlType = Codec<T>::sqlType;
    static std::optional<T> read(const db::Row &r, const QString &n) {
        if (r.isNull(n))
            return std::nullopt;
        return Codec<T>::read(r, n);
    }
    static db::SqlValue sql(const std::optional<T> &v) {
        return v ? Codec<T>::sql(*v) : db::sqlNull();
    }
    static QVariant variant(const std::optional<T> &v) {
        // None becomes an invalid QVariant, but mapOf still inserts its key, so a map has the same
        // keys for every row of a table.
        return v ? Codec<T>::variant(*v) : QVariant();
    }
    static QString text(const std::optional<T> &v) {
        return v ? Codec<T>::text(*v) : QStringLiteral("null");
    }
};
template <class T> constexpr bool isNullable = false;
template <class T> constexpr bool isNullable<std::optional<T>> = true;

// What a column's type does not say.
struct ColumnTraits {
    Key key = Key::none;
    bool emptyDefault = false; // DEFAULT ''
};

// One column: its SQL name, its member's name in maps and texts, the record's member
// and the companion's. Everything about a table is derived from a list of these.
template <class Data, class Companion, class T> struct Column {
    const char *sqlName;
    const char *field;
    T Data::*data;
    // The companion's field says whether the column is written at all. With a nullable T that
    // makes three states: left out, written as NULL, or written with a value.
    Field<T> Companion::*companion;
    ColumnTraits traits;

    ColumnDef def() const {
        // Nullability follows from the member's type, so making a member std::optional changes the
        // table definition and the integrity check together.
        const bool nullable = isNullable<T>;
        // The last value marks a column that an insert must supply: not nullable, without a
        // default and not numbered by SQLite. A non-null uid is required, while the autoincrement
        // id and an hlc with an empty default may be left out.
        return {QString::fromLatin1(sqlName),
                QString::fromLatin1(Codec<T>::sqlType),
                nullable,
                traits.emptyDefault,
                traits.key,
                !nullable && !traits.emptyDefault && traits.key != Key::autoincrement};
    }
};
// T is deduced from both member pointers, so a record member and a companion field of different
// types do not compile.
template <class Data, class Companion, class T>
constexpr Column<Data, Companion, T> column(const char *sqlName, const char *field, T Data::*data,
                                            Field<T> Companion::*companion,
                                            ColumnTraits traits = {}) {
    return {sqlName, field, data, companion, traits};
}

template <class Data> struct Table;

// The order of the list matters: it is the column order of CREATE TABLE, of companionColumns and
// of the walk in validateRowIntegrity. The first text of a column is its SQL name, the second its
// key in maps and texts.
template <> struct Table<EntryModelData> {
    using D = EntryModelData;
    using C = EntryModelCompanion;
    static constexpr const char *sqlName = "entry_model";
    static constexpr const char *typeName = "EntryModelData";
    // Empty because id alone is the key; tablePrimaryKey then answers id.
    static QStringList compositeKey() { return {}; }
    static constexpr auto columns = std::tuple{
        column("id", "id", &D::id, &C::id, {.key = Key::autoincrement}),
        column("uid", "uid", &D::uid, &C::uid, {.key = Key::unique}),
        column("entry_at", "entryAt", &D::entryAt, &C::entryAt),
        column("day_key", "dayKey", &D::dayKey, &C::dayKey),
        column("title", "title", &D::title, &C::title),
        column("content", "content", &D::content, &C::content),
        column("prompt_text", "promptText", &D::promptText, &C::promptText),
        column("mood", "mood", &D::mood, &C::mood),
        column("search_text", "searchText", &D::searchText, &C::searchText),
        column("created_at", "createdAt", &D::createdAt, &C::createdAt),
        column("updated_at", "updatedAt", &D::updatedAt, &C::updatedAt),
        column("hlc", "hlc", &D::hlc, &C::hlc, {.emptyDefault = true}),
    };
};

// entry_uid and hlc have an empty default, so an insert may leave them out and the row then holds
// an empty text.
template <> struct Table<PhotoModelData> {
    using D = PhotoModelData;
    using C = PhotoModelCompanion;
    static constexpr const char *sqlName = "photo_model";
    static constexpr const char *typeName = "PhotoModelData";
    static QStringList compositeKey() { return {}; }
    static constexpr auto columns = std::tuple{
        column("id", "id", &D::id, &C::id, {.key = Key::autoincrement}),
        column("uid", "uid", &D::uid, &C::uid, {.key = Key::unique}),
        column("entry_id", "entryId", &D::entryId, &C::entryId),
        column("file_name", "fileName", &D::fileName, &C::fileName),
        column("position", "position", &D::position, &C::position),
        column("width", "width", &D::width, &C::width),
        column("height", "height", &D::height, &C::height),
        column("created_at", "createdAt", &D::createdAt, &C::createdAt),
        column("entry_uid", "entryUid", &D::entryUid, &C::entryUid, {.emptyDefault = true}),
        column("blob_id", "blobId", &D::blobId, &C::blobId),
        column("sha256", "sha256", &D::sha256, &C::sha256),
        column("hlc", "hlc", &D::hlc, &C::hlc, {.emptyDefault = true}),
    };
};

// Only uid has a unique key besides id. The table itself accepts two rows with the same
// normalized_name.
template <> struct Table<TagModelData> {
    using D = TagModelData;
    using C = TagModelCompanion;
    static constexpr const char *sqlName = "tag_model";
    static constexpr const char *typeName = "TagModelData";
    static QStringList compositeKey() { return {}; }
    static constexpr auto columns = std::tuple{
        column("id", "id", &D::id, &C::id, {.key = Key::autoincrement}),
        column("uid", "uid", &D::uid, &C::uid, {.key = Key::unique}),
        column("name", "name", &D::name, &C::name),
        column("normalized_name", "normalizedName", &D::normalizedName, &C::normalizedName),
        column("created_at", "createdAt", &D::createdAt, &C::createdAt),
        column("hlc", "hlc", &D::hlc, &C::hlc, {.emptyDefault = true}),
    };
};

// A link row has no id of its own. The pair of ids is the key, so a tag can be linked to an entry
// once and a second equal pair breaks the key.
template <> struct Table<EntryTagModelData> {
    using D = EntryTagModelData;
    using C = EntryTagModelCompanion;
    static constexpr const char *sqlName = "entry_tag_model";
    static constexpr const char *typeName = "EntryTagModelData";
    static QStringList compositeKey() {
        return {QStringLiteral("entry_id"), QStringLiteral("tag_id")};
    }
    static constexpr auto columns = std::tuple{
        column("entry_id", "entryId", &D::entryId, &C::entryId),
        column("tag_id", "tagId", &D::tagId, &C::tagId),
    };
};

// position has no unique key, so positions may coincide while prompts are being reordered row by
// row.
template <> struct Table<PromptModelData> {
    using D = PromptModelData;
    using C = PromptModelCompanion;
    static constexpr const char *sqlName = "prompt_model";
    static constexpr const char *typeName = "PromptModelData";
    static QStringList compositeKey() { return {}; }
    static constexpr auto columns = std::tuple{
        column("id", "id", &D::id, &C::id, {.key = Key::autoincrement}),
        column("uid", "uid", &D::uid, &C::uid, {.key = Key::unique}),
        column("prompt_text", "promptText", &D::promptText, &C::promptText),
        column("normalized_text", "normalizedText", &D::normalizedText, &C::normalizedText),
        column("position", "position", &D::position, &C::position),
        column("created_at", "createdAt", &D::createdAt, &C::createdAt),
        column("updated_at", "updatedAt", &D::updatedAt, &C::updatedAt),
        column("hlc", "hlc", &D::hlc, &C::hlc, {.emptyDefault = true}),
    };
};

// One row for each pair of entity and uid. Unlike in the entry, photo, tag and prompt tables, hlc
// has no empty default here, so leaving it out does not quietly store an empty text.
template <> struct Table<SyncTombstoneModelData> {
    using D = SyncTombstoneModelData;
    using C = SyncTombstoneModelCompanion;
    static constexpr const char *sqlName = "sync_tombstone_model";
    static constexpr const char *typeName = "SyncTombstoneModelData";
    static QStringList compositeKey() { return {QStringLiteral("entity"), QStringLiteral("uid")}; }
    static constexpr auto columns = std::tuple{
        column("entity", "entity", &D::entity, &C::entity),
        column("uid", "uid", &D::uid, &C::uid),
        column("hlc", "hlc", &D::hlc, &C::hlc),
        column("deleted_at", "deletedAt", &D::deletedAt, &C::deletedAt),
    };
};

// Calls f(column, index) for each column of the table, in column order.
template <class Data, class F> void forEachColumn(F &&f) {
    std::apply(
        [&](const auto &...c) {
            // The comma fold below runs left to right, so i keeps step with the tuple and equals
            // the column's index in TableDef::columns.
            size_t i = 0;
            (f(c, i++), ...);
        },
        Table<Data>::columns);
}

template <class Data> const TableDef &tableOf() {
    // Built on the first call, with an initialisation that C++ makes thread-safe, and kept until
    // the program ends. Its address never changes, which insertStatementFor needs for its key.
    static const TableDef table = [] {
        TableDef t;
        t.name = QString::fromLatin1(Table<Data>::sqlName);
        forEachColumn<Data>([&](const auto &c, size_t) { t.columns.push_back(c.def()); });
        t.compositeKey = Table<Data>::compositeKey();
        return t;
    }();
    return table;
}

// Members are read by column name, so neither the order of a SELECT nor additional columns in the
// row matter.
template <class Data> Data readRowOf(const db::Row &r, const QString &prefix) {
    const TableDef &t = tableOf<Data>();
    Data d;
    forEachColumn<Data>([&](const auto &c, size_t i) {
        using T = std::remove_cvref_t<decltype(d.*(c.data))>;
        d.*(c.data) = Codec<T>::read(r, name(prefix, t.columns[i].name));
    });
    return d;
}

// Only the fields that are present come out, in column order; an empty companion gives an empty
// list. A present field that holds none gives NULL, which is not the same as a column left out.
template <class Data> ColumnValues columnsOf(const typename Table<Data>::C &companion) {
    const TableDef &t = tableOf<Data>();
    ColumnValues out;
    out.reserve(t.columns.size());
    forEachColumn<Data>([&](const auto &c, size_t i) {
        const auto &f = companion.*(c.companion);
        using T = typename std::remove_cvref_t<decltype(f)>::value_type;
        if (f)
            out.emplace_back(t.columns[i].name, Codec<T>::sql(*f));
    });
    // Not a column of the table; the store never sets it.
    if constexpr (requires { companion.rowid; })
        if (companion.rowid)
            out.emplace_back(QStringLiteral("rowid"), db::sqlInt(*companion.rowid));
    return out;
}

// QVariantMap sorts by key, so the column order is lost here, unlike in textOf.
template <class Data> QVariantMap mapOf(const Data &d) {
    QVariantMap m;
    forEachColumn<Data>([&](const auto &c, size_t) {
        using T = std::remove_cvref_t<decltype(d.*(c.data))>;
        m.insert(QString::fromLatin1(c.field), Codec<T>::variant(d.*(c.data)));
    });
    return m;
}

// Gives one line such as TagModelData(id: 7, uid: ..., name: ...), with every column in table
// order and none shown as null.
template <class Data> QString textOf(const Data &d) {
    QStringList fields;
    forEachColumn<Data>([&](const auto &c, size_t) {
        using T = std::remove_cvref_t<decltype(d.*(c.data))>;
        fields << QString::fromLatin1(c.field) + QStringLiteral(": ") + Codec<T>::text(d.*(c.data));
    });
    return QString::fromLatin1(Table<Data>::typeName) + QLatin1Char('(') +
           fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

// The pointer leads into columns, so it lasts only as long as this TableDef and its unchanged
// list. An unknown name gives null.
const ColumnDef *TableDef::column(const QString &n) const {
    for (const ColumnDef &c : columns)
        if (c.name == n)
            return &c;
    return nullptr;
}

// Puts name, type and nullability first, then the default and the key. A non-null text uid gives
// uid TEXT NOT NULL UNIQUE, and a non-null integer id gives id INTEGER NOT NULL PRIMARY KEY
// AUTOINCREMENT. An unknown name gives an empty text.
QString TableDef::columnDefinition(const QString &n) const {
    const ColumnDef *c = column(n);
    if (!c)
        return {};
    QString d = c->name + QLatin1Char(' ') + c->sqlType + (c->nullable ? " NULL" : " NOT NULL");
    if (c->emptyDefault)
        d += QStringLiteral(" DEFAULT ''");
    if (c->key == Key::autoincrement)
        d += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    else if (c->key == Key::unique)
        d += QStringLiteral(" UNIQUE");
    return d;
}

// For entry_tag_model the last part is PRIMARY KEY (entry_id, tag_id). IF NOT EXISTS leaves a
// table that is already there as it is, so a column added to a list above does not reach it
// through this statement.
QString TableDef::createStatement() const {
    QStringList defs;
    for (const ColumnDef &c : columns)
        defs << columnDefinition(c.name);
    if (!compositeKey.isEmpty())
        defs << QStringLiteral("PRIMARY KEY (") + compositeKey.join(QStringLiteral(", ")) + ")";
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + name + " (" +
           defs.join(QStringLiteral(", ")) + ");";
}

// The accessors hand out the one shared definition. Pass it on by reference: a copy has another
// address and so gets its own entries in the statement cache.
const TableDef &entryModelTable() {
    return tableOf<EntryModelData>();
}
const TableDef &photoModelTable() {
    return tableOf<PhotoModelData>();
}
const TableDef &tagModelTable() {
    return tableOf<TagModelData>();
}
const TableDef &entryTagModelTable() {
    return tableOf<EntryTagModelData>();
}
const TableDef &promptModelTable() {
    return tableOf<PromptModelData>();
}
const TableDef &syncTombstoneModelTable() {
    return tableOf<SyncTombstoneModelData>();
}

// Collects every offending name instead of stopping at the first, so one error can list them all.
// An insert also reports required columns that are absent; an update does not, because an absent
// column keeps its stored value.
QStringList validateRowIntegrity(const TableDef &table, const ColumnValues &values,
                                 bool inserting) {
    QStringList offending;
    // Values come in column order, so one walk over both lists finds each column's value.
    size_t v = 0;
    for (const ColumnDef &c : table.columns) {
        const db::SqlValue *given = nullptr;
        // v moves on only on a match. With uid and title given, id is looked up in vain by the
        // full search below, uid then matches at once, and v waits at title until the walk gets
        // there. The full search also finds values that came out of order.
        if (v < values.size() && values[v].first == c.name) {
            given = &values[v].second;
            ++v;
        } else {
            for (const auto &[n, value] : values)
                if (n == c.name)
                    given = &value;
        }
        if (given) {
            if (db::isNull(*given) && !c.nullable && c.name != QLatin1String("entry_at"))
                offending << c.name;
        } else if (inserting && c.required) {
            offending << c.name;
        }
    }
    return offending;
}

// Turns the list into one exception: a tag inserted without uid and name gives invalid data for
// tag_model: uid, name.
void checkRowIntegrity(const TableDef &table, const ColumnValues &values, bool inserting) {
    const QStringList offending = validateRowIntegrity(table, values, inserting);
    if (!offending.isEmpty())
        throw InvalidDataError(QStringLiteral("invalid data for %1: %2")
                                   .arg(table.name, offending.join(QStringLiteral(", ")))
                                   .toStdString());
}

// The fallback holds because the tables here without a composite key all have an id column.
QStringList tablePrimaryKey(const TableDef &table) {
    if (!table.compositeKey.isEmpty())
        return table.compositeKey;
    return {QStringLiteral("id")};
}

// This and the methods below rest on the column lists, so a new column shows up in texts and maps
// without a change here.
QString EntryModelData::toString() const {
    return textOf(*this);
}
QVariantMap EntryModelData::toMap() const {
    return mapOf(*this);
}
QString PhotoModelData::toString() const {
    return textOf(*this);
}
QVariantMap PhotoModelData::toMap() const {
    return mapOf(*this);
}
QString TagModelData::toString() const {
    return textOf(*this);
}
QVariantMap TagModelData::toMap() const {
    return mapOf(*this);
}
QString EntryTagModelData::toString() const {
    return textOf(*this);
}
QVariantMap EntryTagModelData::toMap() const {
    return mapOf(*this);
}
QString PromptModelData::toString() const {
    return textOf(*this);
}
QVariantMap PromptModelData::toMap() const {
    return mapOf(*this);
}
QString SyncTombstoneModelData::toString() const {
    return textOf(*this);
}
QVariantMap SyncTombstoneModelData::toMap() const {
    return mapOf(*this);
}

EntryModelData readEntryRow(const db::Row &r, const QString &p) {
    // Another program may have stored a mood that is no whole number: no mood, as the
    // month's moods read it, rather than an entry that cannot be read at all.
    const QString mood = name(p, "mood");
    // A row selected without its mood column skips the repair and goes straight to the plain
    // reader.
    if (r.has(mood)) {
        const db::SqlValue &m = r.value(mood);
        // NULL and integers pass unchanged, and an integer is not checked against the known moods
        // here. A real such as 3.0 counts as no whole number, since the stored type decides and
        // not the value.
        if (!db::isNull(m) && !std::holds_alternative<std::int64_t>(m)) {
            std::vector<db::SqlValue> values;
            values.reserve(size_t(r.size()));
            // The row is rebuilt with NULL in place of the mood and the other values as they were.
            // Names and values keep the same order, as the new row pairs them by position.
            for (int i = 0; i < r.size(); ++i)
                values.push_back(r.names().at(i) == mood ? db::sqlNull() : r.at(i));
            return readRowOf<EntryModelData>(
                db::Row(std::make_shared<const QStringList>(r.names()), values), p);
        }
    }
    return readRowOf<EntryModelData>(r, p);
}
PhotoModelData readPhotoRow(const db::Row &r, const QString &p) {
    return readRowOf<PhotoModelData>(r, p);
}
TagModelData readTagRow(const db::Row &r, const QString &p) {
    return readRowOf<TagModelData>(r, p);
}
EntryTagModelData readEntryTagRow(const db::Row &r, const QString &p) {
    return readRowOf<EntryTagModelData>(r, p);
}
PromptModelData readPromptRow(const db::Row &r, const QString &p) {
    return readRowOf<PromptModelData>(r, p);
}
SyncTombstoneModelData readTombstoneRow(const db::Row &r, const QString &p) {
    return readRowOf<SyncTombstoneModelData>(r, p);
}

// The id is dropped, so inserting the copy lets SQLite number it instead of clashing with the row
// it came from. uid and hlc are replaced only when given; none keeps the field as it is, present
// or not.
EntryModelCompanion EntryModelCompanion::copyWith(std::optional<QString> u,
                                                  std::optional<QString> h) const {
    EntryModelCompanion c = *this;
    c.id.reset();
    if (u)
        c.uid = *u;
    if (h)
        c.hlc = *h;
    return c;
}

// Like the copy of an entry, with entryUid as a third field to replace. The integer entryId is
// carried over unchanged, so a photo meant for another entry row needs it set by the caller.
PhotoModelCompanion PhotoModelCompanion::copyWith(std::optional<QString> u,
                                                  std::optional<QString> eu,
                                                  std::optional<QString> h) const {
    PhotoModelCompanion c = *this;
    c.id.reset();
    if (u)
        c.uid = *u;
    if (eu)
        c.entryUid = *eu;
    if (h)
        c.hlc = *h;
    return c;
}

// An empty text counts as given and overwrites the field; only none keeps it.
TagModelCompanion TagModelCompanion::copyWith(std::optional<QString> u,
                                              std::optional<QString> h) const {
    TagModelCompanion c = *this;
    c.id.reset();
    if (u)
        c.uid = *u;
    if (h)
        c.hlc = *h;
    return c;
}

// The position goes along unchanged, so the copy claims the place of its source until the caller
// sets another.
PromptModelCompanion PromptModelCompanion::copyWith(std::optional<QString> u,
                                                    std::optional<QString> h) const {
    PromptModelCompanion c = *this;
    c.id.reset();
    if (u)
        c.uid = *u;
    if (h)
        c.hlc = *h;
    return c;
}

// The overload fixes the table, so the result belongs with the matching definition only: this one
// goes with entryModelTable.
ColumnValues companionColumns(const EntryModelCompanion &c) {
    return columnsOf<EntryModelData>(c);
}
ColumnValues companionColumns(const PhotoModelCompanion &c) {
    return columnsOf<PhotoModelData>(c);
}
ColumnValues companionColumns(const TagModelCompanion &c) {
    return columnsOf<TagModelData>(c);
}
ColumnValues companionColumns(const EntryTagModelCompanion &c) {
    return columnsOf<EntryTagModelData>(c);
}
ColumnValues companionColumns(const PromptModelCompanion &c) {
    return columnsOf<PromptModelData>(c);
}
ColumnValues companionColumns(const SyncTombstoneModelCompanion &c) {
    return columnsOf<SyncTombstoneModelData>(c);
}

namespace {

// The INSERT text for one set of present columns, built once per table and set.
const QString &insertStatementFor(const TableDef &table, const ColumnValues &values) {
    // Bit i stands for column i, which limits a table to 64 columns; the longest here have twelve.
    // Both columns of entry_tag_model give the mask 3.
    std::uint64_t mask = 0;
    size_t from = 0;
    for (const auto &[n, v] : values) {
        for (size_t k = 0; k < table.columns.size(); ++k) {
            // The search starts behind the last match and wraps round. After uid at index 1 it
            // goes on at index 2, so values in column order are found in about one pass over the
            // table.
            const size_t i = (from + k) % table.columns.size();
            if (table.columns[i].name == n) {
                mask |= std::uint64_t(1) << i;
                from = i + 1;
                break;
            }
        }
    }
    // A map per thread needs no lock. std::map keeps its elements in place when it grows, so the
    // returned reference stays good while other texts are added. The key holds the table's
    // address, so a TableDef passed in must not be a short-lived one.
    thread_local std::map<std::pair<const TableDef *, std::uint64_t>, QString> statements;
    QString &sql = statements[{&table, mask}];
    // The lookup creates an empty text for a new key, so empty means not built yet.
    if (sql.isEmpty()) {
        QStringList names;
        QStringList marks;
        for (const auto &[n, v] : values) {
            names << n;
            // One mark for each name, in the order of values; the callers bind in that same order.
            marks << QStringLiteral("?");
        }
        sql = QStringLiteral("INSERT INTO ") + table.name + " (" + names.join(", ") + ") VALUES (" +
              marks.join(", ") + ")";
    }
    return sql;
}

} // namespace

std::int64_t insertRow(db::Connection &c, const TableDef &table, const ColumnValues &values) {
    // Comes first, so a row with missing columns throws before any statement is fetched or bound.
    checkRowIntegrity(table, values, true);
    // A row's values come in column order, so one set of columns always gives one text.
    db::Statement &s = c.cached(insertStatementFor(table, values));
    s.bind(db::Params{});
    // SQLite counts parameters from 1.
    int index = 1;
    for (const auto &[n, v] : values)
        s.bind(index++, v);
    s.run();
    s.reset();
    // Has to be read before another insert on this connection. For a table without an integer key,
    // such as entry_tag_model, this is SQLite's own rowid and none of the columns.
    return c.lastInsertRowId();
}

// Neighbouring rows with the same columns go out in blocks of 32, and the ids come back in the
// order of rows. 70 such rows take two block statements and 6 single inserts. Earlier blocks are
// already written when a later row throws, so a caller that wants all or nothing needs a
// transaction around the call.
std::vector<std::int64_t> insertRows(db::Connection &c, const TableDef &table,
                                     const std::vector<ColumnValues> &rows, OnConflict onConflict) {
    constexpr size_t kRowsAStatement = 32;
    std::vector<std::int64_t> ids;
    ids.reserve(rows.size());
    // Compares names and their order, not values. A block has one column list for all its rows, so
    // a row with other columns would bind its values to the wrong ones.
    const auto sameColumns = [](const ColumnValues &a, const ColumnValues &b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const auto &x, const auto &y) { return x.first == y.first; });
    };
    for (size_t from = 0; from < rows.size();) {
        size_t to = from + 1;
        while (to < rows.size() && to - from < kRowsAStatement && sameColumns(rows[from], rows[to]))
            ++to;
        if (to - from < kRowsAStatement) {
            // A short run: one row a statement, so the texts stay few.
            for (; from < to; ++from)
                ids.push_back(insertRow(c, table, rows[from]));
            // The loop above has moved from up to to, so the next round starts with the next run.
            continue;
        }
        // The whole block is checked before its statement runs, so a bad row stops all 32.
        for (size_t i = from; i < to; ++i)
            checkRowIntegrity(table, rows[i], true);
        // One group of marks for one row: three columns give (?, ?, ?).
        QString marks = QStringLiteral("(?");
        for (size_t k = 1; k < rows[from].size(); ++k)
            marks += QStringLiteral(", ?");
        marks += u')';
        QString sql = insertStatementFor(table, rows[from]);
        // Replaces the six letters of INSERT. On a broken constraint OR FAIL keeps the rows this
        // statement wrote before the failing one, while the plain form undoes the whole statement.
        if (onConflict == OnConflict::fail)
            sql.replace(0, 6, QStringLiteral("INSERT OR FAIL"));
        // Cuts behind VALUES and its space, 8 characters from where the search hit, which drops
        // the single group of marks. The loop below then appends one group for each row.
        sql.truncate(sql.lastIndexOf(QStringLiteral(" VALUES ")) + 8);
        for (size_t i = from; i < to; ++i)
            sql += (i == from ? QString() : QStringLiteral(", ")) + marks;
        db::Statement &s = c.cached(sql);
        s.bind(db::Params{});
        // The index runs on across the rows: with three columns the second row starts at 4 and the
        // block ends at 96.
        int index = 1;
        for (size_t i = from; i < to; ++i)
            for (const auto &[n, v] : rows[i])
                s.bind(index++, v);
        s.run();
        s.reset();
        const std::int64_t last = c.lastInsertRowId();
        // Only the last id is known, so the others are counted back from it: with 132 as the last
        // of 32 rows, the first gets 101. This relies on ids without gaps inside the statement, as
        // when SQLite numbers the rows itself.
        for (size_t i = from; i < to; ++i)
            ids.push_back(last - std::int64_t(to - 1 - i));
        from = to;
    }
    return ids;
}

// The where text goes into the statement as it stands and must not be empty. Its values belong in
// whereParams, with a ? for each.
int updateRows(db::Connection &c, const TableDef &table, const ColumnValues &values,
               const QString &where, const db::Params &whereParams) {
    checkRowIntegrity(table, values, false);
    // An UPDATE with an empty SET list is not valid SQL, so a companion with nothing set changes
    // no row.
    if (values.empty())
        return 0;
    QStringList sets;
    db::Params params;
    for (const auto &[n, v] : values) {
        sets << n + QStringLiteral(" = ?");
        params.push_back(v);
    }
    // Marks are filled from left to right and SET stands before WHERE, so the new values go first.
    // Setting title and hlc where id = ? binds title, hlc and then the id.
    params.insert(params.end(), whereParams.begin(), whereParams.end());
    c.execute(QStringLiteral("UPDATE ") + table.name + " SET " + sets.join(", ") + " WHERE " +
                  where,
              params);
    return c.changes();
}

} // namespace qn
