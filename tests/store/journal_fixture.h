/*
 * Builds the whole journal store in a temporary folder for each test: database, sync store, clock,
 * notifier, recorder, data access object and repositories. Journal writes made through the DAO or
 * the runner reach the outbox by way of a recorder that can be told to fail, so a test can check
 * both the rows and their sync trail. The helpers start asynchronous database work and block until
 * it finishes, so test bodies read as plain sequential code.
 */
#pragma once

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <atomic>

#include "app/store/entry_repository.h"
#include "app/store/journal_dao.h"
#include "app/store/photo_repository.h"
#include "app/store/prompt_repository.h"
#include "app/store/tag_repository.h"
#include "app/store/transaction_runner.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/outbox_notifier.h"
#include "app/sync/sync_change_recorder.h"
#include "app/sync/sync_store.h"
#include "tests/support/wait.h"

namespace qn::test {

// The real recorder, able to fail its enqueue on demand: a failure after the row is
// written must take the row with it.
class FaultyRecorder final : public JournalChangeRecorder {
public:
    explicit FaultyRecorder(JournalChangeRecorder &real)
        : m_real(real) {}
    QCoro::Task<> ready() override { return m_real.ready(); }
    QString nowText() override { return m_real.nowText(); }
    void enqueue(db::Connection &c, const QString &entity, const QStringList &uids) override {
        // Throws before forwarding, so the real recorder never hears of the failed call.
        if (failEnqueue)
            throw std::runtime_error("outbox write failed");
        m_real.enqueue(c, entity, uids);
    }
    // Atomic, so a test may flip it while enqueue runs on another thread.
    std::atomic<bool> failEnqueue{false};

private:
    // Held by reference: the real recorder has to outlive this one.
    JournalChangeRecorder &m_real;
};

struct OutboxRow {
    QString entity;
    QString uid;
    friend bool operator==(const OutboxRow &, const OutboxRow &) = default;
};

// GoogleTest finds this by argument-dependent lookup and prints entity:uid when a comparison
// fails.
inline void PrintTo(const OutboxRow &r, std::ostream *os) {
    *os << r.entity.toStdString() << ":" << r.uid.toStdString();
}

// Members are built in the order declared, and many keep hold of earlier ones, so that order
// matters. The folder comes first and is therefore removed last, after the database is gone.
struct JournalFixture : ::testing::Test {
    QTemporaryDir dir;
    JournalDatabase db{dir.path()};
    SyncStore syncStore{db};
    HlcClock clock{&syncStore};
    OutboxNotifier notifier{syncStore};
    SyncChangeRecorder realRecorder{syncStore, clock, notifier};
    FaultyRecorder recorder{realRecorder};
    JournalDao dao{db, recorder};
    TransactionRunner runner{db, recorder};
    EntryRepository entries{dao};
    TagRepository tags{dao};
    PromptRepository prompts{dao};
    PhotoRepository photos{dao};
    // Midnight UTC on 1 January 2025, fixed so that stored times are the same on each run.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'735'689'600, QTimeZone::utc());

    JournalFixture() { clock.setNode(QStringLiteral("0123456789abcdef0123456789abcdef")); }
    // As the program quits: the database closes first, so a clock write still waiting on
    // it resumes while the clock and the rest are there; after the members go it would
    // resume on a clock that is gone.
    ~JournalFixture() override { db.close(); }

    // Also carries writes, as clearOutbox does; SQL run this way bypasses the DAO and its
    // recorder.
    template <class F> auto read(F fn) {
        auto work = std::move(fn);
        return qn::test::waitFor(db.run(std::move(work)));
    }

    // Sorted by entity and uid, so expectations do not depend on the order of writes.
    std::vector<OutboxRow> outbox() {
        return read([](db::Connection &c) {
            std::vector<OutboxRow> rows;
            for (const db::Row &r : c.query(
                     QStringLiteral("SELECT entity, uid FROM sync_outbox ORDER BY entity, uid")))
                rows.push_back({r.text("entity"), r.text("uid")});
            return rows;
        });
    }
    void clearOutbox() {
        read([](db::Connection &c) { c.execute(QStringLiteral("DELETE FROM sync_outbox")); });
    }
    // A table name cannot be a bound parameter, hence the concatenation: pass literals. count(*)
    // yields a row even for an empty table.
    std::int64_t count(const char *table) {
        const QString sql = QStringLiteral("SELECT count(*) AS n FROM ") + QLatin1String(table);
        return read([sql](db::Connection &c) { return c.queryOne(sql)->integer("n"); });
    }
    // An empty string also stands for a missing row.
    QString hlcOf(const char *table, std::int64_t id) {
        const QString sql =
            QStringLiteral("SELECT hlc FROM ") + QLatin1String(table) + " WHERE id = ?";
        return read([sql, id](db::Connection &c) {
            auto r = c.queryOne(sql, {id});
            return r ? r->text("hlc") : QString();
        });
    }
    std::optional<SyncTombstoneModelData> tombstone(const QString &entity, const QString &uid) {
        return read(
            [entity, uid](db::Connection &c) { return queries::findTombstone(c, entity, uid); });
    }

    // The notifications of journal writes; the clock's own meta writes are left out.
    static std::vector<QSet<QString>> journalNotifications(const QSignalSpy &spy) {
        std::vector<QSet<QString>> out;
        for (const QList<QVariant> &args : spy) {
            const auto tables = args.at(0).value<QSet<QString>>();
            // Drops a set holding sync_meta alone; one that names sync_meta beside another table
            // is kept.
            if (tables != QSet<QString>{QStringLiteral("sync_meta")})
                out.push_back(tables);
        }
        return out;
    }

    EntryDraft draft(const QString &title, LocalDateTime at = LocalDateTime(2025, 1, 31, 21, 30)) {
        EntryDraft d;
        d.entryAt = at;
        d.title = title;
        d.content = QStringLiteral("content of ") + title;
        return d;
    }
    // Entries made without a time share one, so their order then rests on the id.
    std::int64_t newEntry(const QString &title,
                          LocalDateTime at = LocalDateTime(2025, 1, 31, 21, 30)) {
        return qn::test::waitFor(entries.insertEntry(draft(title, at), now));
    }
};

} // namespace qn::test
