#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <sqlite3.h>
#include <thread>

#include "app/store/day_keys.h"
#include "app/store/journal_database.h"
#include "app/store/journal_queries.h"
#include "app/store/search_index.h"
#include "app/store/text_fold.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// Texts of every kind a search meets: accents in both spellings, case, CJK, emoji,
// punctuation, the LIKE wildcards and quotes, and one search text written by another
// program in capitals (LIKE still finds it, so the index must too).
const char *const kTexts[] = {
    "Café com leite",
    "cafe sem açúcar",
    "CAFÉ forte",
    "Straße nach Köln",
    "strasse",
    "Œuvre et cœur",
    "naïve façade",
    "散歩 雨 友達",
    "雨の日の散歩",
    "100% sure, 50%-ish",
    "a_b and a-b",
    "back\\slash path",
    "\"quoted\" words",
    "emoji 😀😀 smile",
    "ǎ ș ț þ stay",
    "Ελληνικά κείμενα",
    "Привет мир",
    "tab\tand\nnew line",
    "",
};

const char *const kQueries[] = {
    "cafe",     "CAFÉ",     "café",   "ca",        "c",      "é",       "caf",    "açúcar",
    "acucar",   "strasse",  "straße", "ss",        "oeuvre", "coeur",   "naive",  "散歩",
    "散歩 雨",  "雨",       "の日の", "100%",      "%",      "50%-",    "a_b",    "_",
    "\\",       "ck\\s",    "\"quo",  "\"",        "😀",     "😀😀",    "😀😀 s", "ș ț",
    "ǎ",        "ελλην",    "ЕЛЛ",    "мир",       "привет", "and new", "d n",    "leite forte",
    "sem cafe", "xyz",      "   ",    "cafe cafe", "ca fe",  "e",       "fé",     "ité",
    "split",    "tabsplit", "line",   "feed",      "hidden", "x",       "ld",     "散",
};

struct SearchIndexTest : ::testing::Test {
    QTemporaryDir home;
    QString cache = home.filePath("cache");
    QString folder = home.filePath("journal");

