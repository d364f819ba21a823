// Journal query figures on generated journals of 10,000, 100,000 and 1,000,000 entries,
// each beside the same SQL run straight through the SQLite C API with every statement
// prepared once, as ours are (the ratio is our overhead). QN_BENCH_JOURNALS names a folder
// where the generated journals are kept between runs; without it they are made afresh.
//
// The typed-search figures replay a user typing a rare word letter by letter into the
// timeline's search (150 ms debounce, page and day index per query, one worker): the
// time is from the last key to the newest query's result.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <variant>

#include "app/store/day_keys.h"
#include "app/store/entry_repository.h"
#include "app/store/journal_dao.h"
#include "app/store/text_fold.h"
#include "tests/support/wait.h"

namespace {

using namespace qn;

// Reads need no recorder; writes never happen here.
class NoRecorder final : public JournalChangeRecorder {
public:
    // Finishes without suspending, so whatever awaits the recorder goes straight on.
    QCoro::Task<> ready() override { co_return; }
    QString nowText() override { return {}; }
    void enqueue(db::Connection &, const QString &, const QStringList &) override {}
};

// Not among fill()'s words: it is appended to the entries with i % 2500 == 17, so a journal of
// 10,000 holds it four times (17, 2517, 5017, 7517).
constexpr const char *kRareWord = "quixotesco";
// The generated text has it only as "café", so the raw LIKE relies on searchTextOf dropping the
// accent. An entry draws some eighty words out of 33, so most entries hold it.
constexpr const char *kCommonWord = "cafe";
constexpr std::int64_t kCommonTag = 3; // on about one entry in twenty
constexpr std::int64_t kRareTag = 21;  // on one entry in five thousand

using Bind = std::variant<sqlite3_int64, std::string>;

// One generated journal with two ways in: db, dao and entries for our side, and raw, a second
// connection to the same file, for the plain SQL. The member order matters: members go in reverse,
// so entries and dao end before the recorder and database they were built from, and the temporary
// folder goes last, once the files in it are closed.
struct Journal {
    std::unique_ptr<QTemporaryDir> temporary;
    QString folder;
    std::unique_ptr<JournalDatabase> db;
    NoRecorder recorder;
    std::unique_ptr<JournalDao> dao;
    std::unique_ptr<EntryRepository> entries;
    sqlite3 *raw = nullptr;
    std::map<std::string, sqlite3_stmt *> statements; // the raw side's, prepared once
    QString firstDay, lastDay;                        // one month in the middle
    ~Journal() {
        // The statements go first: sqlite3_close refuses with SQLITE_BUSY and leaves the
        // connection open while one of them is still alive.
        for (auto &[sql, s] : statements)
            sqlite3_finalize(s);
        sqlite3_close(raw);
    }
    // The map's [] puts in a null pointer for SQL it has not seen, which marks it as still to be
    // prepared; s is a reference, so the prepare fills the map's own slot. The key is the full
    // text, so two IN lists of different length are two statements.
    sqlite3_stmt *prepared(const std::string &sql) {
        sqlite3_stmt *&s = statements[sql];
        if (!s)
            sqlite3_prepare_v3(raw, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &s,
                               nullptr);
        return s;
    }
};

// Expects empty tables. Dates, photos, the rare word and the rare tag follow from the entry's
// number i; words, moods and the common tags come from the generator.
void fill(db::Connection &c, int size) {
    const QStringList words =
        QStringLiteral(
            "manhã café trabalho reunião caminhada chuva sol amigos família livro filme música "
            "cansado feliz ansioso tranquilo jantar viagem praia montanha cidade projeto ideia "
            "sonho lembrança conversa silêncio jardim gato cachorro bicicleta mercado escola")
            .split(QLatin1Char(' '));
    // The fixed seed gives two journals of one size the same texts, moods and tags, so their
    // figures can be compared; the uids are not drawn from it.
    QRandomGenerator rng(7);
    // One transaction around everything: a commit for each insert would make the large journals
    // far slower to write.
    db::Transaction tx(c);
    // The links below name tags by the numbers 1 to 21, so these rows have to get exactly those
    // ids, in this order.
    for (int t = 1; t <= 21; ++t)
        c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, created_at, "
                                 "hlc) VALUES (?, ?, ?, 0, '')"),
                  {newUid(), QStringLiteral("Tag %1").arg(t), QStringLiteral("tag %1").arg(t)});
    db::Statement entry(
        c,
        QStringLiteral(
            "INSERT INTO entry_model (uid, entry_at, day_key, title, content, mood, search_text, "
            "created_at, updated_at, hlc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '')"));
    // OR IGNORE because an entry's two draws can hit the same tag.
    db::Statement link(c, QStringLiteral("INSERT OR IGNORE INTO entry_tag_model VALUES (?, ?)"));
    db::Statement photo(c, QStringLiteral("INSERT INTO photo_model (uid, entry_id, file_name, "
                                          "position, width, height, created_at, entry_uid, hlc) "
                                          "VALUES (?, ?, ?, ?, 1600, 1200, 0, ?, '')"));
    const std::int64_t start = entryAtToSql(LocalDateTime(2010, 1, 1, 8, 0));
    // i = 6 and i = 7 both land on 3 January 2010 at 08:00, since 7 % 7 == 0 cancels the hour of
    // the second; i = 8 lands on the same day at 10:00. Such ties are what the id in the page
    // order and in the cursor is for.
    for (int i = 0; i < size; ++i) {
        QString content;
        while (content.size() < 600)
            content += words[rng.bounded(words.size())] + QLatin1Char(' ');
        // The loop above leaves a space at the end, so the rare word stands by itself.
        if (i % 2500 == 17)
            content += QLatin1String(kRareWord);
        const QString title = words[rng.bounded(words.size())];
        // Three entries a day, some of them at the very same second.
        const std::int64_t at = start + std::int64_t(i / 3) * 86400 + (i % 3) * 3600 * (i % 7 != 0);
        // Kept, as the photo row repeats it in entry_uid.
        const QString uid = newUid();
        // The rows go in by plain SQL, so the derived columns are worked out here: day_key, which
        // the day index groups by, and search_text, which the searches read. The order is that of
        // the INSERT's columns.
        entry.bind({uid, at, dayKeyOf(entryAtFromSql(at)), title, content,
                    std::int64_t(1 + rng.bounded(5)), searchTextOf(title, QString(), content), at,
                    at});
        entry.run();
        // Read before the next inserts, since a photo's row would replace the connection's last
        // row id.
        const std::int64_t id = c.lastInsertRowId();
        // Half of the entries draw twice from the tags 1 to 20, so one given tag is on 1/2 * (1 -
        // (19/20)^2), about 4.9 % of them. Tag 21 is out of the draw's reach and stays rare.
        if (i % 2 == 0)
            for (int t = 0; t < 2; ++t) {
                link.bind({id, std::int64_t(1 + rng.bounded(20))});
                link.run();
            }
        // Two entries in a journal of 10,000 (11 and 5011), 200 in one of a million. These numbers
        // are odd, so the entries carry no other tag.
        if (i % 5000 == 11) {
            link.bind({id, kRareTag});
            link.run();
        }
        // Only the row is written, no image file: the queries read nothing but the table.
        if (i % 5 == 0) {
            const QString p = newUid();
            photo.bind({p, id, p + ".jpg", std::int64_t(0), uid});
            photo.run();
        }
    }
    tx.commit();
}

