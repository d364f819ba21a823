// Journal query figures on generated journals of 10,000 and 100,000 entries, each beside
// the same SQL run straight through the SQLite C API (the ratio is our overhead).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <sqlite3.h>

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
    QCoro::Task<> ready() override { co_return; }
    QString nowText() override { return {}; }
    void enqueue(db::Connection &, const QString &, const QStringList &) override {}
};

constexpr const char *kRareWord = "quixotesco";
constexpr const char *kCommonWord = "cafe";

struct Journal {
    QTemporaryDir dir;
    std::unique_ptr<JournalDatabase> db;
    NoRecorder recorder;
    std::unique_ptr<JournalDao> dao;
    std::unique_ptr<EntryRepository> entries;
    sqlite3 *raw = nullptr;
    std::int64_t tagId = 0;
    QString firstDay, lastDay; // one month in the middle
    ~Journal() { sqlite3_close(raw); }
};

Journal &journal(int size) {
    static std::map<int, std::unique_ptr<Journal>> journals;
    auto &slot = journals[size];
    if (slot)
        return *slot;
    slot = std::make_unique<Journal>();
    Journal &j = *slot;
    j.db = std::make_unique<JournalDatabase>(j.dir.path());
    j.dao = std::make_unique<JournalDao>(*j.db, j.recorder);
    j.entries = std::make_unique<EntryRepository>(*j.dao);
    auto fill = [size](db::Connection &c) {
        const QStringList words = QStringLiteral(
            "manhã café trabalho reunião caminhada chuva sol amigos família livro filme música "
            "cansado feliz ansioso tranquilo jantar viagem praia montanha cidade projeto ideia "
            "sonho lembrança conversa silêncio jardim gato cachorro bicicleta mercado escola")
                                      .split(QLatin1Char(' '));
        QRandomGenerator rng(7);
        db::Transaction tx(c);
        for (int t = 1; t <= 20; ++t)
            c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, created_at, hlc) VALUES (?, ?, ?, 0, '')"),
                      {newUid(), QStringLiteral("Tag %1").arg(t), QStringLiteral("tag %1").arg(t)});
        db::Statement entry(c, QStringLiteral(
            "INSERT INTO entry_model (uid, entry_at, day_key, title, content, mood, search_text, "
            "created_at, updated_at, hlc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '')"));
        db::Statement link(c, QStringLiteral("INSERT OR IGNORE INTO entry_tag_model VALUES (?, ?)"));
        db::Statement photo(c, QStringLiteral(
            "INSERT INTO photo_model (uid, entry_id, file_name, position, width, height, created_at, entry_uid, hlc) "
            "VALUES (?, ?, ?, ?, 1600, 1200, 0, ?, '')"));
        const std::int64_t start = entryAtToSql(LocalDateTime(2010, 1, 1, 8, 0));
        for (int i = 0; i < size; ++i) {
            QString content;
            while (content.size() < 600)
                content += words[rng.bounded(words.size())] + QLatin1Char(' ');
            if (i % 2500 == 17)
                content += QLatin1String(kRareWord);
            const QString title = words[rng.bounded(words.size())];
            // Two or three entries a day, some of them at the very same second.
            const std::int64_t at = start + std::int64_t(i / 3) * 86400 + (i % 3) * 3600 * (i % 7 != 0);
            const QString uid = newUid();
            entry.bind({uid, at, dayKeyOf(entryAtFromSql(at)), title, content, std::int64_t(1 + rng.bounded(5)),
                        searchTextOf(title, QString(), content), at, at});
            entry.run();
            const std::int64_t id = c.lastInsertRowId();
            if (i % 2 == 0)
                for (int t = 0; t < 2; ++t) {
                    link.bind({id, std::int64_t(1 + rng.bounded(20))});
                    link.run();
                }
            if (i % 5 == 0) {
                const QString p = newUid();
                photo.bind({p, id, p + ".jpg", std::int64_t(0), uid});
                photo.run();
            }
        }
        tx.commit();
    };
    qn::test::waitFor(j.db->read(std::move(fill)), 600000);
    j.tagId = 3;
    const LocalDateTime middle = entryAtFromSql(entryAtToSql(LocalDateTime(2010, 1, 1)) + std::int64_t(size / 6) * 86400);
    j.firstDay = dayKeyOf(QDate(middle.date.year(), middle.date.month(), 1));
    j.lastDay = dayKeyOf(QDate(middle.date.year(), middle.date.month(), middle.date.daysInMonth()));
    sqlite3_open(j.db->filePath().toUtf8().constData(), &j.raw);
    return j;
}

