/*
 * Checks a per-day index of journal entries that is kept between reads against one freshly scanned
 * from the table, across writes made through the DAO, plain SQL and a second SQLite connection. A
 * test writes, calls look() to take the kept index, the fresh one and the scan count together,
 * then compares them; equal indexes prove the content, and an unmoved count proves the write was
 * followed and not rescanned. The last test does the same for paged reads, comparing planned pages
 * with the plain query. Entries, the index and its scan count live on the fixture's database, so
 * within a test each step builds on the rows left by the earlier ones.
 */
#include "tests/store/journal_fixture.h"

#include <map>
#include <sqlite3.h>

#include "app/store/day_keys.h"

namespace qn {
namespace {

using JournalFixture = test::JournalFixture;

// The helpers come in pairs: write() changes the table and look() reports what the index made of
// it. Tests that also need the DAO, the transaction runner or the raw database take those from the
// fixture.
struct DayIndexTest : JournalFixture {
    // The kept index against a scan of the table, and how many scans the kept one took.
    struct Seen {
        DayIndex kept, fresh;
        DayIndex keptTag, freshTag; // of tag 1, from the kept days of its entries
        // A running count, not a count per look. A test has to compare two values to learn whether
        // something in between caused a scan.
        int scans = 0;
    };
    Seen look() {
        return read([](db::Connection &c) {
            Seen s;
            // Loaded ahead of the direct scan and inside the same callback, so both describe the
            // table at the same point between the test's own writes.
            s.kept = queries::loadDayIndex(c, EntryFilter{});
            s.fresh = queries::scanDayIndex(c, EntryFilter{});
            EntryFilter tag;
            tag.tagId = 1;
            s.keptTag = queries::loadDayIndex(c, tag);
            s.freshTag = queries::scanDayIndex(c, tag);
            // Read last, so that it includes a scan caused by either of the two loadDayIndex calls
            // above.
            s.scans = JournalDayIndex::of(c)->scans();
            return s;
        });
    }
    // Runs the statement on the connection that read() hands out, with no transaction opened
    // around it. The SQL and its parameters are captured by value, so the callback does not depend
    // on the caller's arguments.
    void write(const QString &sql, const db::Params &params = {}) {
        read([sql, params](db::Connection &c) { c.execute(sql, params); });
    }
    // Takes a uid and a day key, in that order. entry_at is 0 for every such row whatever its day,
    // so a row lands on the right day only if the index goes by day_key and not by the time.
    static QString rawEntry() {
        return QStringLiteral(
            "INSERT INTO entry_model (uid, entry_at, day_key, title, content, "
            "search_text, created_at, updated_at) VALUES (?, 0, ?, 't', 'c', 's', 0, 0)");
    }
};

// Every kind of write moves the kept index exactly as a fresh scan sees the table, and
// only a write it cannot follow costs another scan.
TEST_F(DayIndexTest, KeptIndexFollowsEveryWriteWithoutRescanning) {
    // An empty journal must give an index equal to a default one, with no days and a zero total.
    EXPECT_EQ(look().kept, DayIndex{});
    // This is the second look, yet the count must be 1: the first look built the kept index and
    // the second reused it. It also shows that the direct scanDayIndex calls are not counted.
    const int firstScans = look().scans;
    ASSERT_EQ(firstScans, 1);

    struct Step {
        const char *name;
        std::function<void()> run;
        // False means the step must be followed with no scan at all; true means at least one more
        // scan is required.
        bool rescans = false;
    };
    // Filled in by the first two steps and captured by reference, so later steps see the current
    // ids. The steps therefore depend on their order and cannot be shuffled or run alone.
    std::int64_t a = 0, b = 0;
    const std::vector<Step> steps = {
        {"insert", [&] { a = newEntry(QStringLiteral("a"), LocalDateTime(2025, 1, 1, 9, 0)); }},
        {"insert on the same day",
         [&] { b = newEntry(QStringLiteral("b"), LocalDateTime(2025, 1, 1, 20, 0)); }},
        {"insert with tags, from a backup",
         [&] {
             // Tag 1 is the one look() filters by, so this entry gives the tagged index its first
             // day, 2024-12-31.
             EntryDraft d = draft(QStringLiteral("c"), LocalDateTime(2024, 12, 31, 8, 0));
             d.tagIds = {1, 2};
             qn::test::waitFor(entries.insertEntryFromBackup(d, now, newUid(), now));
         }},
        {"moved to another day",
         [&] {
             // The day left behind does not vanish: 2025-01-01 goes from two entries to one,
             // because b is still there, while 2025-02-02 appears.
             qn::test::waitFor(entries.updateEntryFromBackup(
                 a, draft(QStringLiteral("a"), LocalDateTime(2025, 2, 2, 9, 0)), now));
         }},
        {"text edited",
         [&] {
             qn::test::waitFor(
                 entries.updateEntryText(b, QStringLiteral("b2"), QStringLiteral("x"), now));
         }},
        {"tags replaced", [&] { qn::test::waitFor(entries.replaceEntryTags(b, {1, 3})); }},
        {"re-numbered",
         [&] {
             // The day counts stay the same here, but whatever is remembered per id must move to
             // the new number. Later steps use b, so it has to be raised along with the row.
             write(QStringLiteral("UPDATE entry_model SET id = id + 1000 WHERE id = ?"), {b});
             b += 1000;
             // b already holds the new id at this point, so the tag links are found under b -
             // 1000. Without this update the entry would drop out of the tag 1 index.
             write(QStringLiteral("UPDATE entry_tag_model SET entry_id = ? WHERE entry_id = ?"),
                   {b, b - 1000});
         }},
        {"deleted", [&] { qn::test::waitFor(entries.deleteEntryRows(a)); }},
        {"rolled back",
         [&] {
             // b is copied when the step runs, after the renumbering, so the delete hits a row
             // that exists. The rollback then has to undo both an added day and a removed entry.
             auto body = [this, b](JournalTx &tx) {
                 JournalDao::insertEntry(
                     tx, draft(QStringLiteral("gone"), LocalDateTime(2025, 3, 3)), now);
                 JournalDao::deleteEntryRows(tx, b);
                 throw std::runtime_error("body failed");
             };
             EXPECT_THROW(qn::test::waitFor(runner.runInTransaction(std::move(body))),
                          std::runtime_error);
         }},
        {"inner level rolled back, outer committed",
         [&] {
             auto body = [this](JournalTx &tx) {
                 JournalDao::insertEntry(
                     tx, draft(QStringLiteral("kept"), LocalDateTime(2025, 4, 4)), now);
                 // The exception is caught inside the outer body so that only the inner level
                 // fails. If it escaped, the outer transaction would roll back too and 2025-04-04
                 // would be lost.
                 try {
                     tx.runInTransaction([this](JournalTx &inner) {
                         JournalDao::insertEntry(
                             inner, draft(QStringLiteral("dropped"), LocalDateTime(2025, 5, 5)),
                             now);
                         throw std::runtime_error("inner failed");
                     });
                 } catch (const std::runtime_error &) {
                 }
                 // This level succeeds, so its row counts with the outer one: 2025-04-04 ends with
                 // two entries and 2025-05-05 with none.
                 tx.runInDatabaseTransaction([this](JournalTx &inner) {
                     JournalDao::insertEntry(
                         inner, draft(QStringLiteral("joined"), LocalDateTime(2025, 4, 4, 5)), now);
                 });
             };
             qn::test::waitFor(runner.runInTransaction(std::move(body)));
         }},
        {"a failed outbox write takes the row with it",
         [&] {
             recorder.failEnqueue = true;
             EXPECT_ANY_THROW(newEntry(QStringLiteral("no outbox"), LocalDateTime(2025, 6, 6)));
             // The flag must be cleared again, or the later steps that run on the same fixture
             // would still have it set.
             recorder.failEnqueue = false;
         }},
        // What the sync side does with received records: plain statements on the same
        // connection, inside a transaction of its own, with nothing to call.
        {"received records",
         [&] {
             qn::test::waitFor(db.transaction([](db::Connection &c) {
                 c.execute(rawEntry(), {QStringLiteral("r1"), QStringLiteral("2025-07-07")});
                 c.execute(rawEntry(), {QStringLiteral("r2"), QStringLiteral("2025-07-07")});
                 // r2 is inserted and moved within one transaction, so the net result is one entry
                 // on 2025-07-07 and one on 2025-07-08. The title change after it must leave the
                 // counts alone.
                 c.execute(QStringLiteral(
                     "UPDATE entry_model SET day_key = '2025-07-08' WHERE uid = 'r2'"));
                 c.execute(
                     QStringLiteral("UPDATE entry_model SET title = 'same day' WHERE uid = 'r1'"));
             }));
         }},
        {"outside a transaction",
         [&] { write(QStringLiteral("DELETE FROM entry_model WHERE uid = 'r1'")); }},
        // More days than an edit's: the kept index is merged with the changes in one pass.
        {"many days at once, as an import or a snapshot writes them",
         [&] {
             qn::test::waitFor(db.transaction([](db::Connection &c) {
                 // The days run from 2025-01-01 to 2025-04-28 in steps of three. Most are new, but
                 // i = 0 and i = 31 fall on 2025-01-01 and 2025-04-04, which already have entries,
                 // so the merge must both add days and raise counts.
                 for (int i = 0; i < 40; ++i)
                     c.execute(rawEntry(),
                               {QStringLiteral("m%1").arg(i),
                                QDate(2025, 1, 1).addDays(i * 3).toString(Qt::ISODate)});
                 // Removes the only entry of 2025-07-08, so the same merge also has to drop a day.
                 c.execute(QStringLiteral("DELETE FROM entry_model WHERE uid = 'r2'"));
             }));
         }},
        {"replaced by uid",
         [&] {
             write(QStringLiteral(
                 "INSERT OR REPLACE INTO entry_model (uid, entry_at, day_key, title, content, "
                 "search_text, created_at, updated_at) VALUES ('r2', 0, '2025-08-08', 't', 'c', "
                 "'s', 0, 0)"));
         }},
        {"a failed statement that had moved rows",
         [&] {
             // Each selected row is given the uid 'copy', so the first can go in and the second
             // breaks uniqueness. SQLite then undoes the whole statement, and the index must not
             // keep the row that had gone in.
             EXPECT_ANY_THROW(
                 write(QStringLiteral("INSERT INTO entry_model (uid, entry_at, day_key, title, "
                                      "content, search_text, created_at, "
                                      "updated_at) SELECT 'copy', entry_at, day_key, title, "
                                      "content, search_text, created_at, "
                                      "updated_at FROM entry_model")));
         }},
        {"written by another program",
         [&] {
             // A separate connection stands in for the other program. The kept index gets no
             // row-by-row account of what is written here, which is why this step is the one that
             // must rescan. A failed ASSERT leaves only this lambda; the loop goes on.
             sqlite3 *other = nullptr;
             ASSERT_EQ(sqlite3_open(db.filePath().toUtf8().constData(), &other), SQLITE_OK);
             EXPECT_EQ(
                 sqlite3_exec(other,
                              "INSERT INTO entry_model (uid, entry_at, day_key, title, content, "
                              "search_text, created_at, updated_at) VALUES ('elsewhere', 0, "
                              "'2025-09-09', 't', 'c', 's', 0, 0)",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
             sqlite3_close(other);
         },
         true},
        {"everything deleted", [&] { write(QStringLiteral("DELETE FROM entry_model")); }},
    };
    int scans = firstScans;
    Seen before = look();
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        const Seen seen = look();
        EXPECT_EQ(seen.kept, seen.fresh);
        // An index handed out before the write shares its lists with the kept one and
        // still shows the journal as it was.
        EXPECT_EQ(before.kept, before.fresh);
        // Replaced only after the check above, so the index being checked is always one write old.
        before = seen;
        EXPECT_EQ(seen.keptTag, seen.freshTag);
        // The failed statement is held to neither rule: its index must be right, but it may or may
        // not cost a scan.
        if (step.rescans)
            EXPECT_GT(seen.scans, scans);
        else if (std::string_view(step.name) != "a failed statement that had moved rows")
            EXPECT_EQ(seen.scans, scans) << "followed without a scan";
        // Moves the baseline on, so a scan is charged to the step that caused it and not to those
        // after it.
        scans = seen.scans;
    }
    // The loop has already matched the kept index to the fresh one, so an empty fresh index here
    // means both are empty after the last delete.
    EXPECT_EQ(look().fresh, DayIndex{});
}

// Inside a transaction the index comes from a scan, so it shows that transaction's own
// writes; what is kept is not touched until the commit.
TEST_F(DayIndexTest, InsideATransactionTheIndexSeesItsOwnWrites) {
    newEntry(QStringLiteral("one"), LocalDateTime(2025, 1, 1));
    // Makes sure a kept index with one day exists before the transaction starts; otherwise the
    // load inside it would have nothing outdated to avoid.
    look();
    const auto inside = qn::test::waitFor(db.transaction([](db::Connection &c) {
        c.execute(rawEntry(), {QStringLiteral("x"), QStringLiteral("2025-01-02")});
        return queries::loadDayIndex(c, EntryFilter{});
    }));
    // Days are listed newest first, and the uncommitted 2025-01-02 is among them.
    EXPECT_EQ(inside.days,
              (QStringList{QStringLiteral("2025-01-02"), QStringLiteral("2025-01-01")}));
    const Seen after = look();
    EXPECT_EQ(after.kept, inside);
    EXPECT_EQ(after.kept, after.fresh);
}

// Day keys whose bytes differ but that read as one text (broken UTF-8 written by another
// program) are one day of the kept index, as counting by the text read gives it, from
// the first scan on and through the writes that follow.
TEST_F(DayIndexTest, DayKeysThatReadAsOneTextAreOneDay) {
    // Builds the expected index independently of the code under test. SQL groups by bytes and may
    // return several rows that read as the same text; adding them up in the map joins them into
    // one day.
    const auto byText = [this] {
        return read([](db::Connection &c) {
            std::map<QString, std::int64_t> perDay;
            for (const db::Row &r : c.query(QStringLiteral(
                     "SELECT day_key, COUNT(id) AS n FROM entry_model GROUP BY day_key")))
                perDay[r.text(QStringLiteral("day_key"))] += r.integer(QStringLiteral("n"));
            DayIndex index;
            // The map sorts ascending while the index lists days newest first, hence the reverse
            // walk. days and counts are filled together so that position i means the same day in
            // both.
            for (auto it = perDay.rbegin(); it != perDay.rend(); ++it) {
                index.days << it->first;
                index.counts.push_back(it->second);
                index.total += it->second;
            }
            return index;
        });
    };
    // dayKey is pasted into the statement as an SQL literal and not bound, so that a caller can
    // pass a blob literal as well as a quoted string.
    const auto insert = [this](const char *uid, const char *dayKey) {
        write(QStringLiteral("INSERT INTO entry_model (uid, entry_at, day_key, title, content, "
                             "search_text, created_at, updated_at) VALUES (?, 0, ") +
                  QLatin1String(dayKey) + QStringLiteral(", 't', 'c', 's', 0, 0)"),
              {QLatin1String(uid)});
    };
    insert("a", "'2025-01-01'");
    insert("b", "X'323032342D3031FF'");
    insert("c", "X'323032342D3031FE'");
    insert("d", "X'323032342D3031FF'");
    insert("e", "'2023-05-05'");
    const Seen first = look();
    EXPECT_EQ(first.kept, byText());
    // b and d share their bytes and c differs in the last one, yet the three read as one day. With
    // the days of a and e that makes 3, not 4.
    EXPECT_EQ(first.kept.days.size(), 3);
    insert("f", "X'323032342D3031FE'");
    // Takes one entry from the shared day, which keeps c, d and the new f, and the only entry from
    // 2023-05-05, which must disappear.
    write(QStringLiteral("DELETE FROM entry_model WHERE uid IN ('b', 'e')"));
    const Seen later = look();
    EXPECT_EQ(later.kept, byText());
    EXPECT_EQ(later.scans, first.scans) << "followed without a scan";
}

// Another program's rows may have ids below zero: the index counts them as a scan does,
// before and after writes (it keeps no list by id then).
TEST_F(DayIndexTest, EntriesWithIdsBelowZeroAreCounted) {
    // SQLite's % keeps the sign of the left side, so -7 and -1 give 2 - (-1) = 3 and land on
    // 2025-01-03, while 0 lands on 2025-01-02.
    for (const std::int64_t id : {std::int64_t(-7), std::int64_t(-1), std::int64_t(0)})
        write(QStringLiteral("INSERT INTO entry_model (id, uid, entry_at, day_key, title, content, "
                             "search_text, created_at, updated_at) VALUES (?, ?, 0, '2025-01-0' "
                             "|| (2 - ? % 2), 't', 'c', 's', 0, 0)"),
              {id, QStringLiteral("n%1").arg(id), id});
    write(rawEntry(), {QStringLiteral("p"), QStringLiteral("2025-01-03")});
    const Seen first = look();
    EXPECT_EQ(first.kept, first.fresh);
    EXPECT_EQ(first.kept.total, 4);
    // One entry goes and one arrives on a day not seen before, so the total stays 4 while the days
    // change.
    write(QStringLiteral("DELETE FROM entry_model WHERE id = -7"));
    write(rawEntry(), {QStringLiteral("q"), QStringLiteral("2025-01-01")});
    const Seen later = look();
    EXPECT_EQ(later.kept, later.fresh);
    EXPECT_EQ(later.kept.total, 4);
}

// Searches served from one scan, and tag pages planned by the tag's frequency, give the
// rows and days the plain keyset query and grouped scan give, for every kind of cursor;
// a write in between is seen at once.
TEST_F(DayIndexTest, PlannedReadsGiveTheRowsOfThePlainQuery) {
    const Tag common = qn::test::waitFor(tags.insertTag(QStringLiteral("common"), now));
    const Tag rare = qn::test::waitFor(tags.insertTag(QStringLiteral("rare"), now));
    auto body = [&](JournalTx &tx) {
        for (int i = 0; i < 240; ++i) {
            // Four entries a day, two of them at the very same second.
            const LocalDateTime at(QDate(2024, 1, 1).addDays(i / 4),
                                   QTime(8 + (i % 4 == 3 ? 0 : i % 4), 0));
            // Within a day, i % 4 of 0 and 3 both fall at 8:00, so time alone does not order the
            // entries and the cursor needs the id to break the tie.
            EntryDraft d = draft(i % 9 == 0 ? QStringLiteral("cafe forte %1").arg(i)
                                            : QStringLiteral("dia %1").arg(i),
                                 at);
            // Leaves the common tag on 160 of the 240 entries; the rare tag below goes only to i =
            // 5, 102 and 199. The plan checks at the end rely on this gap.
            if (i % 3 != 0)
                d.tagIds.insert(common.id);
            if (i % 97 == 5)
                d.tagIds.insert(rare.id);
            JournalDao::insertEntry(tx, d, now);
        }
    };
    qn::test::waitFor(runner.runInTransaction(std::move(body)));
    look();

    const auto ids = [](const auto &list) {
        std::vector<std::int64_t> out;
        for (const auto &e : list)
            out.push_back(e.entry.id);
        return out;
    };
    std::vector<EntryFilter> filters(6);
    filters[0].text = QStringLiteral("cafe");
    filters[1].text = QStringLiteral("forte 9");
    filters[2].tagId = common.id;
    filters[3].tagId = rare.id;
    filters[4].tagId = common.id;
    filters[4].text = QStringLiteral("cafe");
    filters[5].text = QStringLiteral("nothing like it");
    // The second round repeats the same searches after the write that ends the first, so a result
    // remembered from round 0 would show up as a mismatch.
    for (int round = 0; round < 2; ++round) {
        for (size_t f = 0; f < filters.size(); ++f) {
            SCOPED_TRACE(testing::Message() << "filter " << f << " round " << round);
            const EntryFilter &filter = filters[f];
            const auto plain = read([filter](db::Connection &c) {
                return queries::queryEntriesPage(c, filter, std::nullopt, std::nullopt,
                                                 std::nullopt, std::nullopt);
            });
            std::vector<std::int64_t> all = ids(plain);
            const auto cursorAt = [&plain](size_t i) {
                return EntryCursor{plain[i].entry.entryAt, plain[i].entry.id};
            };
            std::vector<EntryPageRequest> requests(1);
            requests[0].limit = 7;
            for (size_t at : {size_t(0), size_t(3), all.size() / 2, all.size() - 1}) {
                // With no rows, all.size() - 1 wraps round to a huge value, so the empty case must
                // be skipped. Short lists drop single positions: with the rare tag's 3 rows,
                // position 3 is skipped and 0, 1 and 2 remain.
                if (all.empty() || at >= all.size())
                    continue;
                EntryPageRequest r;
                r.limit = 7;
                r.after = cursorAt(at);
                requests.push_back(r);
                // r is reused and push_back copies it, so the previous cursor is cleared each time
                // to leave exactly one cursor per request.
                r.after.reset();
                r.before = cursorAt(at);
                requests.push_back(r);
                r.before.reset();
                r.from = cursorAt(at);
                requests.push_back(r);
            }
            for (EntryPageRequest r : requests) {
                r.filter = filter;
                const EntryPage page = qn::test::waitFor(entries.loadEntriesPage(r));
                const auto expected = read([r](db::Connection &c) {
                    const int n = r.limit;
                    // A from request is compared with the query run without a limit, so its page
                    // must hold every row that query gives, not just r.limit of them.
                    if (r.from)
                        return queries::queryEntriesPage(c, r.filter, std::nullopt, std::nullopt,
                                                         r.from, std::nullopt);
                    auto rows =
                        queries::queryEntriesPage(c, r.filter, r.after, r.before, std::nullopt, n);
                    return rows;
                });
                // The ids are compared first because a wrong or misplaced row is easier to read
                // there than in the full details.
                EXPECT_EQ(ids(page.entries), ids(expected));
                EXPECT_EQ(page.entries, mapEntryDetails(expected));
            }
            EXPECT_EQ(
                qn::test::waitFor(entries.loadDayIndex(filter)),
                read([filter](db::Connection &c) { return queries::scanDayIndex(c, filter); }));
        }
        // A write between two reads of the same search is seen by the second.
        newEntry(QStringLiteral("cafe novo"), LocalDateTime(2025, 6, 1, 7, 0));
        // Changes only tag links, which the rare tag's search must notice as well. In round 1 the
        // title matches two entries and the first is already linked, so OR IGNORE keeps the
        // statement from failing.
        write(QStringLiteral("INSERT OR IGNORE INTO entry_tag_model (entry_id, tag_id) SELECT id, "
                             "? FROM entry_model "
                             "WHERE title = 'cafe novo'"),
              {rare.id});
    }
    // The plan follows the tag: the common one is probed in entry order, the rare one's
    // matches are read once.
    const auto planned = [this](std::int64_t tagId) {
        return read([tagId](db::Connection &c) {
            EntryFilter f;
            f.tagId = tagId;
            return queries::planEntryReads(c, f, std::nullopt, 61);
        });
    };
    EXPECT_TRUE(planned(common.id).condition.sql.contains(QStringLiteral("EXISTS")));
    EXPECT_FALSE(planned(common.id).byMatches);
    EXPECT_TRUE(planned(rare.id).byMatches);
}

} // namespace
} // namespace qn
