/*
 * Wraps the SQLite C API in a connection with cached prepared statements, nested transactions and
 * a record of the tables written. An authorizer callback collects a statement's target tables
 * while it is prepared; when the statement later finishes having changed rows, step() hands that
 * set to the connection. The tables wait with the innermost open level, move outwards as levels
 * commit, and reach m_pending once the outermost commit succeeds; a rollback drops them. A
 * finished statement needs bind() or reset() before it can run again.
 */
#include "app/store/sqlite_connection.h"

#include <sqlite3.h>

#include "core/utf8_text.h"

namespace qn::db {
namespace {

// Collects the tables a statement writes while it is being prepared.
thread_local QSet<QString> *t_collecting = nullptr;

// Returns SQLITE_OK on every path, so it only observes and denies nothing. SQLite may also call it
// while re-preparing a statement during a step; t_collecting is null then and the call is ignored.
int collectWrites(void *, int action, const char *a, const char *, const char *, const char *) {
    if (!t_collecting || !a)
        return SQLITE_OK;
    if (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE) {
        const QString table = textFromUtf8(a);
        // SQLite's own tables are left out: CREATE TABLE inserts into the schema table, and that
        // must not count as a data write.
        if (!table.startsWith(QLatin1String("sqlite_")))
            t_collecting->insert(table);
    }
    return SQLITE_OK;
}

// The cases follow the order of alternatives in SqlValue, as do those in Statement::bind();
// reordering the variant means changing both.
QString storageClassName(const SqlValue &v) {
    switch (v.index()) {
    case 0:
        return QStringLiteral("NULL");
    case 1:
        return QStringLiteral("INTEGER");
    case 2:
        return QStringLiteral("REAL");
    default:
        return QStringLiteral("TEXT");
    }
}

[[noreturn]] void wrongType(const QString &name, const SqlValue &v, const char *wanted) {
    throw DatabaseError(QStringLiteral("column %1 holds %2, not %3")
                            .arg(name, storageClassName(v), QLatin1String(wanted))
                            .toStdString(),
                        SQLITE_MISMATCH);
}

} // namespace

const SqlValue &Row::value(const QString &name) const {
    // indexOf() gives the first match, so of two columns with the same name only the first is
    // reachable by name; at() still reaches the other.
    const int i = static_cast<int>(m_names->indexOf(name));
    if (i < 0)
        throw DatabaseError(("no column named " + name).toStdString(), SQLITE_ERROR);
    return m_values[static_cast<size_t>(i)];
}

std::int64_t Row::integer(const QString &name) const {
    const SqlValue &v = value(name);
    if (auto p = std::get_if<std::int64_t>(&v))
        return *p;
    wrongType(name, v, "INTEGER");
}

QString Row::text(const QString &name) const {
    const SqlValue &v = value(name);
    if (auto p = std::get_if<QString>(&v))
        return *p;
    wrongType(name, v, "TEXT");
}

// Only NULL becomes nullopt. A missing column or a value of another storage class still throws,
// through value() and integer().
std::optional<std::int64_t> Row::optionalInteger(const QString &name) const {
    const SqlValue &v = value(name);
    if (db::isNull(v))
        return std::nullopt;
    return integer(name);
}

std::optional<QString> Row::optionalText(const QString &name) const {
    const SqlValue &v = value(name);
    if (db::isNull(v))
        return std::nullopt;
    return text(name);
}

Statement::Statement(Connection &connection, const QString &sql)
    : m_connection(connection)
    , m_sql(sql) {
    const QByteArray utf8 = sql.toUtf8();
    QSet<QString> writes;
    // Set only around the prepare call, because the authorizer runs inside it on this same thread;
    // cleared before anything can throw, so the pointer never outlives the local set.
    t_collecting = &writes;
    const int rc = sqlite3_prepare_v2(connection.handle(), utf8.constData(),
                                      static_cast<int>(utf8.size()), &m_stmt, nullptr);
    t_collecting = nullptr;
    if (rc != SQLITE_OK) {
        // The destructor does not run when a constructor throws, so the handle is finalized here
        // before fail() does.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        connection.fail(rc);
    }
    m_writes = std::move(writes);
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

void Statement::bind(const Params &params) {
    // SQLite refuses to bind to a statement that has been stepped and not reset, and a reset alone
    // keeps the old values; clearing them makes parameters beyond params.size() NULL.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_done = false;
    m_names.reset(); // a schema change may have re-prepared it with other columns
    for (size_t i = 0; i < params.size(); ++i)
        bind(static_cast<int>(i) + 1, params[i]);
}

void Statement::bind(int index, const SqlValue &value) {
    int rc = SQLITE_OK;
    switch (value.index()) {
    case 0:
        rc = sqlite3_bind_null(m_stmt, index);
        break;
    case 1:
        rc = sqlite3_bind_int64(m_stmt, index, std::get<std::int64_t>(value));
        break;
    case 2:
        rc = sqlite3_bind_double(m_stmt, index, std::get<double>(value));
        break;
    default: {
        // As UTF-8, the file's own encoding: SQLite takes a leading U+FEFF of UTF-16 text
        // for a byte-order mark and drops it.
        const QByteArray utf8 = std::get<QString>(value).toUtf8();
        rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                               SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK)
        m_connection.fail(rc);
}

// Returns true with a row ready and false at the end; an error throws after the statement has been
// reset.
bool Statement::step() {
    // Without this guard another sqlite3_step() would restart the finished statement, and an
    // INSERT would run twice.
    if (m_done)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        m_done = true;
        if (!m_writes.isEmpty()) {
            // An UPDATE that matches no row reports 0 changes: its tables are not noted, yet the
            // observer still hears that the write ended.
            if (sqlite3_changes(m_connection.handle()) > 0)
                m_connection.noteWrites(m_writes);
            m_connection.noteWriteEnded(true);
        }
        return false;
    }
    sqlite3_reset(m_stmt);
    m_done = true;
    // The observer is told before fail() throws, as nothing after that call runs.
    if (!m_writes.isEmpty())
        m_connection.noteWriteEnded(false);
    m_connection.fail(rc);
}

Row Statement::row() const {
    const int n = sqlite3_column_count(m_stmt);
    // Built at the first row after bind() and shared by all rows of that run, so a large result
    // holds the column names once.
    if (!m_names) {
        QStringList names;
        names.reserve(n);
        for (int i = 0; i < n; ++i)
            names << textFromUtf8(sqlite3_column_name(m_stmt, i));
        m_names = std::make_shared<const QStringList>(std::move(names));
    }
    std::vector<SqlValue> values;
    values.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_NULL:
            values.emplace_back();
            break;
        case SQLITE_INTEGER:
            values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(m_stmt, i)));
            break;
        case SQLITE_FLOAT:
            values.emplace_back(sqlite3_column_double(m_stmt, i));
            break;
        default: {
            // SQLite keeps the text as UTF-8; one conversion straight into the QString.
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
            // The byte count is asked for after sqlite3_column_text(), which may convert the value
            // and so change its length.
            const int bytes = sqlite3_column_bytes(m_stmt, i);
            values.emplace_back(textFromUtf8(QByteArrayView(p, bytes)));
            break;
        }
        }
    }
    return Row(m_names, std::move(values));
}

