// Timeline read figures on the generated journal of timeline_journal.h, at 100,000 and
// 1,000,000 entries: a page 10 %, 50 % and 90 % of the way down, unfiltered and with each
// filter, and the day index of each filter, both kept and as the first read of a freshly
// opened journal; a word is searched with the search index beside the journal, built first.
// Every figure of ours stands beside the best SQL we know for the same rows, run through a
// plain sqlite3 connection on the same file in the same run; the table at the end gives
// each ratio, and a second table the pages read by turns. QN_BENCH_JOURNALS names a folder
// where the generated journals and their indexes are kept between runs (a million entries
// take a minute or two to write, and their index about a minute to build).
//
//   timeline_bench [--benchmark_filter=REGEX] [--sizes=100000,1000000]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <thread>
#include <tuple>
#include <variant>

#include "app/store/entry_repository.h"
#include "app/store/journal_dao.h"
#include "app/store/search_index.h"
#include "bench/store/timeline_journal.h"
#include "tests/support/wait.h"

namespace {

using namespace qn;

// Reads need no recorder; nothing here writes through the gateway.
class NoRecorder final : public JournalChangeRecorder {
public:
    QCoro::Task<> ready() override { co_return; }
    QString nowText() override { return {}; }
    void enqueue(db::Connection &, const QString &, const QStringList &) override {}
};

using Bind = std::variant<sqlite3_int64, std::string>;
using Binds = std::vector<Bind>;

// The store's side: the database with its worker, and the repository the screens use.
struct Ours {
    std::unique_ptr<JournalDatabase> db;
    NoRecorder recorder;
    std::unique_ptr<JournalDao> dao;
    std::unique_ptr<EntryRepository> entries;
    explicit Ours(const QString &folder)
        : db(std::make_unique<JournalDatabase>(folder))
        , dao(std::make_unique<JournalDao>(*db, recorder))
        , entries(std::make_unique<EntryRepository>(*dao)) {}
};

// A plain connection with its statements prepared once, as the store keeps its own.
struct Raw {
    sqlite3 *db = nullptr;
    std::map<std::string, sqlite3_stmt *> statements;
    explicit Raw(const QString &path) {
        // QN_BENCH_RAW_NOMUTEX=1 opens it without the connection's mutex, as the store opens
        // its own: the reference then pays no lock per column read.
        const int flags =
            SQLITE_OPEN_READWRITE |
            (qEnvironmentVariableIntValue("QN_BENCH_RAW_NOMUTEX") ? SQLITE_OPEN_NOMUTEX : 0);
        sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
        // The store reads through a memory map too.
        sqlite3_exec(db, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
    }
    ~Raw() {
        for (auto &[sql, s] : statements)
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
    sqlite3_stmt *prepared(const std::string &sql) {
        sqlite3_stmt *&s = statements[sql];
        if (!s && sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                     &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "raw SQL fails: %s\n%s\n", sqlite3_errmsg(db), sql.c_str());
            std::abort();
        }
        return s;
    }
};

struct RawResult {
    std::vector<sqlite3_int64> ids, entryAts;
    std::int64_t sink = 0;
};

// Steps a statement and touches every column the way a reader would.
RawResult rawRun(Raw &raw, const std::string &sql, const Binds &binds, int idColumn = -1,
                 int atColumn = -1) {
    sqlite3_stmt *s = raw.prepared(sql);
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
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return r;
}

std::string marks(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += i ? ", ?" : "?";
    return out;
}

const std::string kEntryColumns =
    "id, uid, entry_at, day_key, title, content, prompt_text, mood, created_at, updated_at";

// The page rows of a query that gives ids in page order, then their tags and photos: what
// a timeline page shows.
RawResult withDetails(Raw &raw, RawResult page) {
    if (page.ids.empty())
        return page;
    const Binds ids(page.ids.begin(), page.ids.end());
    page.sink += rawRun(raw,
                        "SELECT entry_tag_model.entry_id, tag_model.id, tag_model.uid, "
                        "tag_model.name, tag_model.created_at FROM entry_tag_model INNER JOIN "
                        "tag_model ON tag_model.id = entry_tag_model.tag_id WHERE "
                        "entry_tag_model.entry_id IN (" +
                            marks(ids.size()) + ")",
                        ids)
                     .sink;
    page.sink += rawRun(raw,
                        "SELECT id, uid, entry_id, file_name, position, width, height FROM "
                        "photo_model WHERE entry_id IN (" +
                            marks(ids.size()) + ") ORDER BY position ASC, uid ASC",
                        ids)
                     .sink;
    return page;
}

// --- the filters --------------------------------------------------------------------------

// One filter of the timeline, with the SQL forms a plain connection could run for its
// pages and its day index. Where more than one form is given, the run takes the fastest
// for each figure, so the reference is the best of them.
struct Filter {
    std::string name;
    EntryFilter filter;
    std::string condition; // the plain condition, for positions and counts
    Binds binds;
    std::vector<std::string> pageForms; // conditions walked from the cursor
    std::vector<std::string> dayForms;  // conditions of the grouped count
};

constexpr int kMood = 3;               // okay
constexpr std::int64_t kTagCommon = 1; // on about a third of the entries
constexpr std::int64_t kTagMiddle = 20;
constexpr std::int64_t kTagRare = 200; // on about one entry in five hundred

std::vector<Filter> filters() {
    const std::string tagIn = "id IN (SELECT entry_id FROM entry_tag_model WHERE tag_id = ?)";
    const std::string tagProbe = "EXISTS (SELECT 1 FROM entry_tag_model WHERE "
                                 "entry_tag_model.entry_id = entry_model.id AND "
                                 "entry_tag_model.tag_id = ?)";
    const auto tag = [&](const char *name, std::int64_t id) {
        Filter f{name, {}, tagIn, {sqlite3_int64(id)}, {tagProbe, tagIn}, {tagIn}};
        f.filter.tagId = id;
        return f;
    };
    std::vector<Filter> out;
    out.push_back({"all", {}, "1", {}, {"1"}, {"1"}});
    Filter mood{"mood",
                {},
                "mood = ?",
                {sqlite3_int64(kMood)},
                {"+mood = ?", "mood = ?"},
                {"mood = ?", "+mood = ?"}};
    mood.filter.mood = moodFromValue(std::optional<std::int64_t>(kMood));
    out.push_back(mood);
    out.push_back(tag("tag-common", kTagCommon));
    out.push_back(tag("tag-middle", kTagMiddle));
    out.push_back(tag("tag-rare", kTagRare));
    Filter photos{"photos",
                  {},
                  "id IN (SELECT entry_id FROM photo_model)",
                  {},
                  {"EXISTS (SELECT 1 FROM photo_model WHERE photo_model.entry_id = "
                   "entry_model.id)",
                   "id IN (SELECT entry_id FROM photo_model)"},
                  {"id IN (SELECT entry_id FROM photo_model)"}};
    photos.filter.withPhotos = true;
    out.push_back(photos);
    const std::string like = "search_text LIKE ('%' || ? || '%') ESCAPE '\\'";
    for (const auto &[name, word] :
         {std::pair{"words-common", "cafe"}, std::pair{"words-rare", bench::kTimelineRareWord}}) {
        Filter f{name, {}, like, {std::string(word)}, {like}, {like}};
        f.filter.text = QString::fromLatin1(word);
        out.push_back(f);
    }
    return out;
}

// --- the journals -------------------------------------------------------------------------

struct Journal {
    std::unique_ptr<QTemporaryDir> temporary;
    std::unique_ptr<QTemporaryDir> temporaryCache;
    QString folder;
    std::unique_ptr<Ours> ours;
    std::unique_ptr<Raw> raw;
};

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
        j.folder = QDir(kept).filePath(QStringLiteral("timeline-%1").arg(size));
    }
    {
        JournalDatabase db(j.folder);
        const std::int64_t present = qn::test::waitFor(db.run([](db::Connection &c) {
            return c.queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM entry_model"))
                ->integer("n");
        }));
        if (present != size) {
            std::fprintf(stderr, "writing a journal of %d entries in %s\n", size,
                         qPrintable(j.folder));
            qn::test::waitFor(db.run([size](db::Connection &c) {
                for (const char *t : {"entry_model", "entry_tag_model", "photo_model", "tag_model"})
                    c.execute(QStringLiteral("DELETE FROM ") + QLatin1String(t));
                bench::fillTimelineJournal(c, size);
            }),
                              24 * 3600 * 1000);
        }
    }
    j.ours = std::make_unique<Ours>(j.folder);
    // The search index beside the journal, built whole as the program's idle time builds it
    // after the first frame: a word's search reads it, as the user's does. Kept beside a
    // kept journal, so a second run checks it and goes on.
    QString cache;
    if (kept.isEmpty()) {
        j.temporaryCache = std::make_unique<QTemporaryDir>();
        cache = j.temporaryCache->path();
    } else {
        cache = QDir(kept).filePath(QStringLiteral("timeline-%1-cache").arg(size));
    }
    j.ours->db->setCacheFolder(cache);
    qn::test::waitFor(j.ours->db->run([](db::Connection &c) { SearchIndex::of(c)->finish(c); }),
                      24 * 3600 * 1000);
    j.raw = std::make_unique<Raw>(j.ours->db->filePath());
    // What the start-up does first: it opens the journal and reads the whole day index.
    qn::test::waitFor(j.ours->entries->loadDayIndex(EntryFilter{}), 600000);
    return j;
}

