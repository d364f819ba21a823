#include "app/store/row_records.h"

#include <map>

#include "app/store/day_keys.h"

namespace qn {
namespace {

using Key = ColumnDef::Key;

ColumnDef col(const char *name, const char *type, bool nullable, bool emptyDefault, Key key,
              bool required) {
    return {QString::fromLatin1(name), QString::fromLatin1(type), nullable, emptyDefault, key,
            required};
}

QString name(const QString &prefix, const char *column) {
    return prefix.isEmpty() ? QString::fromLatin1(column)
                            : prefix + QLatin1Char('.') + QLatin1String(column);
}

QDateTime instant(const db::Row &r, const QString &n) { return instantFromSql(r.integer(n)); }

QString opt(const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); }
QString opt(const std::optional<std::int64_t> &v) {
    return v ? QString::number(*v) : QStringLiteral("null");
}
QString dt(const QDateTime &t) { return t.toString(Qt::ISODate); }
QString ldt(const LocalDateTime &t) {
    return t.date.toString(Qt::ISODate) + QLatin1Char('T') + t.time.toString(Qt::ISODateWithMs);
}
QVariant optv(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); }
QVariant optv(const std::optional<std::int64_t> &v) {
    return v ? QVariant::fromValue<qlonglong>(*v) : QVariant();
}

// Column names come as QStringLiteral, which costs no allocation per row.
template <class T> void put(ColumnValues &out, const QString &column, const Field<T> &f) {
    if (f)
        out.emplace_back(column, db::SqlValue(*f));
}
template <class T> void put(ColumnValues &out, const QString &column, const NullableField<T> &f) {
    if (f)
        out.emplace_back(column, db::sqlOptional(*f));
}
void putTime(ColumnValues &out, const QString &column, const Field<QDateTime> &f) {
    if (f)
        out.emplace_back(column, db::sqlInt(instantToSql(*f)));
}

} // namespace

const ColumnDef *TableDef::column(const QString &n) const {
    for (const ColumnDef &c : columns)
        if (c.name == n)
            return &c;
    return nullptr;
}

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

QString TableDef::createStatement() const {
    QStringList defs;
    for (const ColumnDef &c : columns)
        defs << columnDefinition(c.name);
    if (!compositeKey.isEmpty())
        defs << QStringLiteral("PRIMARY KEY (") + compositeKey.join(QStringLiteral(", ")) + ")";
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + name + " (" +
           defs.join(QStringLiteral(", ")) + ");";
}

const TableDef &entryModelTable() {
    static const TableDef t{QStringLiteral("entry_model"),
                            {col("id", "INTEGER", false, false, Key::autoincrement, false),
                             col("uid", "TEXT", false, false, Key::unique, true),
                             col("entry_at", "INTEGER", false, false, Key::none, true),
                             col("day_key", "TEXT", false, false, Key::none, true),
                             col("title", "TEXT", false, false, Key::none, true),
                             col("content", "TEXT", false, false, Key::none, true),
                             col("prompt_text", "TEXT", true, false, Key::none, false),
                             col("mood", "INTEGER", true, false, Key::none, false),
                             col("search_text", "TEXT", false, false, Key::none, true),
                             col("created_at", "INTEGER", false, false, Key::none, true),
                             col("updated_at", "INTEGER", false, false, Key::none, true),
                             col("hlc", "TEXT", false, true, Key::none, false)},
                            {}};
    return t;
}

const TableDef &photoModelTable() {
    static const TableDef t{QStringLiteral("photo_model"),
                            {col("id", "INTEGER", false, false, Key::autoincrement, false),
                             col("uid", "TEXT", false, false, Key::unique, true),
                             col("entry_id", "INTEGER", false, false, Key::none, true),
                             col("file_name", "TEXT", false, false, Key::none, true),
                             col("position", "INTEGER", false, false, Key::none, true),
                             col("width", "INTEGER", false, false, Key::none, true),
                             col("height", "INTEGER", false, false, Key::none, true),
                             col("created_at", "INTEGER", false, false, Key::none, true),
                             col("entry_uid", "TEXT", false, true, Key::none, false),
                             col("blob_id", "TEXT", true, false, Key::none, false),
                             col("sha256", "TEXT", true, false, Key::none, false),
                             col("hlc", "TEXT", false, true, Key::none, false)},
                            {}};
    return t;
}