// The journal of a size is made by the first benchmark that asks for it and shared by the later
// ones until the process ends. Benchmarks call this before their timing loop, so neither the fill
// nor the opening is in the figures.
Journal &journal(int size) {
    static std::map<int, std::unique_ptr<Journal>> journals;
    auto &slot = journals[size];
    if (slot)
        return *slot;
    slot = std::make_unique<Journal>();
    Journal &j = *slot;
    const QString kept = qEnvironmentVariable("QN_BENCH_JOURNALS");
    if (kept.isEmpty()) {
        j.temporary = std::make_unique<QTemporaryDir>();
        j.folder = j.temporary->path();
    } else {
        // A subfolder for each size, such as 10000, so that the kept journals do not mix.
        j.folder = QDir(kept).filePath(QString::number(size));
    }
    j.db = std::make_unique<JournalDatabase>(j.folder);
    j.dao = std::make_unique<JournalDao>(*j.db, j.recorder);
    j.entries = std::make_unique<EntryRepository>(*j.dao);
    // Only the number of entries decides whether a kept journal is used again. After a change to
    // what fill() writes, the kept folders have to be deleted by hand, or the old content is
    // measured.
    const std::int64_t present = qn::test::waitFor(j.db->run([](db::Connection &c) {
        return c.queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM entry_model"))->integer("n");
    }));
    if (present != size) {
        // A new journal counts 0 and comes through here too. All four tables are emptied, tags
        // included, because fill() inserts its own 21 tags and links to them by number.
        qn::test::waitFor(j.db->run([](db::Connection &c) {
            for (const char *t : {"entry_model", "entry_tag_model", "photo_model", "tag_model"})
                c.execute(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        }));
        // Up to an hour (3,600,000 ms), for the million entries.
        qn::test::waitFor(j.db->run([size](db::Connection &c) { fill(c, size); }), 3'600'000);
    }
    // At three entries a day the journal spans size / 3 days, so size / 6 days is its middle. For
    // 10,000 entries that is 1666 days after 1 January 2010, 25 July 2014, and the month runs from
    // 1 to 31 July.
    const LocalDateTime middle =
        entryAtFromSql(entryAtToSql(LocalDateTime(2010, 1, 1)) + std::int64_t(size / 6) * 86400);
    j.firstDay = dayKeyOf(QDate(middle.date.year(), middle.date.month(), 1));
    j.lastDay = dayKeyOf(QDate(middle.date.year(), middle.date.month(), middle.date.daysInMonth()));
    // Opened on the file our side has just filled, so both sides read the same rows.
    sqlite3_open(j.db->filePath().toUtf8().constData(), &j.raw);
    // The start-up's first query: it opens the journal and leaves the day index kept.
    qn::test::waitFor(j.entries->loadDayIndex(EntryFilter{}), 600000);
    return j;
}

// --- the same SQL, raw ------------------------------------------------------------------

struct RawResult {
    // This and entryAts are filled only when rawRun is told their column. rawPage needs the ids
    // for its tag and photo queries, BM_NextPage_Raw both for its cursor.
    std::vector<sqlite3_int64> ids;
    std::vector<sqlite3_int64> entryAts;
    // A sum over every value read. It means nothing by itself; it goes to DoNotOptimize so that
    // the compiler cannot drop the reads.
    std::int64_t sink = 0;
};

// Steps a prepared statement and touches every column the way a reader would.
RawResult rawRun(Journal &j, const std::string &sql, const std::vector<Bind> &binds,
                 int idColumn = -1, int atColumn = -1) {
    sqlite3_stmt *s = j.prepared(sql);
    // SQLite numbers its parameters from 1, hence i + 1. SQLITE_TRANSIENT has it copy the text,
    // and -1 lets it find the end by the closing zero.
    for (size_t i = 0; i < binds.size(); ++i) {
        if (auto n = std::get_if<sqlite3_int64>(&binds[i]))
            sqlite3_bind_int64(s, int(i) + 1, *n);
        else
            sqlite3_bind_text(s, int(i) + 1, std::get<std::string>(binds[i]).c_str(), -1,
                              SQLITE_TRANSIENT);
    }
    RawResult r;
    const int columns = sqlite3_column_count(s);
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int col = 0; col < columns; ++col) {
            // The byte count and the first byte make sure the text is really fetched: "cafe" adds
            // 4 + 99. An empty text adds 0, and a NULL takes the other branch and reads as 0.
            if (sqlite3_column_type(s, col) == SQLITE_TEXT)
                r.sink += sqlite3_column_bytes(s, col) + *sqlite3_column_text(s, col);
            else
                r.sink += sqlite3_column_int64(s, col);
        }
        if (idColumn >= 0)
            r.ids.push_back(sqlite3_column_int64(s, idColumn));
        if (atColumn >= 0)
            r.entryAts.push_back(sqlite3_column_int64(s, atColumn));
    }
    // The statement stays in the map for the next call. The reset makes it ready to step again but
    // keeps its bindings, so those are cleared separately.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return r;
}

