#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <future>
#include <memory>

#include "app/store/day_index_cache.h"
#include "app/store/journal_database.h"
#include "app/store/journal_day_index.h"
#include "app/store/journal_queries.h"
#include "tests/support/file_modes.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// Two journals with entries over many days, ids with gaps and tag links, written with
// plain statements as another program would, each opened with the same cache folder.
struct DayIndexCacheTest : ::testing::Test {
    QTemporaryDir home;
    QString cache = home.filePath("cache");
    QString folderA = home.filePath("a"), folderB = home.filePath("b");

    static QString journalIn(const QString &folder) {
        return folder + QLatin1Char('/') + QLatin1String(kJournalFileName);
    }
    std::unique_ptr<JournalDatabase> open(const QString &folder) {
        auto db = std::make_unique<JournalDatabase>(folder);
        db->setCacheFolder(cache);
        return db;
    }
    static void write(JournalDatabase &db, const QString &sql, const db::Params &params = {}) {
        test::waitFor(db.run([sql, params](db::Connection &c) { c.execute(sql, params); }));
    }
    static void addEntries(db::Connection &c, int from, int to, int daysApart) {
        for (int e = from; e <= to; ++e) {
            c.execute(QStringLiteral("INSERT INTO entry_model (id, uid, entry_at, day_key, title, "
                                     "content, search_text, created_at, updated_at, mood) VALUES "
                                     "(?, ?, 0, ?, '', '', '', 0, 0, ?)"),
                      {std::int64_t(e * 3), QStringLiteral("e%1").arg(e),
                       QDate(2024, 1, 1).addDays(e / daysApart).toString(Qt::ISODate),
                       e % 5 == 0 ? db::SqlValue() : db::SqlValue(std::int64_t(e % 5))});
            if (e % 2 == 0)
                c.execute(QStringLiteral("INSERT INTO entry_tag_model VALUES (?, 1)"),
                          {std::int64_t(e * 3)});
        }
    }
    static void fill(JournalDatabase &db, int entries, int daysApart) {
        test::waitFor(db.run([entries, daysApart](db::Connection &c) {
            db::Transaction tx(c);
            c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, "
                                     "created_at) VALUES ('t1', 'Tag', 'tag', 0)"));
            addEntries(c, 1, entries, daysApart);
            tx.commit();
        }));
    }
    static EntryFilter tagged() {
        EntryFilter f;
        f.tagId = 1;
        return f;
    }
    static EntryFilter ofMood(QnMood mood) {
        EntryFilter f;
        f.mood = mood;
        return f;
    }
    struct Seen {
        DayIndex all, tag, scannedAll, scannedTag;
        int scans = 0, copies = 0, filterCounts = 0;
    };
    static Seen look(JournalDatabase &db) {
        return test::waitFor(db.run([](db::Connection &c) {
            Seen s;
            s.all = queries::loadDayIndex(c, EntryFilter{});
            s.tag = queries::loadDayIndex(c, tagged());
            s.scannedAll = queries::scanDayIndex(c, EntryFilter{});
            s.scannedTag = queries::scanDayIndex(c, tagged());
            const JournalDayIndex *kept = JournalDayIndex::of(c);
            s.scans = kept->scans();
            s.copies = kept->copiesTaken();
            s.filterCounts = kept->filterCounts();
            return s;
        }));
    }
    // The count of entries, read first after opening, and whether a copy or a scan had
    // served any read by then.
    struct Counted {
        std::int64_t count = -1;
        std::optional<std::int64_t> known;
        int scans = 0, copies = 0;
    };
    static Counted count(JournalDatabase &db) {
        return test::waitFor(db.run([](db::Connection &c) {
            Counted n;
            n.count = queries::countEntries(c);
            n.known = queries::knownEntryCount(c);
            const JournalDayIndex *kept = JournalDayIndex::of(c);
            n.scans = kept->scans();
            n.copies = kept->copiesTaken();
            return n;
        }));
    }
    QString copyOf(const QString &folder) const {
        return DayIndexCache::fileFor(cache, journalIn(folder));
    }
    // The index the copy holds, or none when it is not a sound copy of this journal now.
    std::optional<DayIndex> copied(const QString &folder) const {
        const auto stamp = journalFileStamp(journalIn(folder));
        const auto copy =
            stamp ? DayIndexCache::load(cache, journalIn(folder), *stamp) : std::nullopt;
        return copy ? std::optional(copy->index) : std::nullopt;
    }
    void SetUp() override {
        for (const auto &[folder, daysApart] : {std::pair{folderA, 3}, std::pair{folderB, 2}}) {
            auto db = open(folder);
            fill(*db, 300, daysApart);
            const Seen s = look(*db);
            EXPECT_EQ(s.all, s.scannedAll);
            EXPECT_EQ(s.all.total, 300);
        }
    }
};

