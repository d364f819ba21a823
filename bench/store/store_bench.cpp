// Journal database figures: bulk inserts through our layer against the raw SQLite C API,
// and the open + upgrade of a large version-1 file.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <sqlite3.h>

#include "app/store/day_keys.h"
#include "app/store/journal_database.h"
#include "app/store/row_records.h"
#include "app/store/text_fold.h"
#include "tests/store/v1_journal.h"
#include "tests/support/wait.h"

namespace {

using namespace qn;

// Generates one set of made-up entries on first use and feeds it to three timings: inserting it
// through the store, inserting it with plain SQLite calls, and opening an old-format file filled
// with it. The two insert timings bind the same values in the same order of tables, so their rows
// per second can be set side by side. Each iteration starts from a fresh temporary folder,
// prepared while the clock is stopped, because rows or an upgrade left by an earlier iteration
// would change the work. This constant sets the number of entries for all three.
constexpr int kEntries = 100'000;

// Times are held as the integers the columns store. The raw side binds them as they are, while the
// store's side turns them back into typed values for its row records.
struct GeneratedEntry {
    QString uid, dayKey, title, content, searchText;
    std::int64_t entryAt, createdAt, mood;
    std::vector<std::int64_t> tagIds;
    std::vector<QString> photoUids;
};

// The static is filled by the first call and then shared by reference. Callers ask for it before
// their timing loop, so generating the text is not part of any figure.
const std::vector<GeneratedEntry> &journal() {
    static const std::vector<GeneratedEntry> entries = [] {
        const QStringList words =
            QStringLiteral(
                "manhã café trabalho reunião caminhada chuva sol amigos família livro filme música "
                "cansado feliz ansioso tranquilo jantar viagem praia montanha cidade projeto ideia "
                "sonho lembrança conversa silêncio jardim gato cachorro bicicleta mercado escola")
                .split(QLatin1Char(' '));
        // The fixed seed makes the draws taken from this generator, such as words, times and
        // moods, repeat from run to run, so figures of different runs rest on like data.
        QRandomGenerator rng(42);
        std::vector<GeneratedEntry> out;
        out.reserve(kEntries);
        const std::int64_t start = entryAtToSql(LocalDateTime(2015, 1, 1, 8, 0));
        for (int i = 0; i < kEntries; ++i) {
            GeneratedEntry e;
            e.uid = newUid();
            // Each entry has a slot of 7200 with a random offset of 0 to 3599, so times rise
            // strictly with i: entry 0 falls in start + 0 to 3599, entry 1 in start + 7200 to
            // 10799.
            e.entryAt = start + std::int64_t(i) * 3600 * 2 + rng.bounded(3600);
            e.dayKey = dayKeyOf(entryAtFromSql(e.entryAt));
            e.title = words[rng.bounded(words.size())] + QLatin1Char(' ') +
                      words[rng.bounded(words.size())];
            QString content;
            // Whole words are added until the length reaches 600 UTF-16 units, so texts end a
            // little past 600 and differ in length. About one word in twelve closes a sentence and
            // a line.
            while (content.size() < 600)
                content += words[rng.bounded(words.size())] + (rng.bounded(12) == 0 ? ".\n" : " ");
            e.content = content;
            // Worked out here so that the cost of making the search text stays out of both insert
            // figures.
            e.searchText = searchTextOf(e.title, QString(), e.content);
            e.createdAt = e.entryAt;
            e.mood = 1 + rng.bounded(5);
            // Every second entry gets one to three tags. The bound is drawn again at each test,
            // but t = 0 always passes and t = 3 never does. Each t has its own range of ids (1 to
            // 7, 8 to 14, 15 to 21), so an entry cannot hold the same tag twice.
            if (i % 2 == 0)
                for (int t = 0; t < 1 + rng.bounded(3); ++t)
                    e.tagIds.push_back(1 + t * 7 + rng.bounded(7));
            // Every fifth entry gets one to three photos, by the same kind of loop. Entry 10
            // therefore has both tags and photos, and entry 5 photos alone.
            if (i % 5 == 0)
                for (int p = 0; p < 1 + rng.bounded(3); ++p)
                    e.photoUids.push_back(newUid());
            out.push_back(std::move(e));
        }
        return out;
    }();
    return entries;
}

// Counts rows over all three tables, not entries: one with two tags and one photo adds 4.
std::int64_t rowsOf(const std::vector<GeneratedEntry> &entries) {
    std::int64_t n = 0;
    for (const GeneratedEntry &e : entries)
        n += 1 + std::int64_t(e.tagIds.size()) + std::int64_t(e.photoUids.size());
    return n;
}

// Through the store's own layer: partial rows, integrity checks, bound parameters, one
// transaction on the database worker.
void BM_InsertEntries_OurLayer(benchmark::State &state) {
    const auto &entries = journal();
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before the database so that it is destroyed after it: the database goes first,
        // then the folder that holds its file.
        QTemporaryDir dir;
        JournalDatabase db(dir.path());
        // A first read is awaited with the clock stopped, so that the work needed before a read
        // can answer is not charged to the inserts.
        qn::test::waitFor(db.run([](db::Connection &c) { return readUserVersion(c); }));
        state.ResumeTiming();
        // Captures the entries by reference, which holds on the worker thread because they are
        // static and are only read.
        auto work = [&entries](db::Connection &c) {
            for (const GeneratedEntry &e : entries) {
                EntryModelCompanion row;
                row.uid = e.uid;
                row.entryAt = entryAtFromSql(e.entryAt);
                row.dayKey = e.dayKey;
                row.title = e.title;
                row.content = e.content;
                row.promptText = std::optional<QString>();
                row.mood = std::optional<std::int64_t>(e.mood);
                row.searchText = e.searchText;
                row.createdAt = instantFromSql(e.createdAt);
                row.updatedAt = instantFromSql(e.createdAt);
                // The same constant is bound on the raw side, so both write equal bytes to this
                // column.
                row.hlc = QStringLiteral("0000000000000-0000-00000000000000000000000000000000");
                // The entry goes in first because its new id is what the tag and photo rows below
                // refer to.
                const std::int64_t id = insertRow(c, entryModelTable(), companionColumns(row));
                for (std::int64_t tag : e.tagIds)
                    insertRow(c, entryTagModelTable(),
                              companionColumns(EntryTagModelCompanion{id, tag, {}}));
                std::int64_t position = 0;
                for (const QString &p : e.photoUids) {
                    PhotoModelCompanion photo;
                    photo.uid = p;
                    photo.entryId = id;
                    photo.fileName = p + QStringLiteral(".jpg");
                    photo.position = position++;
                    photo.width = 1600;
                    photo.height = 1200;
                    photo.createdAt = instantFromSql(e.createdAt);
                    photo.entryUid = e.uid;
                    insertRow(c, photoModelTable(), companionColumns(photo));
                }
            }
        };
        qn::test::waitFor(db.transaction(std::move(work)), 600000);
    }
    // The total over all iterations is given, and kIsRate divides it by the measured time.
    state.counters["rows/s"] = benchmark::Counter(double(rowsOf(entries)) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

// The length is passed in bytes, two for each UTF-16 unit. SQLITE_TRANSIENT makes SQLite take its
// own copy, which is needed because some callers pass a temporary, such as the photo's file name,
// that is gone before the statement is stepped.
void bindText(sqlite3_stmt *s, int i, const QString &t) {
    sqlite3_bind_text16(s, i, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
}

// The same rows by the raw C API: statements prepared once, no checks, no worker.
void BM_InsertEntries_RawSqlite(benchmark::State &state) {
    const auto &entries = journal();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        {
            // Opened only to have the store create the file and its tables. The inner block closes
            // it before the raw connection opens the same file.
            JournalDatabase schema(dir.path());
            qn::test::waitFor(schema.run([](db::Connection &c) { return readUserVersion(c); }));
        }
        sqlite3 *db = nullptr;
        sqlite3_open(dir.filePath("quillnest.sqlite").toUtf8().constData(), &db);
        state.ResumeTiming();
        sqlite3_stmt *entry = nullptr, *link = nullptr, *photo = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO entry_model (uid, entry_at, day_key, title, content, "
                           "prompt_text, mood, search_text, created_at, updated_at, hlc) VALUES "
                           "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &entry, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO entry_tag_model (entry_id, tag_id) VALUES (?, ?)", -1,
                           &link, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO photo_model (uid, entry_id, file_name, position, width, "
                           "height, created_at, entry_uid) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &photo, nullptr);
        const QString hlc = QStringLiteral("0000000000000-0000-00000000000000000000000000000000");
        // One transaction around all the rows, as on the store's side; without it each insert
        // would commit by itself.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const GeneratedEntry &e : entries) {
            bindText(entry, 1, e.uid);
            sqlite3_bind_int64(entry, 2, e.entryAt);
            bindText(entry, 3, e.dayKey);
            bindText(entry, 4, e.title);
            bindText(entry, 5, e.content);
            sqlite3_bind_null(entry, 6);
            sqlite3_bind_int64(entry, 7, e.mood);
            bindText(entry, 8, e.searchText);
            sqlite3_bind_int64(entry, 9, e.createdAt);
            sqlite3_bind_int64(entry, 10, e.createdAt);
            bindText(entry, 11, hlc);
            sqlite3_step(entry);
            // A stepped statement must be reset before it takes new bindings; the next round binds
            // the same one again.
            sqlite3_reset(entry);
            // Read before any tag or photo is inserted, since those inserts can change the
            // connection's last row id.
            const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
            for (std::int64_t tag : e.tagIds) {
                sqlite3_bind_int64(link, 1, id);
                sqlite3_bind_int64(link, 2, tag);
                sqlite3_step(link);
                sqlite3_reset(link);
            }
            int position = 0;
            for (const QString &p : e.photoUids) {
                bindText(photo, 1, p);
                sqlite3_bind_int64(photo, 2, id);
                bindText(photo, 3, p + QStringLiteral(".jpg"));
                sqlite3_bind_int64(photo, 4, position++);
                sqlite3_bind_int64(photo, 5, 1600);
                sqlite3_bind_int64(photo, 6, 1200);
                sqlite3_bind_int64(photo, 7, e.createdAt);
                bindText(photo, 8, e.uid);
                sqlite3_step(photo);
                sqlite3_reset(photo);
            }
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Statements are finalized before the close, because sqlite3_close refuses a connection
        // that still has some.
        sqlite3_finalize(entry);
        sqlite3_finalize(link);
        sqlite3_finalize(photo);
        sqlite3_close(db);
    }
    state.counters["rows/s"] = benchmark::Counter(double(rowsOf(entries)) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

// Opening a 100,000-entry version-1 file: the upgrade rebuilds two tables, adds columns
// and back-fills every stamp in one transaction.
void BM_OpenAndUpgradeVersion1(benchmark::State &state) {
    const auto &entries = journal();
    // Lives outside the timing loop because every iteration copies the file kept in it.
    QTemporaryDir source;
    const QString original = source.filePath("v1.sqlite");
    qn::test::writeVersion1Journal(original);
    {
        // The block ends the statements, the transaction and the connection, in that order, before
        // the file is copied.
        db::Connection c(original);
        db::Transaction tx(c);
        // Names no hlc column, and the photo insert below no entry_uid; both are filled by the
        // insert timings above.
        db::Statement entry(
            c, QStringLiteral("INSERT INTO entry_model (uid, entry_at, day_key, title, content, "
                              "mood, search_text, "
                              "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        db::Statement photo(c, QStringLiteral("INSERT INTO photo_model (uid, entry_id, file_name, "
                                              "position, width, height, created_at) "
                                              "VALUES (?, ?, ?, ?, 1600, 1200, ?)"));
        db::Statement link(c,
                           QStringLiteral("INSERT OR IGNORE INTO entry_tag_model VALUES (?, ?)"));
        for (const GeneratedEntry &e : entries) {
            entry.bind({e.uid, e.entryAt, e.dayKey, e.title, e.content, e.mood, e.searchText,
                        e.createdAt, e.createdAt});
            entry.run();
            const std::int64_t id = c.lastInsertRowId();
            for (std::int64_t t : e.tagIds) {
                link.bind({id, t});
                link.run();
            }
            std::int64_t position = 0;
            for (const QString &p : e.photoUids) {
                photo.bind({p, id, p + ".jpg", position++, e.createdAt});
                photo.run();
            }
        }
        // The entries use tag ids from 1 to 21, so thirty tags are more than they refer to.
        for (int t = 1; t <= 30; ++t)
            c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, "
                                     "created_at) VALUES (?, ?, ?, 0)"),
                      {newUid(), QStringLiteral("Tag %1").arg(t), QStringLiteral("tag %1").arg(t)});
        tx.commit();
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        // A new copy each time, because opening upgrades the file in place and a second opening
        // would find nothing left to do. It takes the file name the store looks for in its folder.
        QFile::copy(original, dir.filePath("quillnest.sqlite"));
        JournalDatabase db(dir.path());
        state.ResumeTiming();
        // The timed stretch ends when this first read answers, which it can do only once the file
        // is open.
        const int version =
            qn::test::waitFor(db.run([](db::Connection &c) { return readUserVersion(c); }), 600000);
        benchmark::DoNotOptimize(version);
    }
}

// Real time is needed because the store works on its own thread, which the default CPU time of the
// calling thread would miss. Three fixed iterations keep the run short, as each one handles the
// whole set.
BENCHMARK(BM_InsertEntries_OurLayer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_InsertEntries_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpenAndUpgradeVersion1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    // Created before any benchmark runs, since Qt's event loop needs an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
