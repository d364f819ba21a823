/*
 * Checks the path a journal row takes: a companion is turned into column values, tested against
 * its table, inserted alone or in a batch, read back by id and mapped to a journal record. The
 * tests that need SQLite open a JournalDatabase in a temporary folder and hand it a lambda, which
 * does its work on the connection it is given while the test waits for it to end. The others fill
 * structs by hand and need no database.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/store/day_keys.h"
#include "app/store/journal_database.h"
#include "app/store/journal_records.h"
#include "app/store/row_records.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// Sets what an insert of an entry asks for and leaves id and hlc out. Each call takes a new uid,
// so rows that must clash have to be copies of one call's result.
EntryModelCompanion entryRow() {
    EntryModelCompanion c;
    c.uid = newUid();
    // Half an hour before the month ends: a time shifted one hour forward would land on 2025-02-01
    // and no longer fit the day key.
    c.entryAt = LocalDateTime(2025, 1, 31, 23, 30);
    c.dayKey = QStringLiteral("2025-01-31");
    c.title = QStringLiteral("t");
    c.content = QStringLiteral("c");
    c.searchText = QStringLiteral("t c");
    c.createdAt = QDateTime::fromSecsSinceEpoch(100);
    c.updatedAt = QDateTime::fromSecsSinceEpoch(200);
    return c;
}

TEST(RowRecords, IntegrityIsCheckedBeforeSqlite) {
    EntryModelCompanion noSearch = entryRow();
    // reset leaves the column out altogether, which is not the same as the explicit null given
    // further down.
    noSearch.searchText.reset();
    // The last argument is true for an insert, where a required column left out is reported by its
    // SQL name.
    EXPECT_EQ(validateRowIntegrity(entryModelTable(), companionColumns(noSearch), true),
              QStringList{"search_text"});
    EXPECT_TRUE(
        validateRowIntegrity(entryModelTable(), companionColumns(noSearch), false).isEmpty())
        << "an update names only what changes";
    EntryModelCompanion nullTitle = entryRow();
    nullTitle.promptText = std::optional<QString>(); // explicit null in a NULL column: fine
    EXPECT_TRUE(
        validateRowIntegrity(entryModelTable(), companionColumns(nullTitle), true).isEmpty());

    // A marker without an hlc is refused, though an entry without one passes.
    SyncTombstoneModelCompanion marker{QStringLiteral("entry"), newUid(), std::nullopt, 5, {}};
    EXPECT_EQ(validateRowIntegrity(syncTombstoneModelTable(), companionColumns(marker), true),
              QStringList{"hlc"});
    EXPECT_EQ(tablePrimaryKey(syncTombstoneModelTable()), (QStringList{"entity", "uid"}));
    EXPECT_EQ(tablePrimaryKey(tagModelTable()), QStringList{"id"});

    // Declared before db, so it is destroyed after it and the folder outlives the open database.
    QTemporaryDir dir;
    JournalDatabase db(dir.path());
    auto work = [noSearch](db::Connection &c) {
        EXPECT_THROW(insertRow(c, entryModelTable(), companionColumns(noSearch)), InvalidDataError);
        const std::int64_t id = insertRow(c, entryModelTable(), companionColumns(entryRow()));
        const EntryModelData row = readEntryRow(
            *c.queryOne(QStringLiteral("SELECT * FROM entry_model WHERE id = ?"), {id}));
        EXPECT_EQ(row.hlc, QString()) << "no hlc given: ''";
        EXPECT_EQ(row.entryAt, LocalDateTime(2025, 1, 31, 23, 30));
        EXPECT_EQ(row.createdAt.toSecsSinceEpoch(), 100);
        EXPECT_TRUE(row.toString().startsWith(QStringLiteral("EntryModelData(id: ")));
        // An empty hlc prints as nothing between its label and the closing bracket.
        EXPECT_TRUE(row.toString().contains(QStringLiteral(", hlc: )")));
        // The map holds milliseconds and the column seconds, hence the factor of 1000.
        EXPECT_EQ(row.toMap().value("entryAt").toLongLong(), entryAtToSql(row.entryAt) * 1000);

        PhotoModelCompanion photo;
        photo.uid = newUid();
        // The id the insert above returned, so the entry has to be written before its photo.
        photo.entryId = id;
        photo.fileName = *photo.uid + ".jpg";
        photo.position = 0;
        photo.width = 1;
        photo.height = 1;
        photo.createdAt = QDateTime::fromSecsSinceEpoch(1);
        const std::int64_t pid = insertRow(c, photoModelTable(), companionColumns(photo));
        // entryUid was never set on the companion and reads back as an empty string.
        EXPECT_EQ(readPhotoRow(
                      *c.queryOne(QStringLiteral("SELECT * FROM photo_model WHERE id = ?"), {pid}))
                      .entryUid,
                  QString());
        // A NOT NULL column read as NULL is a damaged file and fails the read.
        c.execute(
            QStringLiteral("CREATE TABLE broken AS SELECT id, uid, NULL AS name FROM entry_model"));
        // CREATE TABLE AS copies no NOT NULL rule, so the null can be stored. The single entry
        // inserted above gives the table the row that is read here.
        EXPECT_THROW(c.queryOne(QStringLiteral("SELECT * FROM broken"))->text("name"),
                     db::DatabaseError);
    };
    qn::test::waitFor(db.run(std::move(work)));

    const EntryModelCompanion copy = entryRow().copyWith(QStringLiteral("u2"), QStringLiteral("h"));
    EXPECT_EQ(copy.uid, QStringLiteral("u2"));
    EXPECT_EQ(copy.hlc, QStringLiteral("h"));
    EXPECT_FALSE(copy.id);
}

// Rows written several to a statement come out as one at a time writes them: each row
// its values, ids in order, and rows of other columns or a bad row handled alike.
TEST(RowRecords, ManyRowsAreWrittenInOrderWithTheirIds) {
    QTemporaryDir dir;
    JournalDatabase db(dir.path());
    auto work = [](db::Connection &c) {
        std::vector<ColumnValues> rows;
        QStringList uids;
        for (int i = 0; i < 75; ++i) {
            EntryModelCompanion row = entryRow();
            row.title = QStringLiteral("title %1").arg(i);
            if (i == 40)
                row.mood = 3; // a row of other columns splits the run
            if (i % 2 == 0)
                row.promptText = std::optional<QString>();
            uids << *row.uid;
            rows.push_back(companionColumns(row));
        }
        const std::vector<std::int64_t> ids = insertRows(c, entryModelTable(), rows);
        // Stops the lambda before ids are used to index the other lists. ASSERT returns from the
        // function it stands in, so the lambda must return void.
        ASSERT_EQ(ids.size(), rows.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            // Looking each row up by its returned id proves that ids[i] belongs to rows[i], not
            // just that the number of ids is right.
            const auto row = c.queryOne(
                QStringLiteral("SELECT uid, title, mood FROM entry_model WHERE id = ?"), {ids[i]});
            ASSERT_TRUE(row);
            EXPECT_EQ(row->text(QStringLiteral("uid")), uids[qsizetype(i)]);
            EXPECT_EQ(row->text(QStringLiteral("title")), QStringLiteral("title %1").arg(i));
            // Row 40 alone reads 3 and the others null, so its extra column did not spill into its
            // neighbours.
            EXPECT_EQ(row->optionalInteger(QStringLiteral("mood")),
                      i == 40 ? std::optional<std::int64_t>(3) : std::nullopt);
            if (i > 0)
                EXPECT_GT(ids[i], ids[i - 1]);
        }
        EntryModelCompanion noSearch = entryRow();
        noSearch.searchText.reset();
        // One row copied 40 times, so the uids repeat as well. The error expected is the integrity
        // check's, raised for row 0's missing column.
        std::vector<ColumnValues> bad(40, companionColumns(entryRow()));
        bad[0] = companionColumns(noSearch);
        EXPECT_THROW(insertRows(c, entryModelTable(), bad), InvalidDataError);
        std::vector<ColumnValues> twice;
        const ColumnValues same = companionColumns(entryRow());
        for (int i = 0; i < 40; ++i)
            twice.push_back(i == 5 ? same : companionColumns(entryRow()));
        // Rows 0 and 5 now share a uid. Both have their columns, so the integrity check passes
        // them and the clash is left for SQLite to report.
        twice[0] = same;
        EXPECT_THROW(insertRows(c, entryModelTable(), twice), db::DatabaseError);
        // The 75 are the first batch's rows: neither failed batch of 40 added one.
        EXPECT_EQ(std::get<std::int64_t>(
                      c.queryOne(QStringLiteral("SELECT count(*) FROM entry_model"))->at(0)),
                  75)
            << "a statement that fails writes none of its rows, and none after it";
    };
    qn::test::waitFor(db.run(std::move(work)));
}

TEST(RowRecords, JournalRecordsFromRows) {
    EntryModelData row;
    row.id = 3;
    row.uid = QStringLiteral("u");
    row.mood = 7;
    row.promptText = QStringLiteral("q");
    const JournalEntry e = journalEntryFrom(row);
    EXPECT_EQ(e.mood, std::nullopt) << "an unknown mood reads as none";
    EXPECT_EQ(e.promptText, QStringLiteral("q"));
    const EntryWithDetails plain = mapEntryDetails(EntryRowWithDetails{row, {}, {}});
    EXPECT_TRUE(plain.tags.empty());
    EXPECT_TRUE(plain.photos.empty());
}

// Blank means nothing in it: no title or text past white space, no question, mood or tags.
// The date alone does not count.
TEST(RowRecords, ADraftIsBlankOnlyWithNothingInIt) {
    const EntryDraft blank{LocalDateTime(2025, 1, 31, 23, 30),
                           QStringLiteral("  "),
                           QStringLiteral("\n"),
                           std::nullopt,
                           std::nullopt,
                           {}};
    EXPECT_TRUE(isDraftEmpty(blank));
    struct Case {
        const char *name;
        // A plain function pointer takes these lambdas only because they capture nothing.
        void (*fill)(EntryDraft &);
    };
    // Each case fills one field. The title and text cases keep white space beside a letter, which
    // must still count as content.
    const Case filled[] = {
        {"title", [](EntryDraft &d) { d.title = QStringLiteral(" x"); }},
        {"text", [](EntryDraft &d) { d.content = QStringLiteral("y\n"); }},
        {"question", [](EntryDraft &d) { d.promptText = QStringLiteral("q"); }},
        {"mood", [](EntryDraft &d) { d.mood = QnMood::awful; }},
        {"tags", [](EntryDraft &d) { d.tagIds = {1}; }},
    };
    for (const Case &c : filled) {
        // A fresh copy for each case; otherwise the title set first would hide a later field that
        // is not looked at.
        EntryDraft d = blank;
        c.fill(d);
        EXPECT_FALSE(isDraftEmpty(d)) << c.name;
    }
}

} // namespace
} // namespace qn
