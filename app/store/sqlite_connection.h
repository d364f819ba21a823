#pragma once

#include <QByteArray>
#include <QHash>
#include <QHashFunctions>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qn::db {

// A failed SQLite call. what() carries SQLite's own message; code() its extended result code.
class DatabaseError : public Error {
public:
    DatabaseError(const std::string &message, int code)
        : Error(message)
        , m_code(code) {}
    const char *typeName() const noexcept override { return "DatabaseError"; }
    int code() const noexcept { return m_code; }
    int primaryCode() const noexcept { return m_code & 0xff; }

private:
    int m_code;
};

// A bound parameter or a column value: NULL, INTEGER, REAL or TEXT.
using SqlValue = std::variant<std::monostate, std::int64_t, double, QString>;

inline bool isNull(const SqlValue &v) {
    return std::holds_alternative<std::monostate>(v);
}
inline SqlValue sqlText(const QString &s) {
    return SqlValue(s);
}
inline SqlValue sqlInt(std::int64_t i) {
    return SqlValue(i);
}
inline SqlValue sqlNull() {
    return SqlValue();
}
template <class T> SqlValue sqlOptional(const std::optional<T> &v) {
    return v ? SqlValue(*v) : SqlValue();
}

using Params = std::vector<SqlValue>;

// One result row with its columns by name and by position.
class Row {
public:
    Row(std::shared_ptr<const QStringList> names, std::vector<SqlValue> values)
        : m_names(std::move(names))
        , m_values(std::move(values)) {}

    int size() const { return static_cast<int>(m_values.size()); }
    const QStringList &names() const { return *m_names; }
    const SqlValue &at(int index) const { return m_values.at(static_cast<size_t>(index)); }
    bool has(const QString &name) const { return m_names->contains(name); }
    // Throws DatabaseError when the column is not in the row.
    const SqlValue &value(const QString &name) const;

    bool isNull(const QString &name) const { return db::isNull(value(name)); }
    // Typed reads; a NULL or a value of another storage class fails, so a damaged row
    // never turns into a silent default.
    std::int64_t integer(const QString &name) const;
    QString text(const QString &name) const;
    std::optional<std::int64_t> optionalInteger(const QString &name) const;
    std::optional<QString> optionalText(const QString &name) const;

private:
    std::shared_ptr<const QStringList> m_names;
    std::vector<SqlValue> m_values;
};

class Connection;

// Told of a connection's transaction levels and of each finished write statement, so that
// state kept beside the file (the journal's day index) commits and rolls back with it.
class ConnectionObserver {
public:
    virtual ~ConnectionObserver() = default;
    virtual void levelOpened() = 0;
    // depthAfter 0: the outermost level reached the file.
    virtual void levelCommitted(int depthAfter) = 0;
    virtual void levelRolledBack(int depthAfter) = 0;
    // SQLite ended the whole transaction by itself (a full disk, for one).
    virtual void transactionLost() = 0;
    virtual void writeEnded(bool succeeded) = 0;
};

// A prepared statement; parameters are always bound, never spliced into the text.
class Statement {
public:
    Statement(Connection &connection, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(const Params &params);
    void bind(int index, const SqlValue &value); // 1-based, as SQLite counts
    // One step: true while a row is ready.
    bool step();
    Row row() const;
    // Positional reads of the current row, for hot loops that need no Row.
    std::int64_t columnInteger(int index) const;
    QString columnText(int index) const;
    int columnType(int index) const; // SQLITE_INTEGER, SQLITE_TEXT, SQLITE_NULL, …
    sqlite3_stmt *handle() const { return m_stmt; }
    void reset();

    // Runs to the end and collects every row.
    std::vector<Row> all();
    // Runs to the end, dropping rows.
    void run();
    bool isReadOnly() const;

private:
    friend class Connection;
    Connection &m_connection;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_sql;
    QSet<QString> m_writes; // tables this statement inserts into, updates or deletes from
    mutable std::shared_ptr<const QStringList> m_names;
    bool m_done = false;
};

// Resets a cached statement when the scope that steps it ends, however it ends: a
// statement left mid-step would hold its read open.
class StatementReset {
public:
    explicit StatementReset(Statement &statement)
        : m_statement(statement) {}
    ~StatementReset() { m_statement.reset(); }
    StatementReset(const StatementReset &) = delete;
    StatementReset &operator=(const StatementReset &) = delete;

private:
    Statement &m_statement;
};

// The one connection of a database file, with the transaction bookkeeping the change
// stream needs: the tables written by committed work wait in pendingChanges().
class Connection {
public:
    // Opens (and creates when absent) the file; throws DatabaseError. The connection is
    // used by one thread at a time, so SQLite's own mutex is left out; a lock held by
    // another program is waited out for kBusyTimeoutMs.
    explicit Connection(const QString &path);
    static constexpr int kBusyTimeoutMs = 5000;
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *handle() const { return m_db; }
    QString path() const { return m_path; }