// inList(3) gives "?, ?, ?". For 0 the result is empty, which is why rawPage returns before it
// would ask for a list of no ids.
std::string inList(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += (i ? ", ?" : "?");
    return out;
}

// The columns a timeline row shows, as ours reads them.
const std::string kEntryColumns =
    "id, uid, entry_at, day_key, title, content, prompt_text, mood, created_at, updated_at";
// Ends inside the open parenthesis: the caller adds the placeholders and closes it.
const std::string kTagJoin =
    "SELECT entry_tag_model.entry_id, tag_model.id, tag_model.uid, tag_model.name, "
    "tag_model.created_at "
    "FROM entry_tag_model INNER JOIN tag_model ON tag_model.id = entry_tag_model.tag_id WHERE "
    "entry_tag_model.entry_id IN (";

// where has to hold as many placeholders as binds has values, in the same order; the limit is
// bound after them because its ? comes last in the SQL. With limit 60 it asks for 61 rows, the
// extra one telling whether another page follows, and that row's tags and photos are read as well.
RawResult rawPage(Journal &j, const std::string &where, std::vector<Bind> binds, int limit) {
    binds.push_back(sqlite3_int64(limit + 1));
    // 0 and 2 are the places of id and entry_at in kEntryColumns; whoever reorders that list has
    // to change them too.
    RawResult page = rawRun(j,
                            "SELECT " + kEntryColumns + " FROM entry_model WHERE " + where +
                                " ORDER BY entry_at DESC, id DESC LIMIT ?",
                            binds, 0, 2);
    if (page.ids.empty())
        return page;
    // Both follow-up queries bind these ids. Their SQL depends on how many there are, so full
    // pages share one prepared statement each.
    std::vector<Bind> ids(page.ids.begin(), page.ids.end());
    page.sink += rawRun(j, kTagJoin + inList(page.ids.size()) + ")", ids).sink;
    page.sink +=
        rawRun(j,
               "SELECT id, uid, entry_id, file_name, position, width, height FROM photo_model "
               "WHERE entry_id IN (" +
                   inList(page.ids.size()) + ") ORDER BY position ASC, uid ASC",
               ids)
            .sink;
    return page;
}