// Closing leaves a copy of the index, stamped with the file as it is; the next start's
// first read takes it without a scan while the file is unchanged, and the day of every
// entry in it gives the filters' indexes exactly as a scan does.
TEST_F(DayIndexCacheTest, ACurrentCopyServesTheFirstReadAfterOpening) {
    ASSERT_TRUE(copied(folderA));
    auto db = open(folderA);
    // The count comes from the copy as soon as it is read, before its days are taken.
    const Counted n = count(*db);
    EXPECT_EQ(n.count, 300);
    EXPECT_EQ(n.known, 300);
    EXPECT_EQ(n.scans, 0);
    EXPECT_EQ(n.copies, 0);
    const Seen s = look(*db);
    EXPECT_EQ(s.copies, 1);
    EXPECT_EQ(s.scans, 0);
    EXPECT_EQ(s.all, s.scannedAll);
    EXPECT_EQ(s.tag, s.scannedTag);
    EXPECT_EQ(*copied(folderA), s.scannedAll);
    // The kept index moves from there with every write, as a scanned one does.
    write(*db, QStringLiteral("DELETE FROM entry_model WHERE id = 6"));
    test::waitFor(db->run([](db::Connection &c) {
        db::Transaction tx(c);
        DayIndexCacheTest::addEntries(c, 301, 320, 1);
        tx.commit();
    }));
    const Seen after = look(*db);
    EXPECT_EQ(after.scans, 0);
    EXPECT_EQ(after.all, after.scannedAll);
    EXPECT_EQ(after.tag, after.scannedTag);
    EXPECT_EQ(after.all.total, 319);
    db.reset();
    EXPECT_EQ(copied(folderA), after.scannedAll) << "closing writes the moved index";
}

// A session that leaves the index as its copy holds it leaves the copy as it is, so the
// quit does not wait to write it again; one that moved it writes it, and either way the
// next start takes a copy equal to the scan.
TEST_F(DayIndexCacheTest, ClosingWritesTheCopyAgainOnlyWhenTheIndexMoved) {
    const auto fileId = [this] { return test::fileWriteStamp(copyOf(folderA)); };
    struct Case {
        const char *name;
        QString sql;
        bool rewritten;
    };
    for (const Case &k :
         {Case{"nothing written", {}, false},
          Case{"an entry gone", "DELETE FROM entry_model WHERE id = 9", true},
          Case{"nothing written again", {}, false},
          Case{"an entry moved a day",
               "UPDATE entry_model SET day_key = '2030-01-01' WHERE id = 12", true}}) {
        SCOPED_TRACE(k.name);
        const auto before = fileId();
        ASSERT_TRUE(before);
        auto db = open(folderA);
        const Seen s = look(*db);
        EXPECT_EQ(s.copies, 1);
        EXPECT_EQ(s.scans, 0);
        if (!k.sql.isEmpty())
            write(*db, k.sql);
        const DayIndex now = look(*db).scannedAll;
        db.reset();
        EXPECT_EQ(fileId() != before, k.rewritten);
        EXPECT_EQ(copied(folderA), now) << "the next start's copy is the journal's index";
    }
    // A copy deleted while the journal is open is written again at its close.
    auto db = open(folderA);
    const DayIndex now = look(*db).scannedAll;
    ASSERT_TRUE(QFile::remove(copyOf(folderA)));
    db.reset();
    EXPECT_EQ(copied(folderA), now);
}

