/*
 * Checks the change notification that names entries and the reads that use such a list. A
 * parameterised test sets up one small journal, performs one write and compares the ids in the
 * single notification with those the case expects. Further tests cover a rolled-back write, the
 * order in which database and clock are destroyed, and loadEntryChanges, which takes changed ids
 * through a filter. Listeners are attached after the setup and leave out changes that touch
 * sync_meta alone.
 */
#include "tests/store/journal_fixture.h"

#include "app/store/entry_changes.h"
#include "app/store/journal_entry_changes.h"

namespace qn {
namespace {

using JournalFixture = test::JournalFixture;

// Three entries, two of them carrying a tag, and one photo on the first.
struct Journal {
    std::int64_t first = 0, second = 0, third = 0;
    std::int64_t tag = 0;
    std::int64_t photo = 0;
};

// One write and the entries it should name. An empty list and no list differ: the first says that
// no entry changed, the second that a reader cannot know which did.
struct ChangeCase {
    const char *name;
    std::function<void(JournalFixture &, const Journal &)> act;
    // The entries the notification names; none: it names none, so a reader reads anew.
    std::function<std::optional<std::vector<std::int64_t>>(const Journal &)> touched;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChangeCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const ChangeCase &c, std::ostream *os) {
    *os << c.name;
}

using Ids = std::optional<std::vector<std::int64_t>>;

// Expected ids are compared as ordered vectors, lowest first. The new entry is expected at third +
// 1 because it is the next row inserted into the table.
const ChangeCase kChangeCases[] = {
    {"text saved",
     [](JournalFixture &f, const Journal &j) {
         qn::test::waitFor(f.entries.updateEntryText(j.second, "t", "c", f.now));
     },
     [](const Journal &j) { return Ids({j.second}); }},
    {"entry written",
     [](JournalFixture &f, const Journal &) { f.newEntry(QStringLiteral("fourth")); },
     [](const Journal &j) { return Ids({j.third + 1}); }},
    {"entry deleted with its photo and links",
     [](JournalFixture &f, const Journal &j) {
         // Rows go from three tables here, but they all belong to one entry, so its id appears
         // once.
         qn::test::waitFor(f.entries.deleteEntryRows(j.first));
     },
     [](const Journal &j) { return Ids({j.first}); }},
    {"tags of an entry replaced",
     [](JournalFixture &f, const Journal &j) {
         qn::test::waitFor(f.tags.replaceEntryTags(j.third, {j.tag}));
     },
     [](const Journal &j) { return Ids({j.third}); }},
    {"tag renamed: every entry carrying it",
     [](JournalFixture &f, const Journal &j) {
         // The tag row does not name an entry; the ids come from its links. The third entry has
         // none and must not be listed.
         qn::test::waitFor(f.tags.updateTagName(j.tag, QStringLiteral("renamed")));
     },
     [](const Journal &j) { return Ids({j.first, j.second}); }},
    {"tag deleted: every entry that carried it",
     [](JournalFixture &f, const Journal &j) { qn::test::waitFor(f.tags.deleteTagRows(j.tag)); },
     [](const Journal &j) { return Ids({j.first, j.second}); }},
    {"photo added",
     [](JournalFixture &f, const Journal &j) {
         // The uid of 32 letters b keeps clear of the 32 letters a used for the photo in the
         // setup.
         qn::test::waitFor(f.photos.insertPhoto(
             j.third, {QString(32, QLatin1Char('b')), QString(32, QLatin1Char('b')) + ".jpg", 4, 3},
             f.now, 0));
     },
     [](const Journal &j) { return Ids({j.third}); }},
    {"photo removed",
     [](JournalFixture &f, const Journal &j) {
         qn::test::waitFor(f.photos.deletePhotoRow(j.photo));
     },
     [](const Journal &j) { return Ids({j.first}); }},
    {"a question written: no entry",
     [](JournalFixture &f, const Journal &) {
         qn::test::waitFor(f.prompts.insertPrompt(QStringLiteral("why?"), f.now));
     },
     [](const Journal &) { return Ids(std::vector<std::int64_t>{}); }},
    {"a plain statement of another writer, an entry moved to another id",
     [](JournalFixture &f, const Journal &j) {
         // Uses plain SQL beside the gateway, so the ids must come from the row changes
         // themselves. A changed id counts twice, as the old one and as 99, because a reader has
         // to drop one and load the other.
         qn::test::waitFor(f.db.transaction([j](db::Connection &c) {
             c.execute(QStringLiteral("UPDATE entry_model SET title = 'x' WHERE id = ?"),
                       {j.first});
             c.execute(QStringLiteral("UPDATE entry_model SET id = 99 WHERE id = ?"), {j.third});
         }));
     },
     [](const Journal &j) { return Ids({j.first, j.third, 99}); }},
    {"more entries than are listed",
     [](JournalFixture &f, const Journal &) {
         qn::test::waitFor(f.db.transaction([](db::Connection &c) {
             // The loop includes its bound and so inserts kMostIds + 1 rows, one more than may be
             // listed. The notification then gives up the list altogether and does not cut it
             // short.
             for (std::size_t i = 0; i <= JournalEntryChanges::kMostIds; ++i)
                 c.execute(QStringLiteral(
                               "INSERT INTO entry_model (uid, entry_at, day_key, title, content, "
                               "search_text, created_at, updated_at, hlc) VALUES (?, 0, "
                               "'1970-01-01', '', '', '', 0, 0, '')"),
                           {QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0'))});
         }));
     },
     [](const Journal &) { return Ids(); }},
};

class JournalChangeTest : public JournalFixture,
                          public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(JournalChangeTest, NamesTheEntriesTheCommitTouched) {
    Journal j;
    j.tag = qn::test::waitFor(tags.insertTag(QStringLiteral("walks"), now)).id;
    j.first = newEntry(QStringLiteral("first"));
    j.second = newEntry(QStringLiteral("second"));
    j.third = newEntry(QStringLiteral("third"));
    // The first two entries get the tag and the third stays bare, so the tag cases can show that
    // only the entries carrying it are named.
    qn::test::waitFor(tags.replaceEntryTags(j.first, {j.tag}));
    qn::test::waitFor(tags.replaceEntryTags(j.second, {j.tag}));
    j.photo = qn::test::waitFor(photos.insertPhoto(j.first,
                                                   {QString(32, QLatin1Char('a')),
                                                    QString(32, QLatin1Char('a')) + ".jpg", 4, 3},
                                                   now, 0))
                  .id;
    std::vector<JournalChange> seen;
    // Ties the connection to this scope. It is declared after seen and so destroyed before it,
    // which ends the connection while the vector still exists.
    QObject context;
    QObject::connect(&db, &JournalDatabase::journalChanged, &context,
                     [&seen](const JournalChange &change) {
                         // Drops a change only if sync_meta is its sole table; one that names it
                         // beside others is kept.
                         if (change.tables != QSet<QString>{QStringLiteral("sync_meta")})
                             seen.push_back(change);
                     });
    GetParam().act(*this, j);
    // Must stop the test when nothing arrived, because front() follows.
    ASSERT_EQ(seen.size(), 1u) << GetParam().name;
    EXPECT_EQ(seen.front().entryIds, GetParam().touched(j)) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Writes, JournalChangeTest, ::testing::ValuesIn(kChangeCases));

// A case that ends while the clock's write waits on the database: the write must resume
// while the clock is there, so the database closes before the fixture's members go, as
// the program's quit closes it before any service.
TEST(JournalFixtureTeardown, TheDatabaseClosesBeforeTheClockGoes) {
    // A fixture that can be created by hand, which lets the test decide when it is destroyed.
    // TestBody is pure virtual in GoogleTest and has to be given a body.
    struct Case : JournalFixture {
        void TestBody() override {}
    };
    auto fixture = std::make_unique<Case>();
    Case *raw = fixture.get();
    raw->newEntry(QStringLiteral("stamped"));
    // Three states: still empty means that the signal never came, which would otherwise look like
    // an open database.
    std::optional<bool> closedWhenTheClockWent;
    // Runs while the fixture's members are being destroyed and reads db, so db has to outlive
    // clock.
    QObject::connect(&raw->clock, &QObject::destroyed, [&closedWhenTheClockWent, raw] {
        closedWhenTheClockWent = raw->db.isClosed();
    });
    fixture.reset();
    EXPECT_EQ(closedWhenTheClockWent, std::optional<bool>(true));
}

TEST_F(JournalFixture, ARolledBackWriteTellsNothingAndLeavesNothingForTheNext) {
    const auto kept = newEntry(QStringLiteral("kept"));
    const auto other = newEntry(QStringLiteral("other"));
    std::vector<JournalChange> seen;
    QObject context;
    QObject::connect(&db, &JournalDatabase::journalChanged, &context,
                     [&seen](const JournalChange &change) {
                         if (change.tables != QSet<QString>{QStringLiteral("sync_meta")})
                             seen.push_back(change);
                     });
    // The update has already run when the body throws, so the id of kept was noted for a
    // notification that must never be sent.
    EXPECT_THROW(qn::test::waitFor(db.transaction([kept](db::Connection &c) {
                     c.execute(QStringLiteral("UPDATE entry_model SET title = 'gone' WHERE id = ?"),
                               {kept});
                     throw std::runtime_error("changed its mind");
                 })),
                 std::runtime_error);
    EXPECT_TRUE(seen.empty());
    qn::test::waitFor(entries.updateEntryText(other, "t", "c", now));
    ASSERT_FALSE(seen.empty());
    // Only the entry of the second write. If the rollback did not clear the noted ids, kept would
    // be listed here too.
    EXPECT_EQ(seen.back().entryIds, Ids({other}));
}

// The read of a changed entry matches with the pages' own condition, for every kind of
// filter, and answers the reload's two probes.
TEST_F(JournalFixture, ChangedEntriesAreReadThroughTheFilter) {
    const auto tag = qn::test::waitFor(tags.insertTag(QStringLiteral("walks"), now)).id;
    // The dates fall from 3 to 1 January, so walk, tea, old is newest first, the order in which
    // the results are expected.
    const auto walk = newEntry(QStringLiteral("morning walk"), LocalDateTime(2025, 1, 3, 8, 0));
    const auto tea = newEntry(QStringLiteral("tea"), LocalDateTime(2025, 1, 2, 8, 0));
    const auto old = newEntry(QStringLiteral("walk in the rain"), LocalDateTime(2025, 1, 1, 8, 0));
    qn::test::waitFor(tags.replaceEntryTags(walk, {tag}));
    // Each call uses a ReadLane of its own, so these reads never replace one another.
    auto read = [this](EntryFilter filter, std::vector<std::int64_t> ids) {
        EntryChangesRequest r;
        r.filter = std::move(filter);
        r.ids = std::move(ids);
        return qn::test::waitFor(entries.loadEntryChanges(r, ReadLane()));
    };
    auto ids = [](const EntryChanges &c) {
        std::vector<std::int64_t> out;
        for (const auto &e : c.matching)
            out.push_back(e.entry.id);
        return out;
    };
    // The last id has no entry; it is left out of the answer without an error.
    const std::vector<std::int64_t> all{walk, tea, old, 12345};
    EXPECT_EQ(ids(read(EntryFilter{}, all)), (std::vector<std::int64_t>{walk, tea, old}));
    // Upper case finds "morning walk" and "walk in the rain" but not "tea", so the text filter
    // ignores case.
    EXPECT_EQ(ids(read(EntryFilter{QStringLiteral("WALK"), {}, {}, false}, all)),
              (std::vector<std::int64_t>{walk, old}));
    EXPECT_EQ(ids(read(EntryFilter{{}, {}, tag, false}, all)), (std::vector<std::int64_t>{walk}));
    // None of the three entries was given a mood, so this filter matches nothing although the ids
    // exist.
    EXPECT_TRUE(read(EntryFilter{{}, QnMood::good, {}, false}, all).matching.empty());
    const EntryChanges one = read(EntryFilter{}, {tea});
    ASSERT_EQ(one.matching.size(), 1u);
    // The changed entry has to be equal, field for field, to what the details read returns, so a
    // page can put it in place of the old one.
    EXPECT_EQ(one.matching.front(), *qn::test::waitFor(entries.loadEntryDetails(tea)));

    // Asks for no ids, only for the two yes-or-no answers.
    EntryChangesRequest probes;
    probes.filter.text = QStringLiteral("walk");
    probes.olderThan = EntryCursor{LocalDateTime(2025, 1, 3, 8, 0), walk};
    probes.probeAnyEntry = true;
    EntryChanges answered = qn::test::waitFor(entries.loadEntryChanges(probes, ReadLane()));
    // After the walk of 3 January the text filter passes over tea and still finds the walk of 1
    // January.
    EXPECT_TRUE(answered.hasOlder);
    EXPECT_TRUE(answered.anyEntry);
    // Now the cursor stands on the oldest match, and nothing older is left.
    probes.olderThan = EntryCursor{LocalDateTime(2025, 1, 1, 8, 0), old};
    EXPECT_FALSE(qn::test::waitFor(entries.loadEntryChanges(probes, ReadLane())).hasOlder);
}

} // namespace
} // namespace qn