    QString journalPath() const {
        return folder + QLatin1Char('/') + QLatin1String(kJournalFileName);
    }
    QString indexPath() const { return SearchIndex::fileFor(cache, journalPath()); }
    // Runs SQL on the index's copy as another program would; returns the rows it changed.
    int changeCopy(const char *sql) const {
        sqlite3 *raw = nullptr;
        EXPECT_EQ(sqlite3_open(indexPath().toUtf8().constData(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        const int changed = sqlite3_changes(raw);
        sqlite3_close(raw);
        return changed;
    }

    // The copy's state as another program reads it.
    std::string copyState() const {
        sqlite3 *raw = nullptr;
        std::string state;
        if (sqlite3_open_v2(indexPath().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt *s = nullptr;
            if (sqlite3_prepare_v2(raw, "SELECT value FROM meta WHERE key = 'state'", -1, &s,
                                   nullptr) == SQLITE_OK &&
                sqlite3_step(s) == SQLITE_ROW)
                state = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
            sqlite3_finalize(s);
        }
        sqlite3_close(raw);
        return state;
    }

    std::unique_ptr<JournalDatabase> open(bool withCache = true) const {
        auto db = std::make_unique<JournalDatabase>(folder);
        if (withCache)
            db->setCacheFolder(cache);
        return db;
    }
    static void run(JournalDatabase &db, const QString &sql, const db::Params &params = {}) {
        test::waitFor(db.run([sql, params](db::Connection &c) { c.execute(sql, params); }));
    }
    // An entry of the given time, its day that time's in UTC.
    static void insertAt(db::Connection &c, const QString &uid, std::int64_t at,
                         const QString &content) {
        c.execute(QStringLiteral("INSERT INTO entry_model (uid, entry_at, day_key, title, "
                                 "content, search_text, created_at, updated_at) VALUES (?, ?, "
                                 "?, '', ?, ?, 0, 0)"),
                  {uid, at, QDateTime::fromSecsSinceEpoch(at, Qt::UTC).date().toString(Qt::ISODate),
                   content, searchTextOf(QString(), QString(), content)});
    }
    static void insert(db::Connection &c, int n, const QString &title, const QString &content) {
        c.execute(QStringLiteral("INSERT INTO entry_model (uid, entry_at, day_key, title, "
                                 "content, search_text, created_at, updated_at) VALUES (?, ?, "
                                 "?, ?, ?, ?, 0, 0)"),
                  {QStringLiteral("u%1").arg(n), std::int64_t(1735700000 + (n % 7) * 86400),
                   QStringLiteral("2025-01-%1").arg(1 + n % 7, 2, 10, QLatin1Char('0')), title,
                   content, searchTextOf(title, QString(), content)});
    }
    // Entries 0 to count - 1 written in one transaction, their title and text made from
    // their number.
    static void insertMany(JournalDatabase &db, int count, std::function<QString(int)> content,
                           std::function<QString(int)> title = {}) {
        test::waitFor(db.run([count, &content, &title](db::Connection &c) {
            db::Transaction tx(c);
            for (int n = 0; n < count; ++n)
                insert(c, n, title ? title(n) : QString(), content(n));
            tx.commit();
        }));
    }
    // Each query, its answer forgotten first, answered as the scan answers it.
    static void expectSearchesAsTheScan(JournalDatabase &db,
                                        std::initializer_list<const char *> queries,
                                        const std::string &when) {
        for (const char *q : queries) {
            forget(db);
            const QString text = QString::fromUtf8(q);
            EXPECT_EQ(search(db, text), scan(db, text)) << when << ": \"" << q << "\"";
        }
    }
    static void fill(JournalDatabase &db, int copies = 3) {
        test::waitFor(db.run([copies](db::Connection &c) {
            db::Transaction tx(c);
            int n = 0;
            for (int k = 0; k < copies; ++k)
                for (const char *text : kTexts) {
                    ++n;
                    insert(c, n, k == 1 ? QStringLiteral("Título %1").arg(n) : QString(),
                           QString::fromUtf8(text));
                }
            // Another program's search texts, not folded: capitals, white space of every
            // kind between pieces, and a NUL, where LIKE stops reading.
            c.execute(QStringLiteral("UPDATE entry_model SET search_text = 'Hello CAFE World' "
                                     "WHERE id = 2"));
            c.execute(QStringLiteral("UPDATE entry_model SET search_text = 'Tab' || char(9) || "
                                     "'Split' || char(10) || 'LINE' || char(13, 11, 12) || "
                                     "'feed  x' || char(0) || 'hidden words' WHERE id = 3"));
            tx.commit();
        }));
    }
    static void finish(JournalDatabase &db) {
        test::waitFor(db.run([](db::Connection &c) {
            if (SearchIndex *index = SearchIndex::of(c))
                index->finish(c);
        }));
    }
    static bool ready(JournalDatabase &db) {
        return test::waitFor(db.run([](db::Connection &c) {
            const SearchIndex *index = SearchIndex::of(c);
            return index && index->isReady();
        }));
    }
    static int builds(JournalDatabase &db) {
        return test::waitFor(db.run([](db::Connection &c) {
            const SearchIndex *index = SearchIndex::of(c);
            return index ? index->builds() : -1;
        }));
    }

    struct Found {
        std::vector<std::int64_t> page; // ids, newest first
        DayIndex days;
        friend bool operator==(const Found &, const Found &) = default;
    };
    // What the timeline reads for a search: its day index, then all its entries.
    static Found search(JournalDatabase &db, const QString &text) {
        return test::waitFor(db.run([text](db::Connection &c) {
            EntryFilter f;
            f.text = text;
            Found out;
            out.days = queries::loadDayIndex(c, f);
            EntryPageRequest r;
            r.filter = f;
            r.limit = 100000;
            for (const EntryWithDetails &e : queries::loadEntriesPage(c, r).entries)
                out.page.push_back(e.entry.id);
            return out;
        }));
    }
    // The plain scan of the filter condition, with nothing kept or indexed.
    static Found scan(JournalDatabase &db, const QString &text) {
        return test::waitFor(db.run([text](db::Connection &c) {
            EntryFilter f;
            f.text = text;
            Found out;
            out.days = queries::scanDayIndex(c, f);
            const SqlCondition cond = buildFilterCondition(f);
            for (const db::Row &r :
                 c.query(QStringLiteral("SELECT id FROM entry_model WHERE ") + cond.sql +
                             QStringLiteral(" ORDER BY entry_at DESC, id DESC"),
                         cond.params))
                out.page.push_back(r.integer(QStringLiteral("id")));
            return out;
        }));
    }
    // A write that drops what the last search kept, so the next one reads afresh.
    static void forget(JournalDatabase &db) {
        run(db, QStringLiteral("UPDATE tag_model SET name = name WHERE id = 0"));
        test::waitFor(db.run([](db::Connection &c) {
            c.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS qn_forget (x)"));
            c.execute(QStringLiteral("INSERT INTO qn_forget VALUES (1)"));
        }));
    }
    static int answers(JournalDatabase &db) {
        return test::waitFor(db.run([](db::Connection &c) {
            const SearchIndex *index = SearchIndex::of(c);
            return index ? index->answers() : 0;
        }));
    }
    // Every query against the scan; the index answers each findable one when it is ready.
    static void expectAllMatch(JournalDatabase &db, const char *when) {
        const bool indexed = ready(db);
        int findable = 0;
        const int before = answers(db);
        for (const char *q : kQueries) {
            forget(db);
            const QString text = QString::fromUtf8(q);
            const QStringList words = searchWords(text);
            findable += std::any_of(words.begin(), words.end(), SearchIndex::findable);
            EXPECT_EQ(search(db, text), scan(db, text)) << when << ": \"" << q << "\"";
        }
        EXPECT_EQ(answers(db) - before, indexed ? findable : 0) << when;
    }
    // Entries of three chunks of ids and a bit: runs of characters in most of them and in
    // few, a piece in most (more than the close keeps the counts of), titles shared by
    // many, and the texts of every kind.
    static void fillChunks(JournalDatabase &db) {
        insertMany(
            db, kChunksEntries,
            [](int n) {
                return QStringLiteral("ab%1 %2 %3 %4")
                    .arg(n % 5 ? QStringLiteral(" ba") : QString(),
                         n % 700 == 0 ? QStringLiteral("zq q😀") : QString(),
                         n % 10 ? QStringLiteral("comum") : QString(),
                         QString::fromUtf8(kTexts[n % std::size(kTexts)]));
            },
            [](int n) { return QStringLiteral("t%1").arg(n % 1000); });
    }
    static constexpr int kChunksEntries = 20000;
    static constexpr std::initializer_list<const char *> kResumeQueries = {
        "a",    "ab",          "ba",    "q",     "zq",      "x",         "😀",
        "散歩", "t12",         "t999",  "cafe",  "ab cafe", "zq q",      "t5 ba",
        "edit", "leite forte", "xyz",   "outra", "mudado",  "novo",      "quixotesco",
        "é",    "açúcar",      "comum", "comu",  "omum",    "comum cafe"};
    // The build driven a tiny slice at a time (between them, during runs) until stop says
    // so, then the journal closed, by default between two slices; midSlice: during one,
    // which the close stops. Returns how far the build had come.
    std::int64_t
    leaveUnfinished(const std::function<bool(const SearchIndex &)> &stop, bool midSlice = false,
                    const std::function<void(db::Connection &, const SearchIndex &)> &during = {}) {
        auto db = open();
        db->holdIdleWork(true);
        std::int64_t through = test::waitFor(db->run([&stop, &during](db::Connection &c) {
            SearchIndex *index = SearchIndex::of(c);
            while (index->hasIdleWork() && !index->isReady() && !stop(*index)) {
                index->idleStep(c, 0);
                if (during)
                    during(c, *index);
            }
            return index->builtThrough();
        }));
        if (midSlice) {
            std::promise<void> started;
            QCoro::Task<std::int64_t> building = db->run([&started](db::Connection &c) {
                SearchIndex *index = SearchIndex::of(c);
                started.set_value();
                while (index->hasIdleWork() && !index->isReady())
                    index->idleStep(c);
                return index->isReady() ? std::int64_t(-1) : index->builtThrough();
            });
            started.get_future().wait();
            db->close();
            through = test::waitFor(std::move(building));
        }
        return through;
    }
    static std::int64_t gramChunks(JournalDatabase &db) {
        return test::waitFor(
            db.run([](db::Connection &c) { return SearchIndex::of(c)->gramChunks(); }));
    }
    static std::tuple<bool, bool, std::int64_t> progress(JournalDatabase &db) {
        return test::waitFor(db.run([](db::Connection &c) {
            const SearchIndex *index = SearchIndex::of(c);
            return std::tuple(index->isReady(), index->recounting(), index->builtThrough());
        }));
    }

    // Another program's write, on a connection of its own.
    void writeElsewhere(const char *sql) const {
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(journalPath().toUtf8().constData(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
};

TEST_F(SearchIndexTest, FindsWhatTheScanFindsForEveryKindOfQuery) {
    auto db = open();
    fill(*db);
    finish(*db);
    ASSERT_TRUE(ready(*db));
    expectAllMatch(*db, "built");
    // A copy of the user's text: theirs alone, and never bigger than the journal.
    EXPECT_EQ(QFile::permissions(indexPath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                 QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_LE(QFileInfo(indexPath()).size(), QFileInfo(journalPath()).size());
}

TEST_F(SearchIndexTest, ManyMatchesComeInTheEntryOrderWithTheirDays) {
    auto db = open();
    // Thousands of matches, ids against the time order, seconds shared, days of one to
    // many entries: read by walking the entry order rather than by id.
    test::waitFor(db->run([](db::Connection &c) {
        db::Transaction tx(c);
        for (int n = 0; n < 6000; ++n) {
            const std::int64_t at = 1735700000 + std::int64_t((n * 7919) % 2500) * 3600;
            const QString content = n % 3 == 0   ? QStringLiteral("chuva e vento")
                                    : n % 3 == 1 ? QStringLiteral("Café da manhã, chuva")
                                                 : QStringLiteral("cafe sem chuva");
            insertAt(c, QStringLiteral("m%1").arg(n), at, content);
        }
        tx.commit();
    }));
    finish(*db);
    ASSERT_TRUE(ready(*db));
    const int before = answers(*db);
    // Words added to a query of many matches are looked up alone and intersected.
    for (const char *q : {"cafe", "chuva", "cafe chuva", "vento", "chuva vento", "manha", "cafe ch",
                          "manha chuva cafe", "sem chuva"}) {
        forget(*db);
        EXPECT_EQ(search(*db, QString::fromUtf8(q)), scan(*db, QString::fromUtf8(q))) << q;
    }
    EXPECT_EQ(answers(*db) - before, 9);
}

// Pages of a search up and down and to cursors, from the index or (plain) from the plain
// keyset query alone.
std::vector<std::vector<std::int64_t>> pagesOf(JournalDatabase &db, const QString &text,
                                               bool plain) {
    return test::waitFor(db.run([text, plain](db::Connection &c) {
        EntryFilter f;
        f.text = text;
        const auto ids = [](const auto &entries) {
            std::vector<std::int64_t> out;
            for (const auto &e : entries)
                out.push_back(e.entry.id);
            return out;
        };
        const auto read = [&](const std::optional<EntryCursor> &after,
                              const std::optional<EntryCursor> &before,
                              const std::optional<EntryCursor> &from, std::optional<int> limit) {
            return plain ? ids(queries::queryEntriesPage(c, f, after, before, from, limit))
                         : ids(queries::queryEntries(c, f, after, before, from, limit));
        };
        // The cursor of an id, from the journal.
        const auto cursorOf = [&c](std::int64_t id) {
            const auto row =
                c.queryOne(QStringLiteral("SELECT entry_at FROM entry_model WHERE id = ?"), {id});
            return EntryCursor{entryAtFromSql(row->integer(QStringLiteral("entry_at"))), id};
        };
        std::vector<std::vector<std::int64_t>> out;
        std::vector<std::int64_t> page = read(std::nullopt, std::nullopt, std::nullopt, 50);
        out.push_back(page);
        for (int n = 0; n < 5 && !page.empty(); ++n) {
            page = read(cursorOf(page.back()), std::nullopt, std::nullopt, 333);
            out.push_back(page);
        }
        const EntryCursor middle = cursorOf(out[2][100]);
        out.push_back(read(std::nullopt, middle, std::nullopt, 70));
        out.push_back(read(std::nullopt, middle, std::nullopt, std::nullopt));
        out.push_back(read(std::nullopt, std::nullopt, middle, std::nullopt));
        out.push_back(read(middle, std::nullopt, std::nullopt, std::nullopt));
        out.push_back(read(middle, std::nullopt, std::nullopt, 0));
        return out;
    }));
}

// Many matches the index settles are paged by walking the entry order from each cursor:
// every page, up or down or down to a cursor, is the plain keyset query's.
TEST_F(SearchIndexTest, PagesOfManyMatchesAreThoseOfThePlainQuery) {
    auto db = open();
    test::waitFor(db->run([](db::Connection &c) {
        db::Transaction tx(c);
        for (int n = 0; n < 5000; ++n) {
            // Seconds shared by pairs of entries, ids against the time order.
            const std::int64_t at = 1735700000 + std::int64_t((n * 7919) % 2400) * 1800;
            const QString content =
                n % 10 == 0 ? QStringLiteral("vento") : QStringLiteral("chuva %1").arg(n % 7);
            insertAt(c, QStringLiteral("p%1").arg(n), at, content);
        }
        tx.commit();
    }));
    finish(*db);
    ASSERT_TRUE(ready(*db));
    for (const char *q : {"chuva", "chuva 3", "vento", "chu"}) {
        forget(*db);
        const QString text = QString::fromUtf8(q);
        EXPECT_EQ(pagesOf(*db, text, false), pagesOf(*db, text, true)) << q;
    }
}

// A few thousand matches among many entries: spread over the journal, each page walks past
// a few entries between them; gathered in one stretch of time, the pages outside it would
// walk most of the journal, so they are read by id. Either way the plain query's pages.
TEST_F(SearchIndexTest, PagesOfFewMatchesSpreadOrTogetherAreThoseOfThePlainQuery) {
    auto db = open();
    // More matches than are read by id at once, fewer than a twelfth of the entries.
    constexpr int entries = 30000;
    test::waitFor(db->run([](db::Connection &c) {
        db::Transaction tx(c);
        for (int n = 0; n < entries; ++n) {
            // Every half hour once, ids against the time order.
            const std::int64_t slot = (std::int64_t(n) * 7919) % entries;
            QString content = QStringLiteral("chuva");
            if (n % 13 == 0)
                content += QStringLiteral(" raro");
            if (slot < 2300)
                content += QStringLiteral(" junto");
            if (slot >= entries / 2 && slot < entries / 2 + 2200)
                content += QStringLiteral(" meio");
            insertAt(c, QStringLiteral("f%1").arg(n), 1735700000 + slot * 1800, content);
        }
        tx.commit();
    }));
    finish(*db);
    ASSERT_TRUE(ready(*db));
    const int before = answers(*db);
    for (const char *q : {"raro", "junto", "meio", "junto chuva", "ju", "ra"}) {
        forget(*db);
        const QString text = QString::fromUtf8(q);
        EXPECT_EQ(pagesOf(*db, text, false), pagesOf(*db, text, true)) << q;
        forget(*db);
        EXPECT_EQ(search(*db, text), scan(*db, text)) << q;
    }
    EXPECT_EQ(answers(*db) - before, 12);
}

TEST_F(SearchIndexTest, SearchesScanUntilTheIndexIsReady) {
    auto db = open();
    fill(*db);
    // Built in idle time only: a read that runs first answers without it.
    const bool readyNow = ready(*db);
    for (const char *q : {"cafe", "散歩 雨", "ca"}) {
        forget(*db);
        EXPECT_EQ(search(*db, QString::fromUtf8(q)), scan(*db, QString::fromUtf8(q))) << q;
    }
    (void)readyNow;
    // Without a cache folder there is no index at all, and searches are the same.
    db.reset();
    auto bare = open(false);
    EXPECT_FALSE(ready(*bare));
    expectAllMatch(*bare, "no index");
}

// Start-up holds idle time until the window's first full frame: no slice of the build runs
// meanwhile, and the build goes on once it is let go.
TEST_F(SearchIndexTest, IdleTimeBuildsNothingWhileHeld) {
    auto db = open();
    db->holdIdleWork(true);
    fill(*db);
    const auto waitReady = [&db](int ms) {
        QElapsedTimer waited;
        waited.start();
        while (!ready(*db) && waited.elapsed() < ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ready(*db);
    };
    EXPECT_FALSE(waitReady(300));
    EXPECT_EQ(builds(*db), 1);
    db->holdIdleWork(false);
    EXPECT_TRUE(waitReady(10000));
    expectAllMatch(*db, "built once let go");
}

TEST_F(SearchIndexTest, WritesThroughTheJournalKeepTheIndexCurrent) {
    auto db = open();
    fill(*db);
    finish(*db);
    ASSERT_TRUE(ready(*db));
    // What the searches before the writes found must not outlive them.
    expectAllMatch(*db, "before writes");
    // An edit, a delete, a re-dated and renumbered entry, an import of many in one
    // transaction, a rolled-back change and a failed statement.
    run(*db, QStringLiteral("UPDATE entry_model SET search_text = 'brand new cafe words' "
                            "WHERE id = 5"));
    run(*db, QStringLiteral("DELETE FROM entry_model WHERE id IN (1, 8)"));
    run(*db,
        QStringLiteral("UPDATE entry_model SET id = 900, entry_at = entry_at + 5 WHERE id = 9"));
    test::waitFor(db->run([](db::Connection &c) {
        db::Transaction tx(c);
        for (int n = 1000; n < 1300; ++n)
            insert(c, n, QStringLiteral("Importado %1").arg(n),
                   QString::fromUtf8(kTexts[n % std::size(kTexts)]));
        tx.commit();
    }));
    test::waitFor(db->run([](db::Connection &c) {
        db::Transaction tx(c);
        c.execute(QStringLiteral("UPDATE entry_model SET search_text = 'gone xyz' WHERE id = 3"));
        c.execute(QStringLiteral("DELETE FROM entry_model WHERE id = 4"));
        // Rolled back when tx goes.
    }));
    EXPECT_THROW(run(*db, QStringLiteral("INSERT INTO entry_model (id, uid, entry_at, day_key, "
                                         "title, content, search_text, created_at, updated_at) "
                                         "VALUES (3, 'x', 0, '2025-01-01', '', '', 'dup cafe', "
                                         "0, 0)")),
                 std::exception);
    // A REPLACE pushes a row out: reported as a deletion.
    run(*db, QStringLiteral("INSERT OR REPLACE INTO entry_model (id, uid, entry_at, day_key, "
                            "title, content, search_text, created_at, updated_at) VALUES (6, "
                            "'r6', 1735700000, '2025-01-01', '', '', 'replaced xyz', 0, 0)"));
    expectAllMatch(*db, "after writes");
    for (const char *q : {"brand new", "importado", "xyz", "gone", "dup"}) {
        forget(*db);
        EXPECT_EQ(search(*db, QString::fromUtf8(q)), scan(*db, QString::fromUtf8(q))) << q;
    }
    // Kept current by the changes alone: never built again.
    EXPECT_TRUE(ready(*db));
    EXPECT_EQ(builds(*db), 1);
}

TEST_F(SearchIndexTest, WritesWhileTheIndexIsBuiltAreFollowed) {
    auto db = open();
    fill(*db, 300);
    // Whatever part of the journal one slice reached, writes on both sides of it, then
    // the rest of the build.
    test::waitFor(db->run([](db::Connection &c) {
        SearchIndex *index = SearchIndex::of(c);
        index->idleStep(c);
        c.execute(QStringLiteral("UPDATE entry_model SET search_text = 'early cafe edit' "
                                 "WHERE id IN (1, 2, 3)"));
        c.execute(QStringLiteral("UPDATE entry_model SET search_text = 'late cafe edit' "
                                 "WHERE id IN (5000, 5001, 5002)"));
        c.execute(QStringLiteral("DELETE FROM entry_model WHERE id IN (4, 4999)"));
        index->idleStep(c);
        c.execute(QStringLiteral("UPDATE entry_model SET search_text = 'middle cafe edit' "
                                 "WHERE id % 97 = 0"));
    }));
    finish(*db);
    ASSERT_TRUE(ready(*db));
    EXPECT_EQ(builds(*db), 1);
    expectAllMatch(*db, "written while built");
    for (const char *q : {"early", "late", "middle", "edit"}) {
        forget(*db);
        EXPECT_EQ(search(*db, QString::fromUtf8(q)), scan(*db, QString::fromUtf8(q))) << q;
    }
}

TEST_F(SearchIndexTest, AWriteOfMostOfTheJournalBuildsTheIndexAgain) {
    auto db = open();
    fill(*db);
    finish(*db);
    ASSERT_EQ(builds(*db), 1);
    // A restore's size: more changed entries than are worth following one by one.
    test::waitFor(db->run([](db::Connection &c) {
        db::Transaction tx(c);
        c.execute(QStringLiteral("DELETE FROM entry_model"));
        for (int n = 1; n <= int(SearchIndex::kMostKept) + 10; ++n)
            insert(c, n, QString(), QString::fromUtf8(kTexts[n % std::size(kTexts)]));
        tx.commit();
    }));
    forget(*db);
    EXPECT_EQ(search(*db, QStringLiteral("cafe")), scan(*db, QStringLiteral("cafe")));
    finish(*db);
    EXPECT_EQ(builds(*db), 2);
    expectAllMatch(*db, "after a rewrite");
}

TEST_F(SearchIndexTest, ACopyOfThisJournalAsItIsServesTheNextStart) {
    {
        auto db = open();
        fill(*db);
        finish(*db);
        ASSERT_TRUE(ready(*db));
    }
    const QString killed = home.filePath("killed.sqlite");
    {
        auto db = open();
        // As at a start, before the first full frame: the idle merges would change it.
        db->holdIdleWork(true);
        EXPECT_TRUE(ready(*db));
        EXPECT_EQ(builds(*db), 0);
        expectAllMatch(*db, "reopened");
        // Read and searched, the copy is still as its stamp says: a kill now leaves it
        // trusted. Its first change marks it open first, synced.
        EXPECT_EQ(copyState(), "closed");
        test::waitFor(db->run([](db::Connection &c) {
            insert(c, 900, QString(), QStringLiteral("zanzibar"));
            SearchIndex::of(c)->finish(c);
        }));
        EXPECT_EQ(copyState(), "open");
        ASSERT_TRUE(QFile::copy(indexPath(), killed));
    }
    {
        auto db = open();
        EXPECT_TRUE(ready(*db));
        EXPECT_EQ(builds(*db), 0) << "closed after the change";
    }
    QFile::remove(indexPath());
    ASSERT_TRUE(QFile::rename(killed, indexPath()));
    auto db = open();
    EXPECT_EQ(builds(*db), 1) << "killed after the change";
    finish(*db);
    expectAllMatch(*db, "built again");
    expectSearchesAsTheScan(*db, {"zanzibar"}, "built again");
}

// Closing the journal while the index is being built stops the slice under way instead of
// waiting for it: its transaction rolls back, the save queued behind it is written, and the
// next start goes on with the build, exact for every search.
TEST_F(SearchIndexTest, ACloseDuringTheBuildStopsItsSliceAndLosesNoSave) {
    auto db = open();
    db->holdIdleWork(true);
    insertMany(*db, 20000, [](int n) {
        return QStringLiteral("day %1 walked by the river and wrote about weather number %2")
            .arg(n)
            .arg(n % 97);
    });
    std::promise<void> started;
    // The build's slices one after another, as idle time runs them, until it ends or stops.
    QCoro::Task<bool> building = db->run([&started](db::Connection &c) {
        SearchIndex *index = SearchIndex::of(c);
        started.set_value();
        while (index && index->hasIdleWork() && !index->isReady())
            index->idleStep(c);
        return index && index->isReady();
    });
    started.get_future().wait();
    QCoro::Task<> saved = db->run([](db::Connection &c) {
        SearchIndexTest::insert(c, 20000, QStringLiteral("Last words"),
                                QStringLiteral("zanzibar before quitting"));
    });
    db->close();
    EXPECT_FALSE(test::waitFor(std::move(building))) << "the close waited for the whole build";
    test::waitFor(std::move(saved));
    db.reset();
    {
        db::Connection plain(folder + QStringLiteral("/") + QLatin1String(kJournalFileName));
        EXPECT_TRUE(plain.queryOne(QStringLiteral(
            "SELECT id FROM entry_model WHERE content = 'zanzibar before quitting'")));
    }
    auto again = open();
    // From where the slices committed before the close left it, or from nothing when the
    // close came during the first.
    EXPECT_LE(builds(*again), 1);
    finish(*again);
    ASSERT_TRUE(ready(*again));
    const Found found = search(*again, QStringLiteral("zanzibar"));
    EXPECT_EQ(found.page.size(), 1u);
    EXPECT_EQ(found, scan(*again, QStringLiteral("zanzibar")));
    expectSearchesAsTheScan(*again, {"river", "number 5", "walked wrote", "xyz"}, "rebuilt");
}

// A piece longer than the full-text index keeps whole (a long run of text without white
// space): entries whose long pieces begin alike are told apart by the text itself.
TEST_F(SearchIndexTest, LongPiecesThatBeginAlikeAreToldApart) {
    auto db = open();
    const QString run(40000, QLatin1Char('x'));
    test::waitFor(db->run([run](db::Connection &c) {
        db::Transaction tx(c);
        insert(c, 1, QString(), run + QStringLiteral("a fim"));
        insert(c, 2, QString(), run + QStringLiteral("b fim"));
        insert(c, 3, QString(), QStringLiteral("xa curto"));
        tx.commit();
    }));
    finish(*db);
    ASSERT_TRUE(ready(*db));
    for (const QString &q : {QStringLiteral("xa"), QStringLiteral("xb"), QStringLiteral("xxxa fim"),
                             QStringLiteral("fim"), QStringLiteral("xa curto"), run + "a"}) {
        forget(*db);
        EXPECT_EQ(search(*db, q), scan(*db, q)) << qPrintable(q.right(12));
    }
}

// The list of pieces is read from the copy a slice at a time in idle time; a search or a
// write that comes before the end reads the rest first.
TEST_F(SearchIndexTest, ALongListOfPiecesIsReadInSlicesAndCompleteBeforeUse) {
    constexpr int many = int(SearchIndex::kTermsPerSlice) + 5000;
    {
        auto db = open();
        test::waitFor(db->run([](db::Connection &c) {
            db::Transaction tx(c);
            for (int n = 0; n < many; ++n)
                insert(c, n, QString(), QStringLiteral("w%1 comum").arg(n));
            tx.commit();
        }));
        finish(*db);
        ASSERT_TRUE(ready(*db));
    }
    for (const bool written : {false, true}) {
        auto db = open();
        ASSERT_TRUE(ready(*db));
        EXPECT_EQ(builds(*db), 0);
        test::waitFor(db->run([](db::Connection &c) { SearchIndex::of(c)->idleStep(c); }));
        if (written)
            run(*db, QStringLiteral("UPDATE entry_model SET search_text = 'w9999x novo' WHERE id "
                                    "IN (7, 8)"));
        for (const char *q : {"w9999", "w24999", "w1", "comum", "novo", "99"}) {
            forget(*db);
            EXPECT_EQ(search(*db, QString::fromUtf8(q)), scan(*db, QString::fromUtf8(q)))
                << q << (written ? " after a write" : "");
        }
    }
}

TEST_F(SearchIndexTest, ACopyThatIsStaleCorruptOrForeignIsBuiltAgain) {
    {
        auto db = open();
        fill(*db);
        finish(*db);
    }
    struct Case {
        const char *name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"journal written by another program",
         [this] {
             writeElsewhere("UPDATE entry_model SET search_text = 'elsewhere cafe' WHERE id = 7;"
                            "DELETE FROM entry_model WHERE id = 10;");
         }},
        {"garbage in the copy",
         [this] {
             QFile f(indexPath());
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(0);
             f.write(QByteArray(8192, 'x'));
         }},
        {"copy cut short",
         [this] {
             QFile f(indexPath());
             ASSERT_TRUE(f.resize(1000));
         }},
        {"copy of another journal",
         [this] {
             // Another journal's copy under this journal's name.
             const QString other = home.filePath("other");
             {
                 JournalDatabase b(other);
                 b.setCacheFolder(cache);
                 test::waitFor(b.run([](db::Connection &c) {
                     insert(c, 1, QString(), QStringLiteral("only other cafe"));
                     SearchIndex::of(c)->finish(c);
                 }));
             }
             const QString otherCopy =
                 SearchIndex::fileFor(cache, other + QLatin1Char('/') + kJournalFileName);
             QFile::remove(indexPath());
             ASSERT_TRUE(QFile::copy(otherCopy, indexPath()));
         }},
        {"copy of the format that merged its segments at each commit",
         [this] {
             changeCopy("DELETE FROM pieces_config WHERE k = 'automerge'; UPDATE meta SET value = "
                        "'3' WHERE key = 'format'");
         }},
        {"copy of the format before the character table",
         [this] {
             changeCopy("DROP TABLE grams; UPDATE meta SET value = '2' WHERE key = 'format'");
         }},
        {"copy deleted", [this] { QFile::remove(indexPath()); }},
    };
    for (const Case &k : cases) {
        k.spoil();
        {
            auto db = open();
            finish(*db);
            EXPECT_TRUE(ready(*db)) << k.name;
            EXPECT_EQ(builds(*db), 1) << k.name;
            expectAllMatch(*db, k.name);
        }
        // Closed cleanly: the rebuilt copy serves the next start.
        auto db = open();
        EXPECT_EQ(builds(*db), 0) << k.name;
    }
}

TEST_F(SearchIndexTest, ADamagedChunkOfTheCharacterTableIsScannedAndBuiltAgain) {
    {
        auto db = open();
        fill(*db);
        finish(*db);
    }
    EXPECT_EQ(changeCopy("UPDATE grams SET ids = X'010203' WHERE gram = 99"), 1);
    auto db = open();
    ASSERT_TRUE(ready(*db));
    EXPECT_EQ(builds(*db), 0);
    // "c" meets the damage: the scan answers, and the index starts again.
    EXPECT_EQ(search(*db, QStringLiteral("c")), scan(*db, QStringLiteral("c")));
    EXPECT_EQ(builds(*db), 1);
    finish(*db);
    ASSERT_TRUE(ready(*db));
    expectAllMatch(*db, "built again");
}

TEST_F(SearchIndexTest, AWriteByAnotherProgramWhileOpenStartsTheIndexAgain) {
    auto db = open();
    fill(*db);
    finish(*db);
    ASSERT_EQ(builds(*db), 1);
    writeElsewhere("UPDATE entry_model SET search_text = 'outside cafe' WHERE id = 11;");
    // The first search after it answers by scanning, and the index starts again.
    forget(*db);
    EXPECT_EQ(search(*db, QStringLiteral("outside")), scan(*db, QStringLiteral("outside")));
    finish(*db);
    EXPECT_EQ(builds(*db), 2);
    expectAllMatch(*db, "after an outside write");
}

TEST_F(SearchIndexTest, EachKeyNarrowsThePreviousMatchesToWhatAFreshSearchFinds) {
    auto db = open();
    fill(*db, 6);
    finish(*db);
    const QStringList typed = {QStringLiteral("c"),          QStringLiteral("ca"),
                               QStringLiteral("caf"),        QStringLiteral("cafe"),
                               QStringLiteral("cafe "),      QStringLiteral("cafe l"),
                               QStringLiteral("cafe le"),    QStringLiteral("cafe lei"),
                               QStringLiteral("cafe leite"), QStringLiteral("café leite x")};
    const QStringList typedCjk = {QStringLiteral("雨"), QStringLiteral("雨の"),
                                  QStringLiteral("雨の日"), QStringLiteral("雨の日 散")};
    // Keys taken back and words replaced: a search that does not narrow reads afresh.
    const QStringList edited = {
        QStringLiteral("cafe"),     QStringLiteral("leite"), QStringLiteral("lei"),
        QStringLiteral("ca fe"),    QStringLiteral("cafe"),  QStringLiteral("cafe forte"),
        QStringLiteral("forte"),    QStringLiteral("ss"),    QStringLiteral("strasse"),
        QStringLiteral("straße n"), QStringLiteral("leite"), QStringLiteral("acucar"),
        QStringLiteral("ab"),       QStringLiteral("mir")};
    for (const QStringList *keys : {&typed, &typedCjk, &edited}) {
        forget(*db);
        for (const QString &text : *keys) {
            // No write between keys, so each search may narrow the one before it.
            const Found narrowed = search(*db, text);
            EXPECT_EQ(narrowed, scan(*db, text)) << qPrintable(text);
        }
    }
    // Without the index, narrowing alone.
    db.reset();
    auto bare = open(false);
    for (const QStringList *keys : {&typed, &edited})
        for (const QString &text : *keys)
            EXPECT_EQ(search(*bare, text), scan(*bare, text)) << qPrintable(text);
}

TEST_F(SearchIndexTest, AWordInPiecesOfMostEntriesBesideAWordOfFewIsTestedOnThoseEntries) {
    // "yxca" lies in the same three pieces of every entry: they hold more entries than the
    // journal has, though fewer than a hundred times the rarer word's. A letter is read
    // from the character table instead, as cheap as the rarer word.
    constexpr int entries = 3000, rare = 900;
    auto db = open();
    insertMany(*db, entries, [](int n) {
        return QStringLiteral("yxcab yxcac yxcad w%1%2").arg(n).arg(n < rare ? " raro" : "");
    });
    finish(*db);
    ASSERT_TRUE(ready(*db));
    const auto find = [&db](const QStringList &words) {
        return *test::waitFor(
            db->run([words](db::Connection &c) { return SearchIndex::of(c)->find(c, words); }));
    };
    const SearchIndex::Found tested = find({QStringLiteral("raro"), QStringLiteral("yxca")});
    EXPECT_FALSE(tested.everyWord);
    EXPECT_EQ(tested.ids.size(), size_t(rare));
    const SearchIndex::Found both = find({QStringLiteral("raro"), QStringLiteral("c")});
    EXPECT_TRUE(both.everyWord);
    EXPECT_EQ(both.ids.size(), size_t(rare));
    for (const char *q : {"raro yxca", "yxca raro", "raro yxcab", "w1 yxca", "yxca", "raro w12",
                          "raro c", "c w12", "xca"}) {
        forget(*db);
        EXPECT_EQ(search(*db, QString::fromUtf8(q)), scan(*db, QString::fromUtf8(q))) << q;
    }
}

TEST_F(SearchIndexTest, ASearchThatMustGiveWayStopsInsideTheIndexAndLeavesItSound) {
    auto db = open();
    test::waitFor(db->run([](db::Connection &c) {
        db::Transaction tx(c);
        for (int n = 0; n < 20000; ++n)
            insert(c, n, QString(), QStringLiteral("comum w%1").arg(n));
        tx.commit();
    }));
    finish(*db);
    ASSERT_TRUE(ready(*db));
    const int before = answers(*db);
    // What a newer read on the search's lane makes the running one see, in the pieces'
    // reads and in the character table's.
    for (const char *word : {"comum", "c", "co"}) {
        const int code = test::waitFor(db->run([word](db::Connection &c) {
            c.setGiveWay([](void *) { return 1; }, nullptr);
            int failed = SQLITE_OK;
            try {
                SearchIndex::of(c)->find(c, {QString::fromUtf8(word)});
            } catch (const db::DatabaseError &e) {
                failed = e.primaryCode();
            }
            c.setGiveWay(nullptr, nullptr);
            return failed;
        }));
        EXPECT_EQ(code, SQLITE_INTERRUPT) << word;
    }
    EXPECT_EQ(answers(*db), before);
    EXPECT_TRUE(ready(*db));
    EXPECT_EQ(builds(*db), 1);
    for (const char *q : {"comum", "w19999", "comum w1", "c", "co", "c w1"}) {
        forget(*db);
        EXPECT_EQ(search(*db, QString::fromUtf8(q)), scan(*db, QString::fromUtf8(q))) << q;
    }
    EXPECT_EQ(answers(*db), before + 6);
}

TEST_F(SearchIndexTest, AWordInTensOfThousandsOfPiecesIsScannedUnlessItIsThreeCharactersOrFewer) {
    // Each piece is a query of its own: "xw12" lies in a thousand of the pieces, "xw123"
    // in a hundred, "comum" in one. A word of three characters or fewer is read from the
    // character table wherever it lies.
    auto db = open();
    test::waitFor(db->run([](db::Connection &c) {
        db::Transaction tx(c);
        for (int n = 0; n < 25000; ++n)
            insert(c, n, QString(), QStringLiteral("xw%1 comum").arg(n));
        tx.commit();
    }));
    finish(*db);
    ASSERT_TRUE(ready(*db));
    const struct {
        const char *query;
        bool indexed;
    } cases[] = {{"xw12", false}, {"xw1", true},        {"xw", true},   {"xw123", true},
                 {"comum", true}, {"xw123 xw12", true}, {"w", true},    {"w1", true},
                 {"x", true},     {"xw12 w", true},     {"w123", true}, {"w123 comum", true}};
    for (const auto &[query, indexed] : cases) {
        forget(*db);
        const int before = answers(*db);
        EXPECT_EQ(search(*db, QString::fromUtf8(query)), scan(*db, QString::fromUtf8(query)))
            << query;
        EXPECT_EQ(answers(*db) - before, indexed ? 1 : 0) << query;
    }
}

TEST_F(SearchIndexTest, WordsOfThreeCharactersOrFewerFindWhatTheScanFindsThroughEveryWrite) {
    // Three chunks of ids: "a" and "ab" in most entries of each (a bitmap), "q" and "zq"
    // in few (a list), and texts that are not UTF-8, whose bytes LIKE reads its own way: a
    // stray continuation byte, an overlong form, a surrogate, a cut sequence, a NUL.
    constexpr int entries = 20000;
    auto db = open();
    insertMany(*db, entries, [](int n) {
        return QStringLiteral("ab%1 é%2 散歩 %3")
            .arg(n % 7 ? QStringLiteral(" ba") : QString())
            .arg(n % 1000 == 0 ? QStringLiteral(" zq q😀") : QString())
            .arg(QString::fromUtf8(kTexts[n % std::size(kTexts)]));
    });
    const auto unusual = [](JournalDatabase &db, std::int64_t from) {
        test::waitFor(db.run([from](db::Connection &c) {
            const char *const bytes[] = {"61A962", "C0AF78",       "EDA080", "E282",
                                         "610062", "F09F9880F09F", "80BF",   "FFFE41"};
            std::int64_t id = from;
            for (const char *hex : bytes)
                c.execute(QStringLiteral("UPDATE entry_model SET search_text = CAST(X'%1' AS "
                                         "TEXT) WHERE id = ?")
                              .arg(QLatin1String(hex)),
                          {id++});
        }));
    };
    unusual(*db, 10);
    finish(*db);
    ASSERT_TRUE(ready(*db));
    const char *const queries[] = {"a",
                                   "ab",
                                   "ba",
                                   "b",
                                   "é",
                                   "é ",
                                   "散",
                                   "散歩",
                                   "歩",
                                   "q",
                                   "zq",
                                   "x",
                                   "😀",
                                   "%",
                                   "_",
                                   "\\",
                                   "©",
                                   "\xef\xbf\xbd",
                                   "\xc2\x82",
                                   "/",
                                   "ax",
                                   "a b",
                                   "ab q",
                                   "zq ab",
                                   "a_b",
                                   "caf",
                                   "q😀",
                                   "q😀x",
                                   "a©b",
                                   "\xef\xbf\xbdx",
                                   "😀\xef\xbf\xbd",
                                   "1%-",
                                   "散歩 é"};
    const auto expectAll = [&](const char *when, std::optional<bool> indexed) {
        for (const char *q : queries) {
            forget(*db);
            const int before = answers(*db);
            const QString text = QString::fromUtf8(q);
            EXPECT_EQ(search(*db, text), scan(*db, text)) << when << ": \"" << q << "\"";
            if (indexed)
                EXPECT_EQ(answers(*db) - before, *indexed ? 1 : 0) << when << ": \"" << q << "\"";
        }
    };
    expectAll("built", true);
    // Edits that empty a chunk of "ba" and thin out "ab" to a list, deletes, a renumbered
    // entry, new entries far from the rest and below zero, and a rolled-back change.
    run(*db, QStringLiteral("UPDATE entry_model SET search_text = 'x' WHERE id BETWEEN 8193 AND "
                            "16384 AND id % 50 <> 0"));
    run(*db, QStringLiteral("UPDATE entry_model SET search_text = search_text || ' zq' WHERE id "
                            "% 3000 = 1"));
    run(*db, QStringLiteral("DELETE FROM entry_model WHERE id BETWEEN 16385 AND 16900"));
    run(*db, QStringLiteral("UPDATE entry_model SET id = 900000 WHERE id = 20000"));
    test::waitFor(db->run([](db::Connection &c) {
        db::Transaction tx(c);
        for (const std::int64_t id : {std::int64_t(-3), std::int64_t(70000)})
            c.execute(QStringLiteral("INSERT INTO entry_model (id, uid, entry_at, day_key, title, "
                                     "content, search_text, created_at, updated_at) VALUES (?, ?, "
                                     "1735700000, '2025-01-01', '', '', 'q ab 😀', 0, 0)"),
                      {id, QStringLiteral("far%1").arg(id)});
        tx.commit();
    }));
    test::waitFor(db->run([](db::Connection &c) {
        db::Transaction tx(c);
        c.execute(QStringLiteral("UPDATE entry_model SET search_text = 'gone' WHERE id < 100"));
        // Rolled back when tx goes.
    }));
    unusual(*db, 30);
    // More changes than a search waits for: idle time catches up.
    finish(*db);
    expectAll("after writes", true);
    EXPECT_EQ(builds(*db), 1);
    // Another program's write: scanned until the index is built again (idle time may
    // finish it between searches), then answered.
    writeElsewhere("UPDATE entry_model SET search_text = 'ab zq' WHERE id % 100 = 7");
    expectAll("written elsewhere", std::nullopt);
    finish(*db);
    ASSERT_TRUE(ready(*db));
    expectAll("built again", true);
    EXPECT_EQ(builds(*db), 2);
}

TEST_F(SearchIndexTest, ACatchUpInManyTinySlicesIsExactBetweenThemAndAtTheEnd) {
    // Changes spread over three chunks of ids, more than a search waits for, caught up a
    // few entries a slice, with searches between slices.
    constexpr int entries = 20000;
    auto db = open();
    insertMany(*db, entries, [](int n) {
        return QStringLiteral("ab%1 %2").arg(n % 5 ? QStringLiteral(" ba") : QString(),
                                             QString::fromUtf8(kTexts[n % std::size(kTexts)]));
    });
    finish(*db);
    ASSERT_TRUE(ready(*db));
    // Only the slices below run.
    db->holdIdleWork(true);
    run(*db, QStringLiteral("UPDATE entry_model SET search_text = CASE id % 3 WHEN 0 THEN 'zq "
                            "q😀 ' || search_text WHEN 1 THEN 'x' ELSE '' END WHERE id % 7 = 2"));
    run(*db, QStringLiteral("DELETE FROM entry_model WHERE id % 101 = 3"));
    const std::initializer_list<const char *> queries = {
        "a", "ab", "ba", "b", "q", "zq", "x", "😀", "é", "散", "散歩", "zq q", "cafe", "ab zq"};
    const auto expectAll = [&](const std::string &when) {
        expectSearchesAsTheScan(*db, queries, when);
    };
    int slices = 0;
    while (test::waitFor(db->run([](db::Connection &c) {
        SearchIndex *index = SearchIndex::of(c);
        if (!index->hasIdleWork())
            return false;
        index->idleStep(c, 0);
        return true;
    }))) {
        if (++slices % 100 == 0)
            expectAll("after " + std::to_string(slices) + " slices");
    }
    // Until a search meets few enough changes to catch up on them itself.
    EXPECT_GT(slices, 200);
    expectAll("caught up");
    const int before = answers(*db);
    expectAll("answered");
    EXPECT_EQ(answers(*db) - before, int(std::size(queries)));
    EXPECT_EQ(builds(*db), 1);
    // The same character table as an index built from this journal in one pass.
    const std::int64_t chunks =
        test::waitFor(db->run([](db::Connection &c) { return SearchIndex::of(c)->gramChunks(); }));
    db.reset();
    cache = home.filePath("other-cache");
    auto fresh = open();
    finish(*fresh);
    ASSERT_TRUE(ready(*fresh));
    EXPECT_EQ(test::waitFor(
                  fresh->run([](db::Connection &c) { return SearchIndex::of(c)->gramChunks(); })),
              chunks);
}

// The full-text index never merges at a commit: its segments are merged in idle slices of
// their own, so that they never pile up, and searches stay exact between those slices.
TEST_F(SearchIndexTest, TheFullTextSegmentsAreMergedInIdleSlicesOfTheirOwn) {
    auto db = open();
    db->holdIdleWork(true);
    test::waitFor(db->run([](db::Connection &c) {
        db::Transaction tx(c);
        for (int n = 0; n < 3000; ++n)
            insert(c, n, QString(), QString::fromUtf8(kTexts[n % std::size(kTexts)]));
        tx.commit();
    }));
    const auto idleUntilDone = [&db] {
        while (test::waitFor(db->run([](db::Connection &c) {
            SearchIndex *index = SearchIndex::of(c);
            if (!index->hasIdleWork())
                return false;
            index->idleStep(c, 0);
            return true;
        }))) {
        }
    };
    const auto levels = [&db] {
        return test::waitFor(
            db->run([](db::Connection &c) { return SearchIndex::of(c)->segmentsByLevel(); }));
    };
    idleUntilDone();
    ASSERT_TRUE(ready(*db));
    // Many catch-ups, each writing a segment of its own.
    for (int round = 0; round < 40; ++round) {
        run(*db,
            QStringLiteral("UPDATE entry_model SET search_text = search_text || ' r' || ? "
                           "WHERE id % 40 = ?"),
            {std::int64_t(round), std::int64_t(round)});
        idleUntilDone();
        if (round % 8 == 7) {
            for (const char *q : {"r7", "cafe", "r1", "chuva r3"}) {
                forget(*db);
                EXPECT_EQ(search(*db, QString::fromUtf8(q)), scan(*db, QString::fromUtf8(q)))
                    << "round " << round << ": " << q;
            }
        }
    }
    // The searches caught up on the last few changes; idle time merges after them.
    idleUntilDone();
    const std::vector<int> merged = levels();
    ASSERT_FALSE(merged.empty());
    int segments = 0;
    for (const int n : merged) {
        // A level is merged once it holds a few.
        EXPECT_LT(n, 4);
        segments += n;
    }
    EXPECT_LE(segments, 12);
    db.reset();
    // Merging at a commit is off in the copy itself.
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(indexPath().toUtf8().constData(), &raw), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT v FROM pieces_config WHERE k = 'automerge'", -1, &s,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 0);
    sqlite3_finalize(s);
    sqlite3_close(raw);
}

TEST_F(SearchIndexTest, ABuildInManyTinySlicesWithWritesBetweenThemIsExact) {
    // Three chunks of ids, each chunk's runs of characters and the list of pieces
    // written over several slices, with writes and searches between slices.
    constexpr int entries = 20000;
    auto db = open();
    // Only the slices below run.
    db->holdIdleWork(true);
    insertMany(
        *db, entries,
        [](int n) {
            return QStringLiteral("ab%1 %2").arg(n % 5 ? QStringLiteral(" ba") : QString(),
                                                 QString::fromUtf8(kTexts[n % std::size(kTexts)]));
        },
        [](int n) { return QStringLiteral("t%1").arg(n % 1000); });
    const std::initializer_list<const char *> queries = {
        "a", "ab", "ba", "q", "zq", "x", "😀", "散歩", "t12", "cafe", "zq q", "ab zq", "edit"};
    const auto expectAll = [&](const std::string &when) {
        expectSearchesAsTheScan(*db, queries, when);
    };
    int slices = 0;
    while (test::waitFor(db->run([slices](db::Connection &c) {
        SearchIndex *index = SearchIndex::of(c);
        if (!index->hasIdleWork())
            return false;
        index->idleStep(c, 0);
        // Edits behind the build and ahead of it (every other slice is a merge's).
        if (slices % 100 == 7)
            c.execute(QStringLiteral("UPDATE entry_model SET search_text = 'zq edit q😀 ' || "
                                     "search_text WHERE id % 250 = ?"),
                      {std::int64_t(slices % 250)});
        return true;
    }))) {
        if (++slices % 400 == 0)
            expectAll("after " + std::to_string(slices) + " slices");
    }
    EXPECT_GT(slices, 400);
    ASSERT_TRUE(ready(*db));
    EXPECT_EQ(builds(*db), 1);
    const int before = answers(*db);
    expectAll("built");
    EXPECT_EQ(answers(*db) - before, int(std::size(queries)));
    const std::int64_t chunks =
        test::waitFor(db->run([](db::Connection &c) { return SearchIndex::of(c)->gramChunks(); }));
    db.reset();
    cache = home.filePath("other-cache");
    auto fresh = open();
    finish(*fresh);
    ASSERT_TRUE(ready(*fresh));
    EXPECT_EQ(test::waitFor(
                  fresh->run([](db::Connection &c) { return SearchIndex::of(c)->gramChunks(); })),
              chunks);
}

// A build the close stopped goes on at the next start from where its committed slices
// left it, wherever it was: in a chunk of ids, writing one's runs of characters, writing
// the list of pieces, or in a slice the close stopped. It ends as a build from nothing.
TEST_F(SearchIndexTest, AnUnfinishedBuildGoesOnAtTheNextStartFromWhereItWas) {
    auto db = open();
    db->holdIdleWork(true);
    fillChunks(*db);
    db.reset();
    // The character table of a build from nothing, in another cache folder.
    const QString ownCache = cache;
    cache = home.filePath("fresh-cache");
    std::int64_t freshChunks = 0;
    {
        auto fresh = open();
        finish(*fresh);
        ASSERT_TRUE(ready(*fresh));
        freshChunks = gramChunks(*fresh);
    }
    cache = ownCache;
    const auto slicesAt = [](std::int64_t id, int slices) {
        return [id, slices, seen = 0](const SearchIndex &index) mutable {
            return index.builtThrough() >= id && ++seen > slices;
        };
    };
    struct Case {
        const char *name;
        std::function<bool(const SearchIndex &)> stop;
        bool midSlice = false;
    };
    const Case cases[] = {
        {"in the first chunk", slicesAt(3000, 0)},
        // The build stays at the chunk's last id while its runs are written.
        {"writing a chunk's runs of characters", slicesAt(8191, 6)},
        {"in the third chunk", slicesAt(17000, 0)},
        // The list of pieces is written once every chunk's runs are: the character table
        // stays as it is for slices on end.
        {"writing the list of pieces",
         [chunks = std::int64_t(-1), same = 0](const SearchIndex &index) mutable {
             if (index.builtThrough() < kChunksEntries)
                 return false;
             const std::int64_t now = index.gramChunks();
             same = now == chunks ? same + 1 : 0;
             chunks = now;
             return same >= 3;
         }},
        {"in a slice the close stopped", slicesAt(12000, 0), true},
    };
    for (const Case &k : cases) {
        QFile::remove(indexPath());
        const std::int64_t through = leaveUnfinished(k.stop, k.midSlice);
        ASSERT_GT(through, 0) << k.name;
        ASSERT_LE(through, kChunksEntries) << k.name;
        auto again = open();
        // Held, or the worker's idle slices may finish the read-back before it is looked at.
        again->holdIdleWork(true);
        EXPECT_EQ(builds(*again), 0) << k.name;
        EXPECT_EQ(progress(*again), std::tuple(false, true, through)) << k.name;
        expectSearchesAsTheScan(*again, {"ab", "cafe"}, std::string(k.name) + ", scanned");
        finish(*again);
        ASSERT_TRUE(ready(*again)) << k.name;
        EXPECT_EQ(builds(*again), 0) << k.name;
        const int before = answers(*again);
        expectSearchesAsTheScan(*again, kResumeQueries, k.name);
        EXPECT_GT(answers(*again) - before, 15) << k.name;
        EXPECT_EQ(gramChunks(*again), freshChunks) << k.name;
    }
    // The copy it ended with serves the start after.
    auto last = open();
    EXPECT_TRUE(ready(*last));
    EXPECT_EQ(builds(*last), 0);
    expectSearchesAsTheScan(*last, kResumeQueries, "the start after");
}

// Changes to entries already indexed, during the run that stopped (caught up then, or left
// for the close) and during the one that goes on (before it has counted them again), are
// in the copy it ends with; a write by another program between the two runs makes the next
// start build from nothing.
TEST_F(SearchIndexTest, ChangesAroundAnUnfinishedBuildAreInTheCopyItEndsWith) {
    auto db = open();
    db->holdIdleWork(true);
    fillChunks(*db);
    // Pieces that two entries hold, one of which changes while the build is counted again:
    // a count taken twice or not at all leaves the other one unfound.
    run(*db, QStringLiteral("UPDATE entry_model SET search_text = search_text || ' par' || CASE "
                            "WHEN id - 3000 IN (5, 40, 41, 8210, 8211) THEN id - 3000 ELSE id END "
                            "WHERE id IN (5, 40, 41, 8210, 8211, 3005, 3040, 3041, 11210, 11211)"));
    db.reset();
    // On both sides of the chunk in hand's first id (8192), and past the build.
    const char *const firstRun[] = {
        "UPDATE entry_model SET search_text = 'zq edit outra ' || search_text WHERE id % 97 = 3",
        "DELETE FROM entry_model WHERE id IN (20, 8300)",
        "UPDATE entry_model SET id = -5 WHERE id = 21",
        "INSERT INTO entry_model (id, uid, entry_at, day_key, title, content, search_text, "
        "created_at, updated_at) VALUES (8300, 'low', 1735700000, '2025-01-01', '', '', 'novo ab "
        "q😀', 0, 0)",
    };
    const char *const atTheClose[] = {
        "UPDATE entry_model SET search_text = 'mudado ab' WHERE id IN (30, 8200, 19000)",
        "DELETE FROM entry_model WHERE id IN (31, 8201)",
    };
    bool written = false;
    const std::int64_t through = leaveUnfinished(
        [](const SearchIndex &index) { return index.builtThrough() >= 12000; }, false,
        [&](db::Connection &c, const SearchIndex &index) {
            // Caught up by the slices after; then, after the last one, left for the close.
            const char *const *from = std::begin(firstRun), *const *to = std::end(firstRun);
            if (written && index.builtThrough() >= 12000) {
                from = std::begin(atTheClose);
                to = std::end(atTheClose);
            } else if (written || index.builtThrough() < 9000) {
                return;
            }
            written = true;
            for (; from != to; ++from)
                c.execute(QString::fromUtf8(*from));
        });
    ASSERT_GE(through, 12000);
    // A run that closes before it has counted again: its changes are caught up at the close.
    {
        auto between = open();
        between->holdIdleWork(true);
        run(*between, QStringLiteral("UPDATE entry_model SET search_text = 'mudado zq' WHERE id IN "
                                     "(32, 8202)"));
        EXPECT_EQ(progress(*between), std::tuple(false, true, through));
    }
    {
        auto again = open();
        again->holdIdleWork(true);
        EXPECT_EQ(builds(*again), 0);
        // Counted again with what the copy holds for them, then caught up.
        test::waitFor(again->run([](db::Connection &c) {
            SearchIndex *index = SearchIndex::of(c);
            index->idleStep(c, 0);
            ASSERT_TRUE(index->recounting());
            c.execute(QStringLiteral("UPDATE entry_model SET search_text = 'mudado outra' WHERE "
                                     "id IN (5, 40, 8210, 11000, 15000)"));
            c.execute(QStringLiteral("DELETE FROM entry_model WHERE id IN (41, 8211)"));
            index->idleStep(c, 0);
            c.execute(QStringLiteral("UPDATE entry_model SET search_text = 'mudado edit' WHERE "
                                     "id = 42"));
        }));
        finish(*again);
        ASSERT_TRUE(ready(*again));
        EXPECT_EQ(builds(*again), 0);
        expectSearchesAsTheScan(*again, kResumeQueries, "gone on with");
        expectSearchesAsTheScan(*again, {"par5", "par40", "par41", "par8210", "par8211"},
                                "gone on with");
    }
    auto after = open();
    EXPECT_TRUE(ready(*after));
    expectSearchesAsTheScan(*after, kResumeQueries, "the start after");
    after.reset();

    QFile::remove(indexPath());
    leaveUnfinished([](const SearchIndex &index) { return index.builtThrough() >= 12000; });
    writeElsewhere("UPDATE entry_model SET search_text = 'outra cafe' WHERE id = 50;"
                   "DELETE FROM entry_model WHERE id = 51;"
                   "INSERT INTO entry_model (id, uid, entry_at, day_key, title, content, "
                   "search_text, created_at, updated_at) VALUES (60000, 'elsewhere', 1735700000, "
                   "'2025-01-01', '', '', 'novo ab', 0, 0);");
    auto elsewhere = open();
    EXPECT_EQ(builds(*elsewhere), 1);
    finish(*elsewhere);
    ASSERT_TRUE(ready(*elsewhere));
    expectSearchesAsTheScan(*elsewhere, kResumeQueries, "written elsewhere");
}

// An unfinished copy goes on only with its progress whole and stamped for this journal as
// it is: otherwise the build starts from nothing.
TEST_F(SearchIndexTest, AnUnfinishedCopyWhoseProgressIsInDoubtIsBuiltFromNothing) {
    auto db = open();
    db->holdIdleWork(true);
    fillChunks(*db);
    db.reset();
    struct Case {
        const char *name;
        std::function<void()> spoil;
        int builds;
    };
    const Case cases[] = {
        {"as it was", [] {}, 0},
        {"progress missing", [this] { changeCopy("DELETE FROM meta WHERE key = 'builtThrough'"); },
         1},
        {"progress damaged",
         [this] { changeCopy("UPDATE meta SET value = '12x' WHERE key = 'gramsThrough'"); }, 1},
        {"runs of characters not stored for more than a chunk",
         [this] { changeCopy("UPDATE meta SET value = '100' WHERE key = 'gramsThrough'"); }, 1},
        {"stopped by a kill, its state open",
         [this] { changeCopy("UPDATE meta SET value = 'open' WHERE key = 'state'"); }, 1},
        {"stamp of another state of the journal",
         [this] { changeCopy("UPDATE meta SET value = '1' WHERE key = 'changeCounter'"); }, 1},
        {"garbage in the copy",
         [this] {
             QFile f(indexPath());
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write(QByteArray(8192, 'x'));
         },
         1},
        {"copy of another journal",
         [this] {
             const QString other = home.filePath("other");
             {
                 JournalDatabase b(other);
                 b.setCacheFolder(cache);
                 b.holdIdleWork(true);
                 test::waitFor(b.run([](db::Connection &c) {
                     for (int n = 0; n < 3000; ++n)
                         insert(c, n, QString(), QStringLiteral("only other cafe"));
                     SearchIndex *index = SearchIndex::of(c);
                     while (index->builtThrough() < 1000)
                         index->idleStep(c, 0);
                 }));
             }
             QFile::remove(indexPath());
             ASSERT_TRUE(QFile::copy(
                 SearchIndex::fileFor(cache, other + QLatin1Char('/') + kJournalFileName),
                 indexPath()));
         },
         1},
    };
    for (const Case &k : cases) {
        QFile::remove(indexPath());
        leaveUnfinished([](const SearchIndex &index) { return index.builtThrough() >= 12000; });
        k.spoil();
        auto again = open();
        EXPECT_EQ(builds(*again), k.builds) << k.name;
        finish(*again);
        ASSERT_TRUE(ready(*again)) << k.name;
        expectSearchesAsTheScan(*again, kResumeQueries, k.name);
    }
    // A run that goes on with it and is killed: its copy as the kill leaves it (taken
    // between two slices) is not trusted, though the last close stamped it.
    QFile::remove(indexPath());
    leaveUnfinished([](const SearchIndex &index) { return index.builtThrough() >= 12000; });
    const QString killed = home.filePath("killed.sqlite");
    {
        auto goingOn = open();
        goingOn->holdIdleWork(true);
        test::waitFor(goingOn->run([](db::Connection &c) {
            SearchIndex *index = SearchIndex::of(c);
            for (int n = 0; n < 200 && !index->isReady(); ++n)
                index->idleStep(c, 0);
        }));
        EXPECT_EQ(builds(*goingOn), 0);
        ASSERT_TRUE(QFile::copy(indexPath(), killed));
    }
    QFile::remove(indexPath());
    ASSERT_TRUE(QFile::rename(killed, indexPath()));
    {
        auto again = open();
        EXPECT_EQ(builds(*again), 1) << "killed while going on";
        finish(*again);
        ASSERT_TRUE(ready(*again));
        expectSearchesAsTheScan(*again, kResumeQueries, "killed while going on");
    }
    // A piece longer than the full-text index keeps: its counts cannot be read back, so
    // the build that went on starts again from nothing.
    db = open();
    db->holdIdleWork(true);
    run(*db, QStringLiteral("UPDATE entry_model SET search_text = ? WHERE id = 100"),
        {QString(40000, QLatin1Char('x')) + QStringLiteral("cauda fim")});
    db.reset();
    QFile::remove(indexPath());
    leaveUnfinished([](const SearchIndex &index) { return index.builtThrough() >= 12000; });
    auto again = open();
    EXPECT_EQ(builds(*again), 0);
    finish(*again);
    ASSERT_TRUE(ready(*again));
    EXPECT_EQ(builds(*again), 1);
    expectSearchesAsTheScan(*again, {"xcauda", "xxxc", "fim", "cafe", "ab"}, "a long piece");
}

} // namespace
} // namespace qn
