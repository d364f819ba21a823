#include "app/store/journal_day_index.h"

#include <sqlite3.h>

#include "app/store/stable_order.h"

namespace qn {
namespace {

bool newerFirst(const QString &a, const QString &b) {
    return QString::compare(a, b, Qt::CaseSensitive) > 0;
}

void dayIndexChangeFunction(sqlite3_context *context, int argc, sqlite3_value **argv) {
    auto *index = static_cast<JournalDayIndex *>(sqlite3_user_data(context));
    if (argc != 2)
        return;
    // Read as the scan reads it, so a day key of another storage class lands alike.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    index->rowDayChanged(QString::fromUtf8(text, text ? bytes : 0), sqlite3_value_int64(argv[1]));
}

const char *const kTriggers[] = {
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_day_index_insert AFTER INSERT ON main.entry_model "
    "BEGIN SELECT qn_day_index_change(NEW.day_key, 1); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_day_index_delete AFTER DELETE ON main.entry_model "
    "BEGIN SELECT qn_day_index_change(OLD.day_key, -1); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS qn_day_index_move AFTER UPDATE OF day_key ON "
    "main.entry_model WHEN OLD.day_key IS NOT NEW.day_key BEGIN "
    "SELECT qn_day_index_change(OLD.day_key, -1); SELECT qn_day_index_change(NEW.day_key, 1); END",
};

} // namespace

void JournalDayIndex::install(db::Connection &c) {
    std::unique_ptr<JournalDayIndex> index(new JournalDayIndex(c));
    // Direct-only: the file's own schema can never call it; temporary triggers may.
    const int rc = sqlite3_create_function_v2(c.handle(), "qn_day_index_change", 2,
                                              SQLITE_UTF8 | SQLITE_DIRECTONLY, index.get(),
                                              dayIndexChangeFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        c.fail(rc);
    // A row that REPLACE pushes out must be counted as deleted.
    c.execute(QStringLiteral("PRAGMA recursive_triggers = ON"));
    for (const char *sql : kTriggers)
        c.execute(QString::fromLatin1(sql));
    c.setObserver(std::move(index));
}

JournalDayIndex *JournalDayIndex::of(db::Connection &c) {
    return dynamic_cast<JournalDayIndex *>(c.observer());
}

DayIndex dayIndexFromRows(std::vector<std::pair<std::int64_t, QString>> rows) {
    std::erase_if(rows, [](const auto &r) { return r.first < 1; });
    const auto order = [](const auto &a, const auto &b) { return newerFirst(a.second, b.second); };
    // SQLite already grouped them newest first; sort only when its collation disagreed.
    if (!std::is_sorted(rows.begin(), rows.end(), order))
        sortKeepingTies(rows, order);
    DayIndex index;
    index.days.reserve(qsizetype(rows.size()));
    index.counts.reserve(rows.size());
    for (auto &[count, day] : rows) {
        index.days << std::move(day);
        index.counts.push_back(count);
        index.total += count;
    }
    return index;
}

DayIndex JournalDayIndex::read(db::Connection &c) {
    // The same statement as the grouped scan of the empty filter.
    const auto scan = [&c] {
        std::vector<std::pair<std::int64_t, QString>> rows;
        db::Statement &s = c.cached(QStringLiteral(
            "SELECT day_key, COUNT(id) AS n FROM entry_model WHERE 1 GROUP BY day_key ORDER BY day_key DESC"));
        s.bind(db::Params{});
        while (s.step())
            rows.emplace_back(s.columnInteger(1), s.columnText(0));
        s.reset();
        return dayIndexFromRows(std::move(rows));
    };
    if (c.inTransaction())
        return scan();
    db::Statement &version = c.cached(QStringLiteral("PRAGMA data_version"));
    version.bind(db::Params{});
    const std::int64_t dataVersion = version.step() ? version.columnInteger(0) : -1;
    version.reset();
    if (m_kept && m_kept->dataVersion == dataVersion)
        return m_kept->index;
    // The version is read before the scan: a commit elsewhere in between only costs a
    // second scan later, never a stale index.
    ++m_scans;
    m_kept = Kept{scan(), dataVersion};
    return m_kept->index;
}

void JournalDayIndex::invalidate() {
    m_kept.reset();
    m_statement.clear();
    for (Changes &level : m_levels)
        level.clear();
}

void JournalDayIndex::rowDayChanged(const QString &dayKey, std::int64_t delta) {
    if (m_kept)
        m_statement[dayKey] += delta;
}

void JournalDayIndex::levelOpened() { m_levels.emplace_back(); }

void JournalDayIndex::levelCommitted(int depthAfter) {
    if (m_levels.empty()) {
        invalidate();
        return;
    }
    Changes level = std::move(m_levels.back());
    m_levels.pop_back();
    if (depthAfter > 0 && !m_levels.empty()) {
        for (const auto &[day, delta] : level)
            m_levels.back()[day] += delta;
    } else {
        apply(level);
    }
}

void JournalDayIndex::levelRolledBack(int) {
    if (!m_levels.empty())
        m_levels.pop_back();
}

void JournalDayIndex::transactionLost() {
    m_levels.clear();
    invalidate();
}

void JournalDayIndex::writeEnded(bool succeeded) {
    if (!succeeded) {
        // A failed statement that had already moved rows may have kept some of them
        // (OR FAIL): only a scan knows.
        if (!m_statement.empty())
            invalidate();
        // SQLite may have ended the whole transaction by itself.
        if (!m_levels.empty() && sqlite3_get_autocommit(m_connection.handle()))
            transactionLost();
        return;
    }
    if (m_statement.empty())
        return;
    Changes changes = std::exchange(m_statement, {});
    const bool sqliteInTransaction = !sqlite3_get_autocommit(m_connection.handle());
    if (!m_levels.empty()) {
        for (const auto &[day, delta] : changes)
            m_levels.back()[day] += delta;
    } else if (sqliteInTransaction) {
        invalidate(); // a transaction begun behind the connection's back: not followed
    } else {
        apply(changes);
    }
}

void JournalDayIndex::apply(const Changes &changes) {
    if (!m_kept || changes.empty())
        return;
    DayIndex &index = m_kept->index;
    const auto position = [&index](const QString &day) {
        return qsizetype(std::lower_bound(index.days.cbegin(), index.days.cend(), day, newerFirst) -
                         index.days.cbegin());
    };
    if (changes.size() <= 16) {
        // An edit or two: find each day, no copy of the rest.
        for (const auto &[day, delta] : changes) {
            const qsizetype i = position(day);
            const bool present = i < index.days.size() && index.days[i] == day;
            const std::int64_t count = delta + (present ? index.counts[size_t(i)] : 0);
            if (count < 0) {
                invalidate(); // more rows left a day than it held: no longer trusted
                return;
            }
            index.total += delta;
            if (present && count == 0) {
                index.days.removeAt(i);
                index.counts.erase(index.counts.begin() + i);
            } else if (present) {
                index.counts[size_t(i)] = count;
            } else if (count > 0) {
                index.days.insert(i, day);
                index.counts.insert(index.counts.begin() + i, count);
            }
        }
        return;
    }
    // Many days at once (an import, a sync snapshot): one merge of both orders. Changes
    // come in ascending key order; the index is newest first.
    DayIndex merged;
    merged.days.reserve(index.days.size() + qsizetype(changes.size()));
    merged.counts.reserve(index.counts.size() + changes.size());
    const auto keep = [&merged](const QString &day, std::int64_t count) {
        merged.days << day;
        merged.counts.push_back(count);
        merged.total += count;
    };
    qsizetype i = 0;
    auto change = changes.rbegin();
    while (i < index.days.size() || change != changes.rend()) {
        if (change == changes.rend() ||
            (i < index.days.size() && newerFirst(index.days[i], change->first))) {
            keep(index.days[i], index.counts[size_t(i)]);
            ++i;
            continue;
        }
        const QString &day = change->first;
        std::int64_t count = change->second;
        if (i < index.days.size() && index.days[i] == day) {
            count += index.counts[size_t(i)];
            ++i;
        }
        if (count < 0) {
            invalidate();
            return;
        }
        if (count > 0)
            keep(day, count);
        ++change;
    }
    index = std::move(merged);
}

} // namespace qn