const TableDef &tagModelTable() {
    static const TableDef t{QStringLiteral("tag_model"),
                            {col("id", "INTEGER", false, false, Key::autoincrement, false),
                             col("uid", "TEXT", false, false, Key::unique, true),
                             col("name", "TEXT", false, false, Key::none, true),
                             col("normalized_name", "TEXT", false, false, Key::none, true),
                             col("created_at", "INTEGER", false, false, Key::none, true),
                             col("hlc", "TEXT", false, true, Key::none, false)},
                            {}};
    return t;
}

const TableDef &entryTagModelTable() {
    static const TableDef t{QStringLiteral("entry_tag_model"),
                            {col("entry_id", "INTEGER", false, false, Key::none, true),
                             col("tag_id", "INTEGER", false, false, Key::none, true)},
                            {QStringLiteral("entry_id"), QStringLiteral("tag_id")}};
    return t;
}

const TableDef &promptModelTable() {
    static const TableDef t{QStringLiteral("prompt_model"),
                            {col("id", "INTEGER", false, false, Key::autoincrement, false),
                             col("uid", "TEXT", false, false, Key::unique, true),
                             col("prompt_text", "TEXT", false, false, Key::none, true),
                             col("normalized_text", "TEXT", false, false, Key::none, true),
                             col("position", "INTEGER", false, false, Key::none, true),
                             col("created_at", "INTEGER", false, false, Key::none, true),
                             col("updated_at", "INTEGER", false, false, Key::none, true),
                             col("hlc", "TEXT", false, true, Key::none, false)},
                            {}};
    return t;
}

const TableDef &syncTombstoneModelTable() {
    static const TableDef t{QStringLiteral("sync_tombstone_model"),
                            {col("entity", "TEXT", false, false, Key::none, true),
                             col("uid", "TEXT", false, false, Key::none, true),
                             col("hlc", "TEXT", false, false, Key::none, true),
                             col("deleted_at", "INTEGER", false, false, Key::none, true)},
                            {QStringLiteral("entity"), QStringLiteral("uid")}};
    return t;
}