// --- the same SQL, raw ------------------------------------------------------------------

struct RawResult {
    std::vector<sqlite3_int64> ids;
    std::vector<sqlite3_int64> entryAts;
    std::int64_t sink = 0;
};

// Steps a statement and touches every column the way a reader would.
RawResult rawRun(sqlite3 *db, const std::string &sql, const std::vector<std::variant<sqlite3_int64, std::string>> &binds,
                 int idColumn = -1, int atColumn = -1) {
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &s, nullptr);
    for (size_t i = 0; i < binds.size(); ++i) {
        if (auto n = std::get_if<sqlite3_int64>(&binds[i]))
            sqlite3_bind_int64(s, int(i) + 1, *n);
        else
            sqlite3_bind_text(s, int(i) + 1, std::get<std::string>(binds[i]).c_str(), -1, SQLITE_TRANSIENT);
    }
    RawResult r;
    const int columns = sqlite3_column_count(s);
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int col = 0; col < columns; ++col) {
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
    sqlite3_finalize(s);
    return r;
}

std::string inList(const std::vector<sqlite3_int64> &ids) {
    std::string out;
    for (size_t i = 0; i < ids.size(); ++i)
        out += (i ? ", ?" : "?");
    return out;
}

const std::string kTagJoin =
    "SELECT entry_tag_model.entry_id, entry_tag_model.tag_id, tag_model.id, tag_model.uid, "
    "tag_model.name, tag_model.normalized_name, tag_model.created_at, tag_model.hlc FROM "
    "entry_tag_model INNER JOIN tag_model ON tag_model.id = entry_tag_model.tag_id WHERE "
    "entry_tag_model.entry_id IN (";

RawResult rawPage(sqlite3 *db, const std::string &where, std::vector<std::variant<sqlite3_int64, std::string>> binds,
                  int limit) {
    binds.push_back(sqlite3_int64(limit + 1));
    RawResult page = rawRun(db, "SELECT * FROM entry_model WHERE " + where +
                                    " ORDER BY entry_at DESC, id DESC LIMIT ?",
                            binds, 0, 2);
    if (page.ids.empty())
        return page;
    std::vector<std::variant<sqlite3_int64, std::string>> ids(page.ids.begin(), page.ids.end());
    page.sink += rawRun(db, kTagJoin + inList(page.ids) + ")", ids).sink;
    page.sink += rawRun(db, "SELECT * FROM photo_model WHERE entry_id IN (" + inList(page.ids) +
                                ") ORDER BY position ASC, uid ASC",
                        ids).sink;
    return page;
}

RawResult rawDayIndex(sqlite3 *db, const std::string &where, const std::vector<std::variant<sqlite3_int64, std::string>> &binds) {
    return rawRun(db, "SELECT day_key, COUNT(id) AS n FROM entry_model WHERE " + where +
                          " GROUP BY day_key ORDER BY day_key DESC",
                  binds);
}

const std::string kLike = "1 AND search_text LIKE ('%' || ? || '%') ESCAPE '\\'";

// --- the benchmarks ---------------------------------------------------------------------

// Our side is awaited from one coroutine on the UI thread, as the screens do; the
// harness's own event loop is entered once, not once per iteration.
template <class F> void ours(benchmark::State &state, F run) {
    auto loop = [&state, &run]() -> QCoro::Task<> {
        for (auto _ : state) {
            auto value = co_await run();
            benchmark::DoNotOptimize(value);
        }
    };
    qn::test::waitFor(loop(), 600000);
}

void BM_FirstPage_Ours(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    const EntryPageRequest first;
    ours(state, [&] { return j.entries->loadEntriesPage(first); });
}
void BM_FirstPage_Raw(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rawPage(j.raw, "1", {}, 60).sink);
}

void BM_NextPage_Ours(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    const EntryPage first = qn::test::waitFor(j.entries->loadEntriesPage(EntryPageRequest{}));
    EntryPageRequest next;
    next.after = EntryCursor{first.entries.back().entry.entryAt, first.entries.back().entry.id};
    ours(state, [&] { return j.entries->loadEntriesPage(next); });
}
void BM_NextPage_Raw(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    const RawResult first = rawPage(j.raw, "1", {}, 60);
    const sqlite3_int64 t = first.entryAts[59], id = first.ids[59];
    for (auto _ : state)
        benchmark::DoNotOptimize(
            rawPage(j.raw, "1 AND (entry_at < ? OR (entry_at = ? AND id < ?))", {t, t, id}, 60).sink);
}

