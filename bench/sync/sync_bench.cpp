// First sync of a 10,000-entry journal against the fake cloud on loopback: up to an
// empty account, then down to a second, empty computer; records per second each way,
// beside writing and reading the same rows with SQLite's C API alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <sqlite3.h>

#include "app/store/transaction_runner.h"
#include "tests/sync/sync_device.h"

namespace {

using namespace qn;

// Also the number the checks below expect, as the cloud's sequence and as the second device's
// journal size.
constexpr int kEntries = 10'000;
const QString kUser = QStringLiteral("user-1");
// 2025-01-01T00:00:00Z, the same instant the raw SQLite rows carry as text.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'735'689'600, Qt::UTC);

// Puts all entries into the device's journal in one transaction, three to a day: entries 0 to 2
// fall on 2020-01-01 and entry 9999 falls 3333 days later.
void fill(test::SyncDevice &d) {
    TransactionRunner runner{d.db, d.recorder};
    auto body = [](JournalTx &tx) {
        for (int i = 0; i < kEntries; ++i) {
            EntryDraft draft;
            draft.entryAt = LocalDateTime(2020, 1, 1).date.addDays(i / 3);
            draft.title = QStringLiteral("Entry %1").arg(i);
            // As long as the content column of the raw SQLite rows, so both write 400 characters
            // of text per entry.
            draft.content = QString(400, QLatin1Char('x'));
            JournalDao::insertEntry(tx, draft, kNow);
        }
    };
    test::waitFor(runner.runInTransaction(std::move(body)), 600000);
}

// The part that both directions time; the device is started before it is asked to sync.
void syncFully(test::SyncDevice &d) {
    d.start();
    d.sync();
}

void BM_FirstSyncUp(benchmark::State &state) {
    for (auto _ : state) {
        // Each iteration needs an empty account and a device with everything still to send, so
        // both are made anew, and the filling stays off the clock.
        state.PauseTiming();
        test::FakeCloud cloud;
        cloud.addUser({kUser, std::nullopt, std::nullopt}, QStringLiteral("id"));
        test::SyncDevice a(cloud, kUser, QString(32, QLatin1Char('a')));
        fill(a);
        state.ResumeTiming();
        syncFully(a);
        state.PauseTiming();
        // The account began empty and takes one record per entry, so a full upload leaves nothing
        // pending and the sequence at exactly 10,000.
        if (a.pending() != 0 || cloud.state().sync[kUser].seq() != kEntries)
            state.SkipWithError("not everything went up");
        state.ResumeTiming();
    }
    // kIsRate divides the total by the elapsed time: two iterations are 20,000 records, which over
    // 4 s would show as 5,000 per second.
    state.counters["records/s"] = benchmark::Counter(double(kEntries) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void BM_FirstSyncDown(benchmark::State &state) {
    test::FakeCloud cloud;
    cloud.addUser({kUser, std::nullopt, std::nullopt}, QStringLiteral("id"));
    {
        // The first device lives only in this block; it fills the account once and is gone before
        // the timed loop starts.
        test::SyncDevice a(cloud, kUser, QString(32, QLatin1Char('a')));
        fill(a);
        syncFully(a);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // A new device each time against the same filled cloud, so every iteration has all 10,000
        // records to fetch.
        test::SyncDevice b(cloud, kUser, QString(32, QLatin1Char('b')));
        state.ResumeTiming();
        syncFully(b);
        state.PauseTiming();
        if (b.journal().size() != std::size_t(kEntries))
            state.SkipWithError("not everything came down");
        state.ResumeTiming();
    }
    state.counters["records/s"] = benchmark::Counter(double(kEntries) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

// The same rows written in one transaction and read back, by the C API alone.
void BM_RawSqliteWriteRead(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        // A new directory gives each iteration an empty table; the uids repeat from one iteration
        // to the next and would break the primary key in a kept one.
        QTemporaryDir dir;
        sqlite3 *db = nullptr;
        sqlite3_open((dir.path() + QStringLiteral("/raw.sqlite")).toUtf8().constData(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; CREATE TABLE e(uid TEXT PRIMARY KEY, entry_at TEXT, "
                     "title TEXT, content TEXT, hlc TEXT, created_at TEXT, updated_at TEXT)",
                     nullptr, nullptr, nullptr);
        const QByteArray content(400, 'x');
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO e VALUES(?,?,?,?,?,?,?)", -1, &insert, nullptr);
        for (int i = 0; i < kEntries; ++i) {
            // Zero-padded to 32 characters, so 42 becomes thirty zeros and "42"; the keys are
            // unique and of one length.
            const QByteArray uid = QByteArray::number(i).rightJustified(32, '0');
            const QByteArray title = "Entry " + QByteArray::number(i);
            // uid and title die at the end of this pass while the statement keeps its bindings, so
            // SQLite must copy them. The content and the literals outlive the statement and are
            // bound without a copy.
            sqlite3_bind_text(insert, 1, uid.constData(), int(uid.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, "2020-01-01T00:00", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, title.constData(), int(title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, content.constData(), int(content.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 5, "1735689600000-0000-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", -1,
                              SQLITE_STATIC);
            sqlite3_bind_text(insert, 6, "2025-01-01T00:00:00.000Z", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 7, "2025-01-01T00:00:00.000Z", -1, SQLITE_STATIC);
            sqlite3_step(insert);
            // Readies the statement for the next row; a reset keeps the old bindings, and the next
            // pass replaces all seven.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM e", -1, &select, nullptr);
        // The byte total gives the reading loop a result, which DoNotOptimize below keeps the
        // compiler from dropping.
        std::size_t bytes = 0;
        while (sqlite3_step(select) == SQLITE_ROW)
            for (int c = 0; c < 7; ++c)
                bytes += std::size_t(sqlite3_column_bytes(select, c));
        sqlite3_finalize(select);
        benchmark::DoNotOptimize(bytes);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["records/s"] = benchmark::Counter(double(kEntries) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

// Wall time is measured, and the rates use it too, so time spent waiting counts and not just this
// thread's CPU time. The iteration counts are fixed because the untimed setup is repeated or
// large.
BENCHMARK(BM_FirstSyncUp)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_FirstSyncDown)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_RawSqliteWriteRead)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