// One row for each day that has a match, the newest first: 3,334 rows for 10,000 entries with
// where "1".
RawResult rawDayIndex(Journal &j, const std::string &where, const std::vector<Bind> &binds) {
    return rawRun(j,
                  "SELECT day_key, COUNT(id) AS n FROM entry_model WHERE " + where +
                      " GROUP BY day_key ORDER BY day_key DESC",
                  binds);
}

// "cafe" becomes %cafe%. The leading % rules out an index lookup, so each run goes through the
// texts. The words searched for hold no %, _ or backslash, so they are bound as they are.
const std::string kLike = "1 AND search_text LIKE ('%' || ? || '%') ESCAPE '\\'";
const std::string kTagIn = "1 AND id IN (SELECT entry_id FROM entry_tag_model WHERE tag_id = ?)";

// --- the benchmarks ---------------------------------------------------------------------

// Our side is awaited from one coroutine on the UI thread, as the screens do; the
// harness's own event loop is entered once, not once per iteration.
template <class F> void ours(benchmark::State &state, F run) {
    // The inner coroutine takes pointers as parameters, which are copied into its frame; captures
    // would live in the lambda object instead. What they point to outlives it, since waitFor
    // returns only when the loop is through.
    auto loop = [&state, &run]() -> QCoro::Task<> {
        return [](auto *state, auto *run) -> QCoro::Task<> {
            // The harness starts its clock on entering this loop and stops it on leaving, so
            // entering the event loop is not timed.
            for (auto _ : *state) {
                auto value = co_await (*run)();
                benchmark::DoNotOptimize(value);
            }
        }(&state, &run);
    };
    qn::test::waitFor(loop(), 3'600'000);
}

void BM_FirstPage_Ours(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    const EntryPageRequest first;
    ours(state, [&] { return j.entries->loadEntriesPage(first); });
}
// The 60 here and in the other raw pages has to equal the page size of a default EntryPageRequest,
// or the two sides read different amounts.
void BM_FirstPage_Raw(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rawPage(j, "1", {}, 60).sink);
}