// Unlike Row::integer(), this does not check the type: SQLite converts, and NULL reads as 0. Use
// columnType() where the difference matters.
std::int64_t Statement::columnInteger(int index) const {
    return sqlite3_column_int64(m_stmt, index);
}

int Statement::columnType(int index) const {
    return sqlite3_column_type(m_stmt, index);
}

QString Statement::columnText(int index) const {
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
    return textFromUtf8(QByteArrayView(p, sqlite3_column_bytes(m_stmt, index)));
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    m_done = false;
}

std::vector<Row> Statement::all() {
    std::vector<Row> rows;
    while (step())
        rows.push_back(row());
    return rows;
}

void Statement::run() {
    while (step()) {
    }
}

bool Statement::isReadOnly() const {
    return sqlite3_stmt_readonly(m_stmt) != 0;
}

Connection::Connection(const QString &path)
    : m_path(path) {
    const QByteArray utf8 = path.toUtf8();
    const int rc =
        sqlite3_open_v2(utf8.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still leave a handle that holds the message, so message and code are
        // copied out before it is closed.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError(message + " (" + path.toStdString() + ")", code);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_set_authorizer(m_db, collectWrites, nullptr);
}

Connection::~Connection() {
    // Statements are finalized and the observer destroyed while the database handle is still open.
    m_cache.clear();
    m_observer.reset();
    sqlite3_close_v2(m_db);
}

// With 128 texts stored, the next new one empties the cache and destroys those statements, so no
// Statement reference may be kept across a call that can prepare.
Statement &Connection::cached(const QString &sql) {
    auto found = m_cache.find(sql);
    if (found != m_cache.end())
        return *found->second;
    // Texts that vary (IN lists of many sizes) must not grow the cache without end.
    if (m_cache.size() >= 128)
        m_cache.clear();
    // Prepared before it is stored, so a text that fails to prepare leaves no entry behind.
    auto statement = std::make_unique<Statement>(*this, sql);
    Statement &s = *statement;
    m_cache.emplace(sql, std::move(statement));
    return s;
}

// Reads the error of the connection's latest call, so it has to run before another SQLite call
// replaces it.
void Connection::fail(int code) const {
    const char *message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
    const int extended = m_db ? sqlite3_extended_errcode(m_db) : code;
    throw DatabaseError(message ? message : "sqlite error", extended ? extended : code);
}

void Connection::execute(const QString &sql, const Params &params) {
    Statement &s = cached(sql);
    s.bind(params);
    s.run();
    s.reset();
}

std::vector<Row> Connection::query(const QString &sql, const Params &params) {
    Statement &s = cached(sql);
    s.bind(params);
    std::vector<Row> rows = s.all();
    s.reset();
    return rows;
}

std::optional<Row> Connection::queryOne(const QString &sql, const Params &params) {
    Statement &s = cached(sql);
    s.bind(params);
    std::optional<Row> row;
    // Takes the first row and leaves the others unread; the row is copied out before the reset
    // ends the statement.
    if (s.step())
        row = s.row();
    s.reset();
    return row;
}

void Connection::executeScript(const QString &sql) {
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // A script may write anything; its outcome counts as one write statement's.
    noteWriteEnded(rc == SQLITE_OK);
    if (rc != SQLITE_OK) {
        // Copied into a string first, since sqlite3_free() releases the buffer.
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw DatabaseError(message, sqlite3_extended_errcode(m_db));
    }
}

std::int64_t Connection::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(m_db);
}