// The cursor of the entry `depth` of the way down the filter's entries (newest first).
// Found once per journal, filter and depth: at a million entries the offset walk takes
// longer than the figure it sets up.
std::optional<EntryCursor> cursorAt(Raw &raw, const Filter &f, double depth) {
    static std::map<std::tuple<const Raw *, std::string, double>, std::optional<EntryCursor>> found;
    const auto key = std::tuple(&raw, f.name, depth);
    if (const auto at = found.find(key); at != found.end())
        return at->second;
    Binds binds = f.binds;
    const RawResult n = rawRun(raw, "SELECT COUNT(*) FROM entry_model WHERE " + f.condition, binds);
    const std::int64_t count = n.sink;
    if (count == 0)
        return found[key] = std::nullopt;
    binds.push_back(sqlite3_int64(std::min<std::int64_t>(count - 1, std::int64_t(depth * count))));
    const RawResult at = rawRun(raw,
                                "SELECT id, entry_at FROM entry_model WHERE " + f.condition +
                                    " ORDER BY entry_at DESC, id DESC LIMIT 1 OFFSET ?",
                                binds, 0, 1);
    return found[key] = EntryCursor{entryAtFromSql(at.entryAts.at(0)), at.ids.at(0)};
}

// The fastest raw form of a filter's page at a cursor, chosen once.
size_t fastestPageForm(Raw &raw, const Filter &f, const EntryCursor &after);

