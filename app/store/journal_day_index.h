#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "app/store/sqlite_connection.h"

namespace qn {

struct DayIndex {
    QStringList days; // newest first
    std::vector<std::int64_t> counts;
    std::int64_t total = 0;
    friend bool operator==(const DayIndex &, const DayIndex &) = default;
};

// Days and counts from grouped rows (count, day key): days without entries left out,
// newest first by plain text order.
DayIndex dayIndexFromRows(std::vector<std::pair<std::int64_t, QString>> rows);

// The day index of the whole journal (the empty filter), kept on the database worker so
// that the timeline never rescans the journal for it.
//
// The first read outside a transaction scans and keeps the result. From then on every
// change to entry_model made on the journal's connection moves it, in the same
// transaction: a temporary trigger (part of no file's schema) reports the day of every
// inserted, deleted or re-dated row. That covers the gateway's writes, the sync side's
// received records, cascades and snapshots, and any plain statement alike, with nothing
// to call: a writer only has to run on the journal's connection, inside JournalTx or
// JournalDatabase::transaction/read. Changes wait per transaction level and reach the
// kept index only when the outermost level commits; a rolled-back level or a failed
// statement drops its own. Anything it cannot follow exactly (another program committing
// to the file, seen through data_version; a transaction SQLite ended by itself; a failed
// statement that had already moved rows) makes the next read scan again.
class JournalDayIndex final : public db::ConnectionObserver {
public:
    // Registers the trigger function and the triggers and takes the connection's
    // observer slot. Run once per connection, after the schema is current.
    static void install(db::Connection &c);
    static JournalDayIndex *of(db::Connection &c);

    // The index of every entry. Inside a transaction it scans, so it sees that
    // transaction's own writes, and keeps nothing.
    DayIndex read(db::Connection &c);
    // The next read scans again.
    void invalidate();

    bool isKept() const { return m_kept.has_value(); }
    int scans() const { return m_scans; }

    // What the triggers report.
    void rowDayChanged(const QString &dayKey, std::int64_t delta);

    void levelOpened() override;
    void levelCommitted(int depthAfter) override;
    void levelRolledBack(int depthAfter) override;
    void transactionLost() override;
    void writeEnded(bool succeeded) override;

private:
    explicit JournalDayIndex(db::Connection &c) : m_connection(c) {}
    using Changes = std::map<QString, std::int64_t>;
    void apply(const Changes &changes);

    struct Kept {
        DayIndex index;
        std::int64_t dataVersion = 0;
    };
    db::Connection &m_connection;
    std::optional<Kept> m_kept;
    Changes m_statement;           // of the write statement running now
    std::vector<Changes> m_levels; // one per open transaction level
    int m_scans = 0;
};

} // namespace qn