// The same page read on the worker itself, without the hop to it and back: our reading
// against the raw side's alone.
void BM_FirstPage_OnWorker(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    // The whole timing loop is one job for the worker, and this function does not touch state
    // until waitFor returns.
    auto work = [&state](db::Connection &c) {
        const EntryPageRequest first;
        for (auto _ : state)
            benchmark::DoNotOptimize(queries::loadEntriesPage(c, first).entries.size());
    };
    qn::test::waitFor(j.db->run(std::move(work)), 3'600'000);
}

void BM_NextPage_Ours(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    const EntryPage first = qn::test::waitFor(j.entries->loadEntriesPage(EntryPageRequest{}));
    EntryPageRequest next;
    // The cursor is the last entry's time together with its id: entries share a second, so by time
    // alone the next page would skip or repeat some.
    next.after = EntryCursor{first.entries.back().entry.entryAt, first.entries.back().entry.id};
    ours(state, [&] { return j.entries->loadEntriesPage(next); });
}
void BM_NextPage_Raw(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    const RawResult first = rawPage(j, "1", {}, 60);
    // Index 59 is the page's 60th and last row. The vectors hold 61, and a cursor from the extra
    // one would start the next page at the 62nd entry.
    const sqlite3_int64 t = first.entryAts[59], id = first.ids[59];
    // The pair is compared as a whole, time first and id on a tie, just as the page is ordered.
    for (auto _ : state)
        benchmark::DoNotOptimize(rawPage(j, "1 AND (entry_at, id) < (?, ?)", {t, id}, 60).sink);
}

// The kept index read again; the first read of a journal just opened, and pages deep down,
// are timeline_bench's.
void BM_DayIndex_Ours(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    const EntryFilter none;
    ours(state, [&] { return j.entries->loadDayIndex(none); });
}
// No result is kept on this side: each iteration groups the whole table again.
void BM_DayIndex_Raw(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rawDayIndex(j, "1", {}).sink);
}

// Page and day index of one filter, as the timeline loads them. With a second filter,
// the two take turns, so that no query finds the matches of the one before it.
void filteredOurs(benchmark::State &state, EntryFilter f,
                  std::optional<EntryFilter> other = std::nullopt) {
    Journal &j = journal(int(state.range(0)));
    bool turn = false;
    // f and other are copied into each call's coroutine; turn is shared by pointer, so that it
    // carries over from one call to the next.
    ours(state, [&j, &turn, f, other]() {
        return [](Journal *j, bool *turn, EntryFilter f,
                  std::optional<EntryFilter> other) -> QCoro::Task<std::size_t> {
            EntryPageRequest r;
            // turn starts false and is flipped before it is read, so the first call takes other,
            // the second f, and so on. Without other it is never flipped. The day index below
            // reuses r.filter, so both reads are of the same filter.
            r.filter = other && (*turn = !*turn) ? *other : f;
            const EntryPage page = co_await j->entries->loadEntriesPage(r);
            const DayIndex index = co_await j->entries->loadDayIndex(r.filter);
            co_return page.entries.size() + size_t(index.total);
        }(&j, &turn, f, other);
    });
}
// Needs no second filter to take turns with, since rawRun keeps statements but no results. where
// has exactly one placeholder, bound in both queries.
void filteredRaw(benchmark::State &state, const std::string &where, const Bind &bind) {
    Journal &j = journal(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawPage(j, where, {bind}, 60).sink);
        benchmark::DoNotOptimize(rawDayIndex(j, where, {bind}).sink);
    }
}
EntryFilter words(const char *w) {
    EntryFilter f;
    f.text = QString::fromLatin1(w);
    return f;
}
EntryFilter tag(std::int64_t id) {
    EntryFilter f;
    f.tagId = id;
    return f;
}
// "quixotesc" is the start of the rare word and finds the same entries, so both turns cost the
// same kind of work.
void BM_SearchRare_Ours(benchmark::State &s) {
    filteredOurs(s, words(kRareWord), words("quixotesc"));
}
void BM_SearchRare_Raw(benchmark::State &s) {
    filteredRaw(s, kLike, std::string(kRareWord));
}
// "caf" finds the same entries as "cafe", as no other generated word contains it.
void BM_SearchCommon_Ours(benchmark::State &s) {
    filteredOurs(s, words(kCommonWord), words("caf"));
}
// A search read again with nothing written in between: its page and day index are kept.
void BM_SearchRepeated_Ours(benchmark::State &s) {
    filteredOurs(s, words(kRareWord));
}
void BM_SearchCommon_Raw(benchmark::State &s) {
    filteredRaw(s, kLike, std::string(kCommonWord));
}
void BM_TagCommon_Ours(benchmark::State &s) {
    filteredOurs(s, tag(kCommonTag));
}
void BM_TagCommon_Raw(benchmark::State &s) {
    filteredRaw(s, kTagIn, sqlite3_int64(kCommonTag));
}
void BM_TagRare_Ours(benchmark::State &s) {
    filteredOurs(s, tag(kRareTag));
}
void BM_TagRare_Raw(benchmark::State &s) {
    filteredRaw(s, kTagIn, sqlite3_int64(kRareTag));
}