    // A prepared statement kept for reuse; the same text prepares once. The reference
    // is good until the next call that prepares.
    Statement &cached(const QString &sql);

    void execute(const QString &sql, const Params &params = {});
    std::vector<Row> query(const QString &sql, const Params &params = {});
    std::optional<Row> queryOne(const QString &sql, const Params &params = {});
    // Runs several statements of plain SQL text without parameters (schema scripts).
    void executeScript(const QString &sql);
    std::int64_t lastInsertRowId() const;
    int changes() const;

    bool inTransaction() const { return !m_scopes.empty(); }
    int transactionDepth() const { return static_cast<int>(m_scopes.size()); }

    // BEGIN at depth 0, a SAVEPOINT inside; commit() and rollback() close the innermost.
    void begin();
    void commit();
    void rollback();

    // Tables written by work that is committed (or ran outside a transaction) and not
    // yet taken.
    QSet<QString> takePendingChanges();

    // Used by Statement: the tables a finished write touched.
    void noteWrites(const QSet<QString> &tables);
    // How many finished writes touched the table on this connection, committed or not:
    // what a reader keeps from the table is stale once it moved.
    std::uint64_t writesTo(const QString &table) const { return m_writeCounts.value(table); }

    // What a reader keeps for this connection alone (a value of T, made on first use),
    // gone with the connection.
    template <class T> T &kept() {
        std::shared_ptr<void> &slot = m_kept[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_shared<T>();
        return *static_cast<T *>(slot.get());
    }
    // The folder for rebuildable copies of what readers keep (empty: none are written).
    QString cacheFolder() const { return m_cacheFolder; }
    void setCacheFolder(const QString &folder) { m_cacheFolder = folder; }

    [[noreturn]] void fail(int code) const;

    // While a read that gives way to other work runs (a low-priority one, or one on a lane
    // that a newer read may replace), waits and loops that are not SQLite's own ask this
    // whether to stop; stopping is failing with SQLITE_INTERRUPT, as the progress handler
    // stops a statement.
    using GiveWay = int (*)(void *);
    void setGiveWay(GiveWay check, void *context) {
        m_giveWay = check;
        m_giveWayContext = context;
    }
    bool shouldGiveWay() const { return m_giveWay && m_giveWay(m_giveWayContext) != 0; }

    // One observer, owned by the connection.
    void setObserver(std::unique_ptr<ConnectionObserver> observer);
    ConnectionObserver *observer() const { return m_observer.get(); }
    void noteWriteEnded(bool succeeded) {
        if (m_observer)
            m_observer->writeEnded(succeeded);
    }

private:
    sqlite3 *m_db = nullptr;
    QString m_path;
    std::unordered_map<QString, std::unique_ptr<Statement>> m_cache;
    std::vector<QSet<QString>> m_scopes; // written tables per open transaction level
    QSet<QString> m_pending;
    QHash<QString, std::uint64_t> m_writeCounts;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_kept;
    QString m_cacheFolder;
    std::unique_ptr<ConnectionObserver> m_observer;
    GiveWay m_giveWay = nullptr;
    void *m_giveWayContext = nullptr;
};

// Rolls back unless committed; the usual way to hold a transaction in C++.
class Transaction {
public:
    explicit Transaction(Connection &c)
        : m_c(c) {
        m_c.begin();
    }
    ~Transaction() {
        if (!m_done) {
            try {
                m_c.rollback();
            } catch (...) {
                // A destructor must not throw; SQLite rolls back when the connection closes.
            }
        }
    }
    void commit() {
        m_c.commit();
        m_done = true;
    }

private:
    Connection &m_c;
    bool m_done = false;
};

} // namespace qn::db