RawResult rawPage(Raw &raw, const std::string &form, Binds binds, const EntryCursor &after) {
    const sqlite3_int64 t = entryAtToSql(after.entryAt);
    binds.push_back(t);
    binds.push_back(sqlite3_int64(after.id));
    binds.push_back(sqlite3_int64(kTimelinePageSize + 1));
    return withDetails(raw, rawRun(raw,
                                   "SELECT " + kEntryColumns + " FROM entry_model WHERE " + form +
                                       " AND (entry_at, id) < (?, ?) ORDER BY entry_at DESC, id "
                                       "DESC LIMIT ?",
                                   binds, 0, 2));
}

RawResult rawDayIndex(Raw &raw, const std::string &form, const Binds &binds) {
    return rawRun(raw,
                  "SELECT day_key, COUNT(id) FROM entry_model WHERE " + form +
                      " GROUP BY day_key ORDER BY day_key DESC",
                  binds);
}

// The fastest of the forms, each timed a few times; the others are only told.
template <class Run> size_t fastest(const std::vector<std::string> &forms, Run run) {
    size_t best = 0;
    double bestMs = 0;
    for (size_t i = 0; i < forms.size(); ++i) {
        double ms = 1e300;
        for (int k = 0; k < 3; ++k) {
            QElapsedTimer t;
            t.start();
            benchmark::DoNotOptimize(run(forms[i]).sink);
            ms = std::min(ms, double(t.nsecsElapsed()) / 1e6);
        }
        if (i == 0 || ms < bestMs) {
            best = i;
            bestMs = ms;
        }
    }
    return best;
}