QStringList validateRowIntegrity(const TableDef &table, const ColumnValues &values,
                                 bool inserting) {
    QStringList offending;
    // Values come in column order, so one walk over both lists finds each column's value.
    size_t v = 0;
    for (const ColumnDef &c : table.columns) {
        const db::SqlValue *given = nullptr;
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

void checkRowIntegrity(const TableDef &table, const ColumnValues &values, bool inserting) {
    const QStringList offending = validateRowIntegrity(table, values, inserting);
    if (!offending.isEmpty())
        throw InvalidDataError(
            QStringLiteral("invalid data for %1: %2")
                .arg(table.name, offending.join(QStringLiteral(", ")))
                .toStdString());
}

QStringList tablePrimaryKey(const TableDef &table) {
    if (!table.compositeKey.isEmpty())
        return table.compositeKey;
    return {QStringLiteral("id")};
}

QString EntryModelData::toString() const {
    return QStringLiteral("EntryModelData(id: %1, uid: %2, entryAt: %3, dayKey: %4, title: %5, "
                          "content: %6, promptText: %7, mood: %8, searchText: %9, createdAt: %10, "
                          "updatedAt: %11, hlc: %12)")
        .arg(QString::number(id), uid, ldt(entryAt), dayKey, title, content, opt(promptText),
             opt(mood), searchText)
        .arg(dt(createdAt), dt(updatedAt), hlc);
}

QVariantMap EntryModelData::toMap() const {
    return {{"id", qlonglong(id)},
            {"uid", uid},
            {"entryAt", qlonglong(entryAtToSql(entryAt) * 1000)},
            {"dayKey", dayKey},
            {"title", title},
            {"content", content},
            {"promptText", optv(promptText)},
            {"mood", optv(mood)},
            {"searchText", searchText},
            {"createdAt", createdAt},
            {"updatedAt", updatedAt},
            {"hlc", hlc}};
}

QString PhotoModelData::toString() const {
    return QStringLiteral("PhotoModelData(id: %1, uid: %2, entryId: %3, fileName: %4, position: "
                          "%5, width: %6, height: %7, createdAt: %8, entryUid: %9, blobId: %10, "
                          "sha256: %11, hlc: %12)")
        .arg(QString::number(id), uid, QString::number(entryId), fileName,
             QString::number(position), QString::number(width), QString::number(height),
             dt(createdAt), entryUid)
        .arg(opt(blobId), opt(sha256), hlc);
}

QVariantMap PhotoModelData::toMap() const {
    return {{"id", qlonglong(id)},           {"uid", uid},
            {"entryId", qlonglong(entryId)}, {"fileName", fileName},
            {"position", qlonglong(position)}, {"width", qlonglong(width)},
            {"height", qlonglong(height)},   {"createdAt", createdAt},
            {"entryUid", entryUid},          {"blobId", optv(blobId)},
            {"sha256", optv(sha256)},        {"hlc", hlc}};
}

QString TagModelData::toString() const {
    return QStringLiteral("TagModelData(id: %1, uid: %2, name: %3, normalizedName: %4, createdAt: "
                          "%5, hlc: %6)")
        .arg(QString::number(id), uid, name, normalizedName, dt(createdAt), hlc);
}

QVariantMap TagModelData::toMap() const {
    return {{"id", qlonglong(id)}, {"uid", uid},
            {"name", name},        {"normalizedName", normalizedName},
            {"createdAt", createdAt}, {"hlc", hlc}};
}

QString EntryTagModelData::toString() const {
    return QStringLiteral("EntryTagModelData(entryId: %1, tagId: %2)").arg(entryId).arg(tagId);
}

QVariantMap EntryTagModelData::toMap() const {
    return {{"entryId", qlonglong(entryId)}, {"tagId", qlonglong(tagId)}};
}

QString PromptModelData::toString() const {
    return QStringLiteral("PromptModelData(id: %1, uid: %2, promptText: %3, normalizedText: %4, "
                          "position: %5, createdAt: %6, updatedAt: %7, hlc: %8)")
        .arg(QString::number(id), uid, promptText, normalizedText, QString::number(position),
             dt(createdAt), dt(updatedAt), hlc);
}

QVariantMap PromptModelData::toMap() const {
    return {{"id", qlonglong(id)},       {"uid", uid},
            {"promptText", promptText}, {"normalizedText", normalizedText},
            {"position", qlonglong(position)}, {"createdAt", createdAt},
            {"updatedAt", updatedAt},   {"hlc", hlc}};
}

QString SyncTombstoneModelData::toString() const {
    return QStringLiteral("SyncTombstoneModelData(entity: %1, uid: %2, hlc: %3, deletedAt: %4)")
        .arg(entity, uid, hlc, QString::number(deletedAt));
}

QVariantMap SyncTombstoneModelData::toMap() const {
    return {{"entity", entity}, {"uid", uid}, {"hlc", hlc}, {"deletedAt", qlonglong(deletedAt)}};
}

EntryModelData readEntryRow(const db::Row &r, const QString &p) {
    EntryModelData d;
    d.id = r.integer(name(p, "id"));
    d.uid = r.text(name(p, "uid"));
    d.entryAt = entryAtFromSql(r.integer(name(p, "entry_at")));
    d.dayKey = r.text(name(p, "day_key"));
    d.title = r.text(name(p, "title"));
    d.content = r.text(name(p, "content"));
    d.promptText = r.optionalText(name(p, "prompt_text"));
    // Another program may have stored a mood that is no whole number: no mood.
    const db::SqlValue &mood = r.value(name(p, "mood"));
    if (const auto *m = std::get_if<std::int64_t>(&mood))
        d.mood = *m;
    d.searchText = r.text(name(p, "search_text"));
    d.createdAt = instant(r, name(p, "created_at"));
    d.updatedAt = instant(r, name(p, "updated_at"));
    d.hlc = r.text(name(p, "hlc"));
    return d;
}

PhotoModelData readPhotoRow(const db::Row &r, const QString &p) {
    PhotoModelData d;
    d.id = r.integer(name(p, "id"));
    d.uid = r.text(name(p, "uid"));
    d.entryId = r.integer(name(p, "entry_id"));
    d.fileName = r.text(name(p, "file_name"));
    d.position = r.integer(name(p, "position"));
    d.width = r.integer(name(p, "width"));
    d.height = r.integer(name(p, "height"));
    d.createdAt = instant(r, name(p, "created_at"));
    d.entryUid = r.text(name(p, "entry_uid"));
    d.blobId = r.optionalText(name(p, "blob_id"));
    d.sha256 = r.optionalText(name(p, "sha256"));
    d.hlc = r.text(name(p, "hlc"));
    return d;
}

TagModelData readTagRow(const db::Row &r, const QString &p) {
    TagModelData d;
    d.id = r.integer(name(p, "id"));
    d.uid = r.text(name(p, "uid"));
    d.name = r.text(name(p, "name"));
    d.normalizedName = r.text(name(p, "normalized_name"));
    d.createdAt = instant(r, name(p, "created_at"));
    d.hlc = r.text(name(p, "hlc"));
    return d;
}

EntryTagModelData readEntryTagRow(const db::Row &r, const QString &p) {
    return {r.integer(name(p, "entry_id")), r.integer(name(p, "tag_id"))};
}

PromptModelData readPromptRow(const db::Row &r, const QString &p) {
    PromptModelData d;
    d.id = r.integer(name(p, "id"));
    d.uid = r.text(name(p, "uid"));
    d.promptText = r.text(name(p, "prompt_text"));
    d.normalizedText = r.text(name(p, "normalized_text"));
    d.position = r.integer(name(p, "position"));
    d.createdAt = instant(r, name(p, "created_at"));
    d.updatedAt = instant(r, name(p, "updated_at"));
    d.hlc = r.text(name(p, "hlc"));
    return d;
}

SyncTombstoneModelData readTombstoneRow(const db::Row &r, const QString &p) {
    return {r.text(name(p, "entity")), r.text(name(p, "uid")), r.text(name(p, "hlc")),
            r.integer(name(p, "deleted_at"))};
}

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

ColumnValues companionColumns(const EntryModelCompanion &c) {
    ColumnValues out;
    out.reserve(12);
    put(out, QStringLiteral("id"), c.id);
    put(out, QStringLiteral("uid"), c.uid);
    if (c.entryAt)
        out.emplace_back(QStringLiteral("entry_at"), db::sqlInt(entryAtToSql(*c.entryAt)));
    put(out, QStringLiteral("day_key"), c.dayKey);
    put(out, QStringLiteral("title"), c.title);
    put(out, QStringLiteral("content"), c.content);
    put(out, QStringLiteral("prompt_text"), c.promptText);
    put(out, QStringLiteral("mood"), c.mood);
    put(out, QStringLiteral("search_text"), c.searchText);
    putTime(out, QStringLiteral("created_at"), c.createdAt);
    putTime(out, QStringLiteral("updated_at"), c.updatedAt);
    put(out, QStringLiteral("hlc"), c.hlc);
    return out;
}

ColumnValues companionColumns(const PhotoModelCompanion &c) {
    ColumnValues out;
    put(out, QStringLiteral("id"), c.id);
    put(out, QStringLiteral("uid"), c.uid);
    put(out, QStringLiteral("entry_id"), c.entryId);
    put(out, QStringLiteral("file_name"), c.fileName);
    put(out, QStringLiteral("position"), c.position);
    put(out, QStringLiteral("width"), c.width);
    put(out, QStringLiteral("height"), c.height);
    putTime(out, QStringLiteral("created_at"), c.createdAt);
    put(out, QStringLiteral("entry_uid"), c.entryUid);
    put(out, QStringLiteral("blob_id"), c.blobId);
    put(out, "sha256", c.sha256);
    put(out, QStringLiteral("hlc"), c.hlc);
    return out;
}

ColumnValues companionColumns(const TagModelCompanion &c) {
    ColumnValues out;
    put(out, QStringLiteral("id"), c.id);
    put(out, QStringLiteral("uid"), c.uid);
    put(out, QStringLiteral("name"), c.name);
    put(out, QStringLiteral("normalized_name"), c.normalizedName);
    putTime(out, QStringLiteral("created_at"), c.createdAt);
    put(out, QStringLiteral("hlc"), c.hlc);
    return out;
}

ColumnValues companionColumns(const EntryTagModelCompanion &c) {
    ColumnValues out;
    put(out, QStringLiteral("entry_id"), c.entryId);
    put(out, QStringLiteral("tag_id"), c.tagId);
    put(out, QStringLiteral("rowid"), c.rowid);
    return out;
}

ColumnValues companionColumns(const PromptModelCompanion &c) {
    ColumnValues out;
    put(out, QStringLiteral("id"), c.id);
    put(out, QStringLiteral("uid"), c.uid);
    put(out, QStringLiteral("prompt_text"), c.promptText);
    put(out, QStringLiteral("normalized_text"), c.normalizedText);
    put(out, QStringLiteral("position"), c.position);
    putTime(out, QStringLiteral("created_at"), c.createdAt);
    putTime(out, QStringLiteral("updated_at"), c.updatedAt);
    put(out, QStringLiteral("hlc"), c.hlc);
    return out;
}

ColumnValues companionColumns(const SyncTombstoneModelCompanion &c) {
    ColumnValues out;
    put(out, QStringLiteral("entity"), c.entity);
    put(out, QStringLiteral("uid"), c.uid);
    put(out, QStringLiteral("hlc"), c.hlc);
    put(out, QStringLiteral("deleted_at"), c.deletedAt);
    put(out, QStringLiteral("rowid"), c.rowid);
    return out;
}

namespace {

// The INSERT text for one set of present columns, built once per table and set.
const QString &insertStatementFor(const TableDef &table, const ColumnValues &values) {
    std::uint64_t mask = 0;
    size_t from = 0;
    for (const auto &[n, v] : values) {
        for (size_t k = 0; k < table.columns.size(); ++k) {
            const size_t i = (from + k) % table.columns.size();
            if (table.columns[i].name == n) {
                mask |= std::uint64_t(1) << i;
                from = i + 1;
                break;
            }
        }
    }
    thread_local std::map<std::pair<const TableDef *, std::uint64_t>, QString> statements;
    QString &sql = statements[{&table, mask}];
    if (sql.isEmpty()) {
        QStringList names;
        QStringList marks;
        for (const auto &[n, v] : values) {
            names << n;
            marks << QStringLiteral("?");
        }
        sql = QStringLiteral("INSERT INTO ") + table.name + " (" + names.join(", ") + ") VALUES (" +
              marks.join(", ") + ")";
    }
    return sql;
}

} // namespace

std::int64_t insertRow(db::Connection &c, const TableDef &table, const ColumnValues &values) {
    checkRowIntegrity(table, values, true);
    // A row's values come in column order, so one set of columns always gives one text.
    db::Statement &s = c.cached(insertStatementFor(table, values));
    s.bind(db::Params{});
    int index = 1;
    for (const auto &[n, v] : values)
        s.bind(index++, v);
    s.run();
    s.reset();
    return c.lastInsertRowId();
}

int updateRows(db::Connection &c, const TableDef &table, const ColumnValues &values,
               const QString &where, const db::Params &whereParams) {
    checkRowIntegrity(table, values, false);
    if (values.empty())
        return 0;
    QStringList sets;
    db::Params params;
    for (const auto &[n, v] : values) {
        sets << n + QStringLiteral(" = ?");
        params.push_back(v);
    }
    params.insert(params.end(), whereParams.begin(), whereParams.end());
    c.execute(QStringLiteral("UPDATE ") + table.name + " SET " + sets.join(", ") + " WHERE " +
                  where,
              params);
    return c.changes();
}

} // namespace qn