// A copy that is stale, damaged, of another journal or gone is never used: the index is
// scanned from the journal, equal to the plain query's, and the copy written again.
TEST_F(DayIndexCacheTest, AStaleCorruptForeignOrMissingCopyIsRebuilt) {
    struct Case {
        const char *name;
        std::function<void()> spoil;
    };
    const auto bytesOf = [this] {
        QFile f(copyOf(folderA));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const auto overwrite = [this](const QByteArray &bytes) {
        QFile f(copyOf(folderA));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const Case cases[] = {
        {"another program wrote an entry after the copy",
         [this] {
             db::Connection other(journalIn(folderA));
             other.execute(QStringLiteral(
                 "INSERT INTO entry_model (uid, entry_at, day_key, title, content, search_text, "
                 "created_at, updated_at) VALUES ('x', 0, '2030-01-01', '', '', '', 0, 0)"));
         }},
        {"another program moved an entry to another day, the file's size unchanged",
         [this] {
             db::Connection other(journalIn(folderA));
             other.execute(
                 QStringLiteral("UPDATE entry_model SET day_key = '2024-01-02' WHERE id = 900"));
         }},
        {"a byte of the copy changed",
         [&] {
             QByteArray b = bytesOf();
             b[b.size() / 2] = char(b[b.size() / 2] ^ 0x10);
             overwrite(b);
         }},
        {"the copy was cut short", [&] { overwrite(bytesOf().left(bytesOf().size() - 9)); }},
        {"the copy is empty", [&] { overwrite({}); }},
        {"the copy is sound but its days do not add up to its entries",
         [this] {
             const auto stamp = journalFileStamp(journalIn(folderA));
             auto copy = DayIndexCache::load(cache, journalIn(folderA), *stamp);
             ASSERT_TRUE(copy);
             copy->index.counts[0] += 1;
             copy->index.total += 1;
             DayIndexCache::save(cache, journalIn(folderA), *stamp, *copy);
         }},
        {"the copy's numbers add up but its days are out of order",
         [this] {
             const auto stamp = journalFileStamp(journalIn(folderA));
             auto copy = DayIndexCache::load(cache, journalIn(folderA), *stamp);
             ASSERT_TRUE(copy);
             copy->index.days.swapItemsAt(0, 1);
             DayIndexCache::save(cache, journalIn(folderA), *stamp, *copy);
         }},
        {"the copy is of another journal",
         [this] {
             QFile::remove(copyOf(folderA));
             ASSERT_TRUE(QFile::copy(copyOf(folderB), copyOf(folderA)));
         }},
        {"the journal was replaced by another file",
         [this] {
             QFile::remove(journalIn(folderA));
             ASSERT_TRUE(QFile::copy(journalIn(folderB), journalIn(folderA)));
         }},
        {"the copy was deleted", [this] { QFile::remove(copyOf(folderA)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto db = open(folderA); // a fresh copy of the journal as it is
            look(*db);
        }
        ASSERT_TRUE(copied(folderA));
        c.spoil();
        auto db = open(folderA);
        // Counted first: a copy that cannot vouch for its count tells none.
        const Counted n = count(*db);
        const Seen s = look(*db);
        EXPECT_EQ(n.count, s.scannedAll.total);
        EXPECT_EQ(n.known, s.scannedAll.total);
        EXPECT_EQ(s.copies, 0);
        EXPECT_EQ(s.scans, 1);
        EXPECT_EQ(s.all, s.scannedAll);
        EXPECT_EQ(s.tag, s.scannedTag);
        EXPECT_EQ(copied(folderA), s.scannedAll) << "the copy is written again";
        db.reset();
        EXPECT_EQ(copied(folderA), s.scannedAll);
    }
}

// A filter's index is counted once; from then on each write moves it rather than having
// it counted again (an entry in or out, moved to another day, a link, a mood, a deleted
// tag), and it equals the plain query's after every one. Another program's write, which
// no change feed reports, has it counted again.
TEST_F(DayIndexCacheTest, AFilterIsCountedOnceAndMovedByEachWrite) {
    auto db = open(folderA);
    const auto filterIndex = [&db](const EntryFilter &f) {
        return test::waitFor(db->run([f](db::Connection &c) {
            return std::pair{queries::loadDayIndex(c, f), queries::scanDayIndex(c, f)};
        }));
    };
    const auto counted = [&db] {
        return test::waitFor(
            db->run([](db::Connection &c) { return JournalDayIndex::of(c)->filterCounts(); }));
    };
    // Searches too: a word, a short one, two words, a word and a tag.
    const auto searching = [](const char *text, std::optional<std::int64_t> tag = {}) {
        EntryFilter f;
        f.text = QString::fromUtf8(text);
        f.tagId = tag;
        return f;
    };
    const std::vector<EntryFilter> searches = {searching("cafe"), searching("ca"),
                                               searching("cafe leite"), searching("cafe", 1)};
    write(*db, QStringLiteral("UPDATE entry_model SET search_text = 'cafe com leite' WHERE id % 4 "
                              "= 0"));
    write(*db, QStringLiteral("UPDATE entry_model SET search_text = 'sem cafe' WHERE id % 5 = 0"));
    filterIndex(tagged());
    filterIndex(ofMood(QnMood::good));
    const int beforeSearches = counted();
    for (const EntryFilter &f : searches)
        filterIndex(f);
    const int first = counted();
    EXPECT_EQ(first, beforeSearches + int(searches.size())) << "each search's index is kept";
    for (int round = 0; round < 3; ++round) {
        filterIndex(tagged());
        filterIndex(ofMood(QnMood::good));
        for (const EntryFilter &f : searches)
            filterIndex(f);
    }
    EXPECT_EQ(counted(), first) << "served as counted";
    const auto moved = [&db] {
        return test::waitFor(
            db->run([](db::Connection &c) { return JournalDayIndex::of(c)->filterMoves(); }));
    };
    const char *const writes[] = {
        "INSERT INTO entry_tag_model VALUES (3, 1)",
        "DELETE FROM entry_tag_model WHERE entry_id = 12",
        "UPDATE entry_model SET mood = 4 WHERE id = 9",
        "UPDATE entry_model SET mood = NULL WHERE id = 12",
        "UPDATE entry_model SET day_key = '2031-05-05' WHERE id = 30",
        "UPDATE entry_model SET day_key = '2024-01-01', mood = 1 WHERE id = 24",
        "UPDATE entry_model SET title = 'x' WHERE id = 33",
        "INSERT INTO entry_model (id, uid, entry_at, day_key, title, content, search_text, "
        "created_at, updated_at, mood) VALUES (2000, 'n1', 0, '2030-01-01', '', '', '', 0, 0, 4)",
        "INSERT INTO entry_tag_model VALUES (2000, 1)",
        "DELETE FROM entry_model WHERE id = 36",
        "DELETE FROM entry_model WHERE id = 2000",
        "INSERT INTO tag_model (uid, name, normalized_name, created_at) VALUES "
        "('t2', 'Two', 'two', 0)",
        "INSERT INTO entry_tag_model SELECT id, 2 FROM entry_model WHERE id % 9 = 0",
        "UPDATE entry_model SET search_text = 'cafe com leite' WHERE id = 27",
        "UPDATE entry_model SET search_text = 'sem leite' WHERE id = 60",
        "UPDATE entry_model SET search_text = 'casa' WHERE id = 15",
        "UPDATE entry_model SET search_text = '' WHERE id IN (48, 75)",
        "UPDATE entry_model SET day_key = '2032-02-02' WHERE id = 120",
        "INSERT INTO entry_model (id, uid, entry_at, day_key, title, content, search_text, "
        "created_at, updated_at) VALUES (2001, 'n2', 0, '2030-01-01', '', '', 'leite e cafe', 0, "
        "0)",
        "INSERT INTO entry_tag_model VALUES (2001, 1)",
        "DELETE FROM entry_model WHERE id = 240",
        "DELETE FROM tag_model WHERE id = 1",
    };
    EntryFilter second;
    second.tagId = 2;
    std::vector<EntryFilter> filters = {tagged(), second, ofMood(QnMood::good),
                                        ofMood(QnMood::awful)};
    filters.insert(filters.end(), searches.begin(), searches.end());
    for (const char *sql : writes) {
        SCOPED_TRACE(sql);
        write(*db, QString::fromLatin1(sql));
        for (const EntryFilter &f : filters) {
            SCOPED_TRACE(f.text.toStdString());
            const auto [kept, scanned] = filterIndex(f);
            EXPECT_EQ(kept, scanned);
        }
    }
    // Each counted once: the tag made above when it was first asked for, then moved.
    EXPECT_EQ(counted(), first + 1);
    EXPECT_GT(moved(), 0);
    // Another program's write is seen too.
    {
        db::Connection other(journalIn(folderA));
        other.execute(QStringLiteral("DELETE FROM entry_tag_model WHERE entry_id = 18"));
        other.execute(QStringLiteral("UPDATE entry_model SET search_text = 'outro cafe' WHERE id "
                                     "IN (21, 33)"));
    }
    for (const EntryFilter &f : {tagged(), searching("cafe")}) {
        const auto [kept, scanned] = filterIndex(f);
        EXPECT_EQ(kept, scanned);
    }
}

// The copy is read beside the worker, from the moment the journal opens: while it is
// still being read, what the first frame reads runs at once, and the low-priority read
// of the whole index that came first gives way to it and then takes the copy.
TEST_F(DayIndexCacheTest, ReadingTheCopyHoldsUpNoOtherRead) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> loading{false};
    DayIndexCache::setLoadProbe([&loading, released] {
        loading = true;
        released.wait();
    });
    auto db = open(folderA);
    auto whole = db->run(
        [](db::Connection &c) {
            const DayIndex index = queries::loadDayIndex(c, EntryFilter{});
            return std::pair(index, JournalDayIndex::of(c)->copiesTaken());
        },
        ReadPriority::low);
    EXPECT_TRUE(test::waitUntil([&loading] { return loading.load(); }));
    std::atomic<bool> ran{false};
    auto firstDay = db->run([&ran](db::Connection &c) {
        db::Statement &s = c.cached(
            QStringLiteral("SELECT COUNT(id) FROM entry_model WHERE day_key = '2024-01-01'"));
        s.bind(db::Params{});
        const std::int64_t n = s.step() ? s.columnInteger(0) : -1;
        s.reset();
        ran = true;
        return n;
    });
    EXPECT_TRUE(test::waitUntil([&ran] { return ran.load(); }, 10000))
        << "a read waited for the copy";
    release.set_value();
    EXPECT_EQ(test::waitFor(std::move(firstDay)), 2);
    const auto [index, copies] = test::waitFor(std::move(whole));
    DayIndexCache::setLoadProbe({});
    EXPECT_EQ(copies, 1);
    const Seen s = look(*db);
    EXPECT_EQ(index, s.scannedAll);
    EXPECT_EQ(s.scans, 0);
}

} // namespace
} // namespace qn