// Together with BM_TagDayIndex_Ours this splits BM_TagCommon_Ours into its two reads.
void BM_TagPage_Ours(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    EntryPageRequest r;
    r.filter = tag(kCommonTag);
    ours(state, [&] { return j.entries->loadEntriesPage(r); });
}
void BM_TagPage_Raw(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rawPage(j, kTagIn, {sqlite3_int64(kCommonTag)}, 60).sink);
}
void BM_TagDayIndex_Ours(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    const EntryFilter f = tag(kCommonTag);
    ours(state, [&] { return j.entries->loadDayIndex(f); });
}
void BM_TagDayIndex_Raw(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rawDayIndex(j, kTagIn, {sqlite3_int64(kCommonTag)}).sink);
}

void BM_MonthMoods_Ours(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    ours(state, [&] { return j.entries->monthMoods(j.firstDay, j.lastDay); });
}
// BETWEEN includes both ends, and the keys are compared as text, which works because day keys sort
// as their dates do. July 2014, the month for 10,000 entries, gives 31 * 3 = 93 rows.
void BM_MonthMoods_Raw(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            rawRun(j,
                   "SELECT day_key, mood FROM entry_model WHERE day_key BETWEEN ? AND ? "
                   "ORDER BY entry_at ASC, id ASC",
                   {j.firstDay.toStdString(), j.lastDay.toStdString()})
                .sink);
}