size_t fastestPageForm(Raw &raw, const Filter &f, const EntryCursor &after) {
    static std::map<std::tuple<const Raw *, std::string, std::int64_t>, size_t> chosen;
    const auto key = std::tuple(&raw, f.name, after.id);
    if (const auto at = chosen.find(key); at != chosen.end())
        return at->second;
    return chosen[key] = fastest(f.pageForms, [&](const std::string &form) {
               return rawPage(raw, form, f.binds, after);
           });
}

// Our side awaited from one coroutine on the UI thread, as the screens await it. What
// each read gives is kept, as the screens keep it, and let go between batches outside the
// timing: a screen drops a page long after it arrived, never while it waits for the next.
// QN_BENCH_DROP_IN_LOOP=1 lets each go at once, inside the timing.
template <class F> void awaitEach(benchmark::State &state, F run) {
    auto loop = [&state, &run]() -> QCoro::Task<> {
        return [](auto *state, auto *run) -> QCoro::Task<> {
            const bool dropInLoop = qEnvironmentVariableIntValue("QN_BENCH_DROP_IN_LOOP") != 0;
            std::vector<typename decltype((*run)())::value_type> kept;
            kept.reserve(64);
            for (auto _ : *state) {
                auto value = co_await (*run)();
                benchmark::DoNotOptimize(value);
                if (dropInLoop)
                    continue;
                kept.push_back(std::move(value));
                if (kept.size() == 64) {
                    state->PauseTiming();
                    kept.clear();
                    state->ResumeTiming();
                }
            }
        }(&state, &run);
    };
    qn::test::waitFor(loop(), 3'600'000);
}

// Reads every field of a page on the thread that awaited it, as the timeline does when it
// lays out the rows, and as the raw side touches every column it stepped.
std::int64_t touchPage(const EntryPage &page) {
    std::int64_t sink = page.hasMore;
    const auto text = [&sink](const QString &t) {
        sink += t.size() + (t.isEmpty() ? 0 : t.front().unicode());
    };
    for (const EntryWithDetails &e : page.entries) {
        sink += e.entry.id + e.entry.entryAt.date.toJulianDay() +
                e.entry.entryAt.time.msecsSinceStartOfDay();
        text(e.entry.uid);
        text(e.entry.dayKey);
        text(e.entry.title);
        text(e.entry.content);
        if (e.entry.promptText)
            text(*e.entry.promptText);
        sink += e.entry.mood ? int(*e.entry.mood) : -1;
        sink += e.entry.createdAt.toMSecsSinceEpoch() + e.entry.updatedAt.toMSecsSinceEpoch();
        for (const Tag &t : e.tags) {
            sink += t.id;
            text(t.name);
        }
        for (const Photo &p : e.photos) {
            sink += p.id + p.position + p.width + p.height;
            text(p.uid);
            text(p.fileName);
        }
    }
    return sink;
}

// --- registration -------------------------------------------------------------------------

std::vector<int> sizes = {100000, 1000000};
const double kDepths[] = {0.1, 0.5, 0.9};