int Connection::changes() const {
    return sqlite3_changes(m_db);
}

void Connection::setObserver(std::unique_ptr<ConnectionObserver> observer) {
    m_observer = std::move(observer);
}

// The savepoint number is the depth before opening: the second level is qn_1, the third qn_2. The
// level is recorded only after the SQL succeeded, so a failed BEGIN leaves the depth unchanged.
void Connection::begin() {
    if (m_scopes.empty())
        execute(QStringLiteral("BEGIN"));
    else
        execute(QStringLiteral("SAVEPOINT qn_%1").arg(m_scopes.size()));
    m_scopes.emplace_back();
    if (m_observer)
        m_observer->levelOpened();
}

// With two levels open this releases qn_1 and merges its tables into the outer level; with one it
// runs COMMIT and they become pending. If the SQL throws, the level stays open and can still be
// rolled back.
void Connection::commit() {
    if (m_scopes.empty())
        throw DatabaseError("commit without a transaction", SQLITE_MISUSE);
    if (m_scopes.size() == 1)
        execute(QStringLiteral("COMMIT"));
    else
        execute(QStringLiteral("RELEASE qn_%1").arg(m_scopes.size() - 1));
    QSet<QString> written = std::move(m_scopes.back());
    m_scopes.pop_back();
    if (m_scopes.empty())
        m_pending.unite(written);
    else
        m_scopes.back().unite(written);
    if (m_observer)
        m_observer->levelCommitted(int(m_scopes.size()));
}

void Connection::rollback() {
    // A no-op without levels, so the outer Transaction objects unwind quietly after an inner
    // rollback found the whole transaction gone.
    if (m_scopes.empty())
        return;
    const size_t depth = m_scopes.size();
    // Autocommit being on while levels are recorded means SQLite has no transaction left, and a
    // ROLLBACK would fail.
    if (sqlite3_get_autocommit(m_db)) {
        // SQLite already rolled the whole transaction back by itself (a full disk, for one).
        m_scopes.clear();
        if (m_observer)
            m_observer->transactionLost();
        return;
    }
    m_scopes.pop_back();
    // Whatever the statements below do, the level's own changes are gone from here on.
    if (m_observer)
        m_observer->levelRolledBack(int(m_scopes.size()));
    try {
        if (depth == 1) {
            execute(QStringLiteral("ROLLBACK"));
        } else {
            const QString name = QStringLiteral("qn_%1").arg(depth - 1);
            execute(QStringLiteral("ROLLBACK TO ") + name);
            // ROLLBACK TO undoes the changes but keeps the savepoint on SQLite's stack; RELEASE
            // removes it, so the name is free for the next begin() at this depth.
            execute(QStringLiteral("RELEASE ") + name);
        }
    } catch (...) {
        if (m_observer)
            m_observer->transactionLost(); // what the file now holds is not known
        throw;
    }
}

// Hands over the set and leaves an empty one, so each committed batch is taken once.
QSet<QString> Connection::takePendingChanges() {
    return std::exchange(m_pending, {});
}

void Connection::noteWrites(const QSet<QString> &tables) {
    // Counted before the early return below, so the counter moves even when the table is already
    // in the set; a rollback does not lower it.
    for (const QString &table : tables)
        ++m_writeCounts[table];
    QSet<QString> &into = m_scopes.empty() ? m_pending : m_scopes.back();
    if (tables.size() == 1 && into.contains(*tables.cbegin()))
        return; // the usual case in a bulk write
    into.unite(tables);
}

} // namespace qn::db