// A user types the rare word letter by letter, one key every `interval` ms. Each key
// restarts the 150 ms debounce; each query that fires loads a page and the day index,
// on a lane when `lane` is set (a newer query replaces the older), else one after
// another as plain reads. The result counts once the newest query's day index is in.
void typedSearch(benchmark::State &state, bool onLane) {
    Journal &j = journal(int(state.range(0)));
    const int interval = int(state.range(1));
    const QString word = QString::fromLatin1(kRareWord);
    for (auto _ : state) {
        ReadLane lane;
        // generation numbers the queries started and shown is the newest one finished. shown
        // starts at -1, so the two differ until a query has come through.
        int generation = 0, shown = -1, typed = 0;
        QString text;
        QElapsedTimer sinceLastKey;
        std::vector<QCoro::Task<>> queries;
        const auto query = [&j, &generation,
                            &shown](EntryFilter f, int mine,
                                    std::optional<ReadLane> lane) -> QCoro::Task<> {
            // mine is this query's own number, fixed when it starts, while generation is read
            // through the pointer and moves on; when they differ, a newer query has started.
            return [](auto *j, auto *generation, auto *shown, EntryFilter f, int mine,
                      std::optional<ReadLane> lane) -> QCoro::Task<> {
                EntryPageRequest r;
                r.filter = f;
                try {
                    const EntryPage page = lane ? co_await j->entries->loadEntriesPage(r, *lane)
                                                : co_await j->entries->loadEntriesPage(r);
                    if (mine != *generation)
                        co_return; // a newer query is on its way; this one's day index is not
                                   // needed
                    const DayIndex index = lane ? co_await j->entries->loadDayIndex(f, *lane)
                                                : co_await j->entries->loadDayIndex(f);
                    benchmark::DoNotOptimize(page.entries.size() + size_t(index.total));
                } catch (const ReadReplacedError &) {
                    // A newer read took this one's place on the lane. That is expected here, and
                    // shown stays as it is.
                    co_return;
                }
                // Compared again, since a newer query can have started while the day index was
                // being read.
                if (mine == *generation)
                    *shown = mine;
            }(&j, &generation, &shown, std::move(f), std::move(mine), std::move(lane));
        };
        QTimer debounce;
        // Each start() begins the 150 ms anew. With keys every 100 ms it runs out only after the
        // last one, so one query is made; with keys every 200 ms it runs out after each of the ten
        // letters, which makes ten.
        debounce.setSingleShot(true);
        debounce.setInterval(150);
        QObject::connect(&debounce, &QTimer::timeout, [&] {
            EntryFilter f;
            f.text = text;
            queries.push_back(query(f, ++generation, onLane ? std::optional(lane) : std::nullopt));
        });
        QTimer keys;
        keys.setInterval(interval);
        QObject::connect(&keys, &QTimer::timeout, [&] {
            text = word.left(++typed);
            // Restarted at every key, so in the end it counts from the last one. The 150 ms
            // debounce is therefore part of each figure.
            sinceLastKey.start();
            debounce.start();
            if (typed == int(word.size()))
                keys.stop();
        });
        keys.start();
        qn::test::waitUntil(
            [&] {
                // The debounce has to be checked as well: right after the last key, shown can
                // still equal generation from the query before, and the round would end without
                // the full word's query.
                return typed == int(word.size()) && !debounce.isActive() && shown == generation;
            },
            600000);
        // Given by hand, in seconds, because the round's own duration is mostly typing. It counts
        // only with UseManualTime at the registration.
        state.SetIterationTime(double(sinceLastKey.nsecsElapsed()) / 1e9);
        // Stale work drains before the next round, and a write makes its searches scan
        // afresh rather than find this round's matches.
        qn::test::waitFor(j.db->run([](db::Connection &c) {
            // Sets the name to itself: a write as far as SQLite is concerned, with the data left
            // as it was for the next round.
            c.execute(QStringLiteral("UPDATE tag_model SET name = name WHERE id = 1"));
        }),
                          600000);
    }
}
void BM_TypedSearch_Lane(benchmark::State &s) {
    typedSearch(s, true);
}
void BM_TypedSearch_Queued(benchmark::State &s) {
    typedSearch(s, false);
}

// Registers both sides with the same sizes, so BM_name_Ours and BM_name_Raw must both exist. Real
// time is used because our side works on another thread, whose work the calling thread's CPU time
// would miss.
#define QN_PAIR(name)                                                                              \
    BENCHMARK(BM_##name##_Ours)                                                                    \
        ->Arg(10000)                                                                               \
        ->Arg(100000)                                                                              \
        ->Arg(1000000)                                                                             \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime();                                                                           \
    BENCHMARK(BM_##name##_Raw)                                                                     \
        ->Arg(10000)                                                                               \
        ->Arg(100000)                                                                              \
        ->Arg(1000000)                                                                             \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime();
QN_PAIR(FirstPage)
BENCHMARK(BM_FirstPage_OnWorker)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
QN_PAIR(NextPage)
QN_PAIR(MonthMoods)
QN_PAIR(DayIndex)
QN_PAIR(TagCommon)
QN_PAIR(TagRare)
QN_PAIR(TagPage)
QN_PAIR(TagDayIndex)
QN_PAIR(SearchRare)
QN_PAIR(SearchCommon)
BENCHMARK(BM_SearchRepeated_Ours)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Three sizes by two key intervals make six runs. The count is fixed at three since a round at 200
// ms types for 2 s, far longer than the time it reports, from which the harness would otherwise
// work out how many rounds to do.
BENCHMARK(BM_TypedSearch_Lane)
    ->ArgsProduct({{10000, 100000, 1000000}, {100, 200}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedSearch_Queued)
    ->ArgsProduct({{10000, 100000, 1000000}, {100, 200}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Has to exist before the benchmarks run: their waits and timers need the application's event
    // loop.
    QCoreApplication app(argc, argv);
    // Takes the harness's own flags, such as --benchmark_filter, out of argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