// Ours and the raw SQL by turns after a pause of a millisecond each (see registerPages).
// With `hint`, ours tells the store first, as the timeline does, and asks for the page
// `gapUs` later; the time from the word to the page read through is what is counted.
void registerPaired(const Filter &f, int size, double depth, const std::string &name, bool hint,
                    int gapUs) {
    benchmark::RegisterBenchmark(
        name.c_str(),
        [f, size, depth, hint, gapUs](benchmark::State &s) {
            Journal &j = journal(size);
            EntryPageRequest r;
            r.filter = f.filter;
            r.rowContent = true;
            r.after = cursorAt(*j.raw, f, depth);
            const size_t form = fastestPageForm(*j.raw, f, *r.after);
            qn::test::waitFor(j.ours->entries->loadEntriesPage(r), 3'600'000);
            std::vector<double> ours, raw;
            auto loop = [](benchmark::State *s, Journal *j, const Filter *f, size_t form,
                           const EntryPageRequest *r, bool hint, int gapUs,
                           std::vector<double> *ours, std::vector<double> *raw) -> QCoro::Task<> {
                std::vector<EntryPage> kept;
                kept.reserve(64);
                for (auto _ : *s) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    QElapsedTimer t;
                    t.start();
                    benchmark::DoNotOptimize(
                        rawPage(*j->raw, f->pageForms[form], f->binds, *r->after).sink);
                    raw->push_back(double(t.nsecsElapsed()) / 1e6);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    double waited = 0;
                    if (hint) {
                        t.restart();
                        j->ours->entries->expectPage();
                        waited = double(t.nsecsElapsed()) / 1e6;
                        if (gapUs > 0)
                            std::this_thread::sleep_for(std::chrono::microseconds(gapUs));
                    }
                    t.restart();
                    EntryPage page = co_await j->ours->entries->loadEntriesPage(*r, ReadLane());
                    benchmark::DoNotOptimize(touchPage(page));
                    const double ms = waited + double(t.nsecsElapsed()) / 1e6;
                    ours->push_back(ms);
                    s->SetIterationTime(ms / 1e3);
                    kept.push_back(std::move(page));
                    if (kept.size() == 64)
                        kept.clear();
                }
            };
            qn::test::waitFor(loop(&s, &j, &f, form, &r, hint, gapUs, &ours, &raw), 3'600'000);
            const auto median = [](std::vector<double> v) {
                std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
                return v[v.size() / 2];
            };
            if (ours.empty())
                return;
            s.counters["ours_ms"] = median(ours);
            s.counters["raw_ms"] = median(raw);
            s.counters["ours_min"] = *std::min_element(ours.begin(), ours.end());
            s.counters["raw_min"] = *std::min_element(raw.begin(), raw.end());
            s.counters["ours_max"] = *std::max_element(ours.begin(), ours.end());
            s.counters["raw_max"] = *std::max_element(raw.begin(), raw.end());
            s.counters["ratio"] = median(ours) / median(raw);
        })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
}

