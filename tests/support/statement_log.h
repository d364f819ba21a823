#pragma once

#include <QStringList>
#include <mutex>
#include <sqlite3.h>

#include "app/store/journal_database.h"
#include "tests/support/wait.h"

namespace qn::test {

// Every statement the journal's connection runs while on, counted on the worker;
// triggers' inner statements are part of the statement that fired them.
class StatementLog {
public:
    explicit StatementLog(JournalDatabase &db)
        : m_db(db) {
        test::waitFor(m_db.run([this](db::Connection &c) {
            sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, &StatementLog::seen, this);
            return 0;
        }));
    }
    ~StatementLog() { stop(); }
    StatementLog(const StatementLog &) = delete;
    StatementLog &operator=(const StatementLog &) = delete;

    // Ends the count (the barrier job that does so is not counted) and gives every
    // statement seen, in order.
    QStringList stop() {
        if (m_on) {
            test::waitFor(m_db.run([](db::Connection &c) {
                sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
                return 0;
            }));
            m_on = false;
        }
        std::lock_guard lock(m_lock);
        return m_statements;
    }
    // While on, from the UI thread: how many so far, and whether one began so.
    int count() const {
        std::lock_guard lock(m_lock);
        return static_cast<int>(m_statements.size());
    }
    bool contains(const QString &start) const {
        std::lock_guard lock(m_lock);
        for (const QString &sql : m_statements)
            if (sql.startsWith(start))
                return true;
        return false;
    }

private:
    static int seen(unsigned, void *self, void *stmt, void *text) {
        const QString sql = QString::fromUtf8(static_cast<const char *>(text));
        if (!sql.startsWith(QLatin1String("--"))) {
            auto *log = static_cast<StatementLog *>(self);
            std::lock_guard lock(log->m_lock);
            log->m_statements << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(stmt)));
        }
        return 0;
    }
    JournalDatabase &m_db;
    mutable std::mutex m_lock;
    QStringList m_statements;
    bool m_on = true;
};

} // namespace qn::test