void BM_DayIndex_Ours(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    const EntryFilter none;
    ours(state, [&] { return j.entries->loadDayIndex(none); });
}
void BM_DayIndex_Raw(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rawDayIndex(j.raw, "1", {}).sink);
}

void searchOurs(benchmark::State &state, const char *word) {
    Journal &j = journal(int(state.range(0)));
    EntryFilter f;
    f.text = QString::fromLatin1(word);
    EntryPageRequest r;
    r.filter = f;
    ours(state, [&]() -> QCoro::Task<std::size_t> {
        const EntryPage page = co_await j.entries->loadEntriesPage(r);
        const DayIndex index = co_await j.entries->loadDayIndex(f);
        co_return page.entries.size() + size_t(index.total);
    });
}
void searchRaw(benchmark::State &state, const char *word) {
    Journal &j = journal(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawPage(j.raw, kLike, {std::string(word)}, 60).sink);
        benchmark::DoNotOptimize(rawDayIndex(j.raw, kLike, {std::string(word)}).sink);
    }
}
void BM_SearchRare_Ours(benchmark::State &s) { searchOurs(s, kRareWord); }
void BM_SearchRare_Raw(benchmark::State &s) { searchRaw(s, kRareWord); }
void BM_SearchCommon_Ours(benchmark::State &s) { searchOurs(s, kCommonWord); }
void BM_SearchCommon_Raw(benchmark::State &s) { searchRaw(s, kCommonWord); }

void BM_TagFilter_Ours(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    EntryFilter f;
    f.tagId = j.tagId;
    EntryPageRequest r;
    r.filter = f;
    ours(state, [&]() -> QCoro::Task<std::size_t> {
        const EntryPage page = co_await j.entries->loadEntriesPage(r);
        const DayIndex index = co_await j.entries->loadDayIndex(f);
        co_return page.entries.size() + size_t(index.total);
    });
}
void BM_TagFilter_Raw(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    const std::string where = "1 AND id IN (SELECT entry_id FROM entry_tag_model WHERE tag_id = ?)";
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawPage(j.raw, where, {sqlite3_int64(j.tagId)}, 60).sink);
        benchmark::DoNotOptimize(rawDayIndex(j.raw, where, {sqlite3_int64(j.tagId)}).sink);
    }
}

void BM_TagDayIndex_Ours(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    EntryFilter f;
    f.tagId = j.tagId;
    ours(state, [&] { return j.entries->loadDayIndex(f); });
}
void BM_TagDayIndex_Raw(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    const std::string where = "1 AND id IN (SELECT entry_id FROM entry_tag_model WHERE tag_id = ?)";
    for (auto _ : state)
        benchmark::DoNotOptimize(rawDayIndex(j.raw, where, {sqlite3_int64(j.tagId)}).sink);
}
void BM_TagPage_Ours(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    EntryPageRequest r;
    r.filter.tagId = j.tagId;
    ours(state, [&] { return j.entries->loadEntriesPage(r); });
}
void BM_TagPage_Raw(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    const std::string where = "1 AND id IN (SELECT entry_id FROM entry_tag_model WHERE tag_id = ?)";
    for (auto _ : state)
        benchmark::DoNotOptimize(rawPage(j.raw, where, {sqlite3_int64(j.tagId)}, 60).sink);
}

void BM_MonthMoods_Ours(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    ours(state, [&] { return j.entries->monthMoods(j.firstDay, j.lastDay); });
}
void BM_MonthMoods_Raw(benchmark::State &state) {
    Journal &j = journal(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rawRun(j.raw,
                                        "SELECT day_key, mood FROM entry_model WHERE day_key BETWEEN ? AND ? "
                                        "ORDER BY entry_at ASC, id ASC",
                                        {j.firstDay.toStdString(), j.lastDay.toStdString()})
                                     .sink);
}

#define QN_PAIR(name)                                                                              \
    BENCHMARK(BM_##name##_Ours)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK(BM_##name##_Raw)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
QN_PAIR(FirstPage)
QN_PAIR(NextPage)
QN_PAIR(DayIndex)
QN_PAIR(SearchRare)
QN_PAIR(SearchCommon)
QN_PAIR(TagFilter)
QN_PAIR(MonthMoods)
QN_PAIR(TagDayIndex)
QN_PAIR(TagPage)

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