void registerPages(const Filter &f, int size, double depth) {
    const std::string base =
        "Page/" + f.name + "/" + std::to_string(int(depth * 100)) + "%/" + std::to_string(size);
    benchmark::RegisterBenchmark(
        (base + "/ours").c_str(),
        [f, size, depth](benchmark::State &s) {
            Journal &j = journal(size);
            EntryPageRequest r;
            r.filter = f.filter;
            r.rowContent = true; // as the timeline asks
            r.after = cursorAt(*j.raw, f, depth);
            // As the timeline pages on: what the first page of the filter read is read.
            qn::test::waitFor(j.ours->entries->loadEntriesPage(r), 3'600'000);
            // Each on a lane of its own, as the timeline asks for its next page, and read
            // through once it is here.
            awaitEach(s, [&]() -> QCoro::Task<EntryPage> {
                EntryPage page = co_await j.ours->entries->loadEntriesPage(r, ReadLane());
                benchmark::DoNotOptimize(touchPage(page));
                co_return page;
            });
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((base + "/ours-on-worker").c_str(),
                                 [f, size, depth](benchmark::State &s) {
                                     Journal &j = journal(size);
                                     EntryPageRequest r;
                                     r.filter = f.filter;
                                     r.rowContent = true;
                                     r.after = cursorAt(*j.raw, f, depth);
                                     qn::test::waitFor(j.ours->db->run([&](db::Connection &c) {
                                         queries::loadEntriesPage(c, r);
                                         for (auto _ : s)
                                             benchmark::DoNotOptimize(
                                                 touchPage(queries::loadEntriesPage(c, r)));
                                     }),
                                                       3'600'000);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(
        (base + "/raw").c_str(),
        [f, size, depth](benchmark::State &s) {
            Journal &j = journal(size);
            const EntryCursor after = *cursorAt(*j.raw, f, depth);
            const size_t form = fastestPageForm(*j.raw, f, after);
            s.SetLabel(f.pageForms[form]);
            for (auto _ : s)
                benchmark::DoNotOptimize(rawPage(*j.raw, f.pageForms[form], f.binds, after).sink);
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Ours and the raw SQL by turns, a page each after a pause of a millisecond, so that
    // both see the same load of the machine and neither runs beside the other's threads;
    // the worker has gone to sleep by then, as it has when the timeline asks for a page
    // after the user stopped scrolling. The figures are the medians of each side's pages
    // (min and max beside).
    registerPaired(f, size, depth, base + "/paired", false, 0);
    // The same as the timeline asks for its next page: the store is told in the frame
    // that paints a row near the end, and the page's request follows after the frame.
    // Timed from the word to the page read through, with the request right after the
    // word, and half a millisecond after it (less than the rest of a frame's painting).
    registerPaired(f, size, depth, base + "/hinted", true, 0);
    registerPaired(f, size, depth, base + "/hinted-gap", true, 500);
}

// What the timeline reads when the filter changes or anything was written: the day
// index and the first page, with nothing of the filter kept (a write comes first, not
// timed).
void registerLoad(const Filter &f, int size) {
    const std::string base = "Load/" + f.name + "/" + std::to_string(size);
    benchmark::RegisterBenchmark(
        (base + "/ours").c_str(),
        [f, size](benchmark::State &s) {
            Journal &j = journal(size);
            for (auto _ : s) {
                s.PauseTiming();
                qn::test::waitFor(j.ours->db->run([](db::Connection &c) {
                    c.execute(QStringLiteral("UPDATE tag_model SET name = name WHERE id = 1"));
                }));
                s.ResumeTiming();
                EntryPageRequest r;
                r.filter = f.filter;
                r.rowContent = true;
                benchmark::DoNotOptimize(
                    qn::test::waitFor(j.ours->entries->loadDayIndex(f.filter), 600000).total);
                benchmark::DoNotOptimize(
                    qn::test::waitFor(j.ours->entries->loadEntriesPage(r), 600000).entries.size());
            }
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(
        (base + "/raw").c_str(),
        [f, size](benchmark::State &s) {
            Journal &j = journal(size);
            const size_t day = fastest(f.dayForms, [&](const std::string &form) {
                return rawDayIndex(*j.raw, form, f.binds);
            });
            const auto firstPage = [&](const std::string &form) {
                Binds binds = f.binds;
                binds.push_back(sqlite3_int64(kTimelinePageSize + 1));
                return withDetails(*j.raw,
                                   rawRun(*j.raw,
                                          "SELECT " + kEntryColumns + " FROM entry_model WHERE " +
                                              form + " ORDER BY entry_at DESC, id DESC LIMIT ?",
                                          binds, 0, 2));
            };
            const size_t page = fastest(f.pageForms, firstPage);
            s.SetLabel(f.dayForms[day] + " | " + f.pageForms[page]);
            for (auto _ : s) {
                benchmark::DoNotOptimize(rawDayIndex(*j.raw, f.dayForms[day], f.binds).sink);
                benchmark::DoNotOptimize(firstPage(f.pageForms[page]).sink);
            }
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

void registerDayIndex(const Filter &f, int size) {
    const std::string base = "DayIndex/" + f.name + "/" + std::to_string(size);
    benchmark::RegisterBenchmark(
        (base + "/ours").c_str(),
        [f, size](benchmark::State &s) {
            Journal &j = journal(size);
            if (!f.filter.text.isEmpty()) {
                // A search as a user waits for it: the word's first search, nothing of it
                // kept (a write, not timed, drops what an earlier run kept).
                for (auto _ : s) {
                    s.PauseTiming();
                    qn::test::waitFor(j.ours->db->run([](db::Connection &c) {
                        c.execute(QStringLiteral("UPDATE tag_model SET name = name WHERE id = 1"));
                    }));
                    s.ResumeTiming();
                    benchmark::DoNotOptimize(
                        qn::test::waitFor(j.ours->entries->loadDayIndex(f.filter), 600000).total);
                }
                return;
            }
            // Read again, as after a page of the same filter: what the first read keeps is
            // kept (the Load figures time the first).
            qn::test::waitFor(j.ours->entries->loadDayIndex(f.filter), 3'600'000);
            awaitEach(s, [&] { return j.ours->entries->loadDayIndex(f.filter); });
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(
        (base + "/raw").c_str(),
        [f, size](benchmark::State &s) {
            Journal &j = journal(size);
            const size_t form = fastest(f.dayForms, [&](const std::string &form) {
                return rawDayIndex(*j.raw, form, f.binds);
            });
            s.SetLabel(f.dayForms[form]);
            for (auto _ : s)
                benchmark::DoNotOptimize(rawDayIndex(*j.raw, f.dayForms[form], f.binds).sink);
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    // The first read of a journal just opened: the file, its schema check and the read, as
    // at start-up. Closing is not timed. A search scans in any case, first or not.
    if (!f.filter.text.isEmpty())
        return;
    benchmark::RegisterBenchmark(
        (base + "/first-read/ours").c_str(),
        [f, size](benchmark::State &s) {
            Journal &j = journal(size);
            for (auto _ : s) {
                QElapsedTimer t;
                t.start();
                auto fresh = std::make_unique<Ours>(j.folder);
                benchmark::DoNotOptimize(
                    qn::test::waitFor(fresh->entries->loadDayIndex(f.filter), 600000).total);
                s.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
                fresh.reset();
            }
        })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark(
        (base + "/first-read/raw").c_str(),
        [f, size](benchmark::State &s) {
            Journal &j = journal(size);
            const size_t form = fastest(f.dayForms, [&](const std::string &form) {
                return rawDayIndex(*j.raw, form, f.binds);
            });
            s.SetLabel(f.dayForms[form]);
            for (auto _ : s) {
                QElapsedTimer t;
                t.start();
                auto fresh = std::make_unique<Raw>(j.ours->db->filePath());
                benchmark::DoNotOptimize(rawDayIndex(*fresh, f.dayForms[form], f.binds).sink);
                s.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
            }
        })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
}

// The tag list's counts, which the sidebar and the tag chip read after every write.
void registerTagCounts(int size) {
    const std::string base = "TagCounts/" + std::to_string(size);
    benchmark::RegisterBenchmark((base + "/ours").c_str(),
                                 [size](benchmark::State &s) {
                                     Journal &j = journal(size);
                                     awaitEach(s, [&] {
                                         return j.ours->db->run([](db::Connection &c) {
                                             return queries::tagUsageCounts(c);
                                         });
                                     });
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(
        (base + "/raw").c_str(),
        [size](benchmark::State &s) {
            Journal &j = journal(size);
            const std::vector<std::string> forms = {
                "SELECT tag_id, COUNT(*) FROM entry_tag_model GROUP BY tag_id",
                "SELECT tag_id, COUNT(entry_id) FROM entry_tag_model GROUP BY tag_id"};
            const size_t form =
                fastest(forms, [&](const std::string &sql) { return rawRun(*j.raw, sql, {}); });
            s.SetLabel(forms[form]);
            for (auto _ : s)
                benchmark::DoNotOptimize(rawRun(*j.raw, forms[form], {}).sink);
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// Prints every run as usual and, at the end, each figure of ours against its raw pair.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            // With repetitions, their median stands for the figure.
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.error_occurred || (r.run_type != Run::RT_Iteration && !median) ||
                (r.run_type == Run::RT_Iteration && r.repetitions > 1))
                continue;
            const std::string name = r.benchmark_name();
            const double ms =
                r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond   ? 1.0
                                           : r.time_unit == benchmark::kMicrosecond ? 1e-3
                                                                                    : 1e-6);
            if (const auto paired = r.counters.find("ratio"); paired != r.counters.end()) {
                const auto at = [&r](const char *key) {
                    const auto found = r.counters.find(key);
                    return found == r.counters.end() ? 0.0 : double(found->second);
                };
                std::string stem = name.substr(0, name.rfind("/manual_time"));
                m_paired[stem] = {at("ours_ms"),  at("raw_ms"),  at("ours_min"), at("raw_min"),
                                  at("ours_max"), at("raw_max"), paired->second};
            }
            std::string stem = name;
            for (const char *tail :
                 {"/iterations", "/repeats", "/real_time", "/manual_time", "_median"})
                stem = stem.substr(0, stem.find(tail));
            m_ms[stem] = ms;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %12s %12s %9s\n", "figure", "ours ms", "raw ms", "ratio");
        for (const auto &[name, ms] : m_ms) {
            for (const char *ours : {"/ours", "/ours-on-worker"}) {
                const std::string suffix(ours);
                if (name.size() < suffix.size() ||
                    name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                    continue;
                const std::string stem = name.substr(0, name.size() - suffix.size());
                const auto raw = m_ms.find(stem + "/raw");
                if (raw == m_ms.end())
                    continue;
                std::printf("%-44s %12.3f %12.3f %9.2f\n", (stem + suffix).c_str(), ms, raw->second,
                            ms / raw->second);
            }
        }
        if (m_paired.empty())
            return;
        std::printf("\n%-44s %26s %26s %7s\n", "by turns (median of pages)",
                    "ours ms min/median/max", "raw ms min/median/max", "ratio");
        for (const auto &[name, p] : m_paired)
            std::printf("%-44s %8.3f/%8.3f/%8.3f %8.3f/%8.3f/%8.3f %7.2f\n", name.c_str(),
                        p.oursMin, p.ours, p.oursMax, p.rawMin, p.raw, p.rawMax, p.ratio);
    }

private:
    std::map<std::string, double> m_ms;
    struct Paired {
        double ours, raw, oursMin, rawMin, oursMax, rawMax, ratio;
    };
    std::map<std::string, Paired> m_paired;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--sizes=", 0) == 0) {
            sizes.clear();
            for (const QString &n :
                 QString::fromStdString(arg.substr(8)).split(QLatin1Char(','), Qt::SkipEmptyParts))
                sizes.push_back(n.toInt());
        }
    }
    // The way to the worker and back alone, which every figure of ours holds once per read.
    benchmark::RegisterBenchmark(
        "Hop/empty-read",
        [](benchmark::State &s) {
            Journal &j = journal(sizes.front());
            awaitEach(s, [&] { return j.ours->db->run([](db::Connection &) { return 0; }); });
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (int size : sizes)
        registerTagCounts(size);
    for (int size : sizes)
        for (const Filter &f : filters()) {
            for (double depth : kDepths)
                registerPages(f, size, depth);
            registerDayIndex(f, size);
            registerLoad(f, size);
        }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
