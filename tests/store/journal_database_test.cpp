/*
 * Exercises the journal's database file and the queue in front of it. One group opens new, old,
 * damaged, locked or unusual files and checks schema, upgrade, permissions and errors; the other
 * hands over work as coroutines and checks notifications, transactions, snapshots, lanes,
 * priorities and closing. Constructing a JournalDatabase opens nothing: the first statement does,
 * so many tests call userVersion just to open or upgrade the file. Files are prepared or inspected
 * through separate connections, which are closed in their own blocks before the database under
 * test opens.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <ctime>
#include <numeric>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/store/day_keys.h"
#include "app/store/journal_database.h"
#include "app/store/journal_schema.h"
#include "core/log.h"
#include "tests/store/v1_journal.h"
#include "tests/support/file_modes.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// Each test gets a temporary folder of its own and creates its databases itself, as many of them
// need to prepare the file first.
struct JournalDatabaseTest : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QLatin1String(kJournalFileName)); }

    // Rows come in the order the objects were created. SQLite's own objects, such as automatic
    // indexes and the AUTOINCREMENT table, are left out by the name filter.
    static std::vector<QString> masterNames(JournalDatabase &db) {
        return test::waitFor(db.run([](db::Connection &c) {
            std::vector<QString> names;
            for (const db::Row &r :
                 c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE name NOT LIKE "
                                        "'sqlite_%' ORDER BY rowid")))
                names.push_back(r.text(QStringLiteral("name")));
            return names;
        }));
    }
    // Being a statement, this also opens the file and runs a pending upgrade, and it throws
    // whatever error that opening ends in.
    static int userVersion(JournalDatabase &db) {
        return test::waitFor(db.run([](db::Connection &c) { return readUserVersion(c); }));
    }
    // Each table's columns as PRAGMA table_info describes them.
    static QStringList tableInfo(db::Connection &c, const QString &table) {
        // Turns a table into one line per column with the fields joined by a bar, so two tables
        // can be compared as lists. A difference in order, type, default or NOT NULL then shows as
        // a differing line.
        QStringList out;
        for (const db::Row &r : c.query(QStringLiteral("PRAGMA table_info('") + table + "')")) {
            QStringList parts;
            for (int i = 0; i < r.size(); ++i) {
                const db::SqlValue &v = r.at(i);
                // table_info yields text, integers and NULL. A value of another type would make
                // the last std::get throw.
                parts << (db::isNull(v) ? QStringLiteral("NULL")
                          : std::holds_alternative<QString>(v)
                              ? std::get<QString>(v)
                              : QString::number(std::get<std::int64_t>(v)));
            }
            out << parts.join(QLatin1Char('|'));
        }
        return out;
    }
};

TEST_F(JournalDatabaseTest, NewFileGetsTheSchemaInOrderAtVersionTwo) {
    // The folder exists but no file does until the call to userVersion two lines on.
    JournalDatabase db(dir.path());
    EXPECT_FALSE(QFile::exists(path())) << "nothing opens before the first statement";
    EXPECT_EQ(userVersion(db), 2);
    EXPECT_TRUE(QFile::exists(path()));
    std::vector<QString> expected;
    // The expected names keep the order of the schema list, so this also fixes the order in which
    // a new file creates its objects.
    for (const SchemaEntity &e : journalSchemaEntities())
        expected.push_back(e.name);
    EXPECT_EQ(expected.size(), 14u);
    EXPECT_EQ(masterNames(db), expected);

    // The column definitions are the ones the tables state.
    test::waitFor(db.run([](db::Connection &c) {
        // SQLite keeps the statement without IF NOT EXISTS and without the final semicolon. The
        // expectation therefore swaps the prefix, and the stored text gets its semicolon back.
        const auto row =
            c.queryOne(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'entry_model'"));
        EXPECT_EQ(row->text(QStringLiteral("sql")) + ";",
                  entryModelTable()
                      .createStatement()
                      .mid(QStringLiteral("CREATE TABLE IF NOT EXISTS ").size())
                      .prepend(QStringLiteral("CREATE TABLE ")));
    }));
}

TEST_F(JournalDatabaseTest, CreatesMissingDataFolders) {
    // None of the three levels exists yet, so one missing parent must not stop the creation.
    const QString nested = dir.filePath(QStringLiteral("a/b/c"));
    JournalDatabase db(nested);
    EXPECT_EQ(userVersion(db), 2);
    // Spells the file name out where other tests use kJournalFileName, so a changed constant would
    // be noticed: users' files carry this name.
    EXPECT_TRUE(QFile::exists(nested + "/quillnest.sqlite"));
}

TEST_F(JournalDatabaseTest, ConstraintsOfTheStatedSchema) {
    JournalDatabase db(dir.path());
    test::waitFor(db.run([](db::Connection &c) {
        // Leaves hlc out on purpose, so that the column's default is what gets read back.
        const QString insertEntry = QStringLiteral(
            "INSERT INTO entry_model (uid, entry_at, day_key, title, content, search_text, "
            "created_at, updated_at) VALUES (?, 0, '1970-01-01', 't', 'c', 't c', 0, 0)");
        c.execute(insertEntry, {db::sqlText(QStringLiteral("u1"))});
        EXPECT_EQ(c.queryOne(QStringLiteral("SELECT hlc FROM entry_model"))->text("hlc"),
                  QString());
        // The uid of an entry is unique in the database itself, unlike the folded tag name below.
        EXPECT_THROW(c.execute(insertEntry, {db::sqlText(QStringLiteral("u1"))}),
                     db::DatabaseError);
        // Folded tag names are not unique in the database; the use cases keep them so.
        for (const char *uid : {"t1", "t2"})
            c.execute(
                QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, created_at) "
                               "VALUES (?, 'Café', 'cafe', 0)"),
                {db::sqlText(QString::fromLatin1(uid))});
        // AUTOINCREMENT: ids are never reused after a delete.
        c.execute(QStringLiteral("DELETE FROM entry_model"));
        c.execute(insertEntry, {db::sqlText(QStringLiteral("u2"))});
        // The table is empty again, and a plain integer key would start over at 1. AUTOINCREMENT
        // goes on to 2, so an old id can never point to a new entry.
        EXPECT_EQ(c.lastInsertRowId(), 2);
    }));
}

TEST_F(JournalDatabaseTest, VersionOneFileIsUpgradedColumnByColumnWithBackfilledStamps) {
    // Rows are added by plain SQL without column names, so the values have to follow the column
    // order of the version-1 tables.
    test::writeVersion1Journal(path());
    {
        // The block closes this connection before the database under test opens the file.
        db::Connection c(path());
        c.executeScript(QStringLiteral(
            "INSERT INTO entry_model VALUES (1, 'e1', 1738359000, '2025-01-31', 'T', 'C', 'Q?', 4, "
            "'t q? c', 1700000000, 1700000123);"
            "INSERT INTO entry_model VALUES (7, 'e7', 1738359001, '2025-01-31', 'T2', 'C2', NULL, "
            "NULL, 't2 c2', 5, 9);"
            "INSERT INTO photo_model VALUES (3, 'p3', 1, 'p3.jpg', 0, 640, 480, 1700000200);"
            "INSERT INTO photo_model VALUES (4, 'p4', 99, 'p4.jpg', 1, 10, 20, 1700000300);"
            "INSERT INTO tag_model VALUES (5, 'g5', 'Café', 'cafe', 1600000000);"
            "INSERT INTO entry_tag_model VALUES (1, 5);"
            "INSERT INTO prompt_model VALUES (2, 'q2', 'Why?', 'why?', 3, 1500000000, "
            "1500000042);"));
    }
    JournalDatabase db(dir.path());
    EXPECT_EQ(userVersion(db), 2);

    QTemporaryDir freshDir;
    JournalDatabase fresh(freshDir.path());
    // Compares upgraded tables with those of a new file, column by column. Columns added or
    // rebuilt by the upgrade must end up in the same place and with the same definition.
    for (const TableDef *t :
         {&entryModelTable(), &photoModelTable(), &tagModelTable(), &entryTagModelTable(),
          &promptModelTable(), &syncTombstoneModelTable()}) {
        const QString name = t->name;
        const QStringList upgraded =
            test::waitFor(db.run([&](db::Connection &c) { return tableInfo(c, name); }));
        const QStringList created =
            test::waitFor(fresh.run([&](db::Connection &c) { return tableInfo(c, name); }));
        EXPECT_EQ(upgraded, created) << name.toStdString();
    }
    std::vector<QString> names = masterNames(db);
    std::vector<QString> expected;
    for (const SchemaEntity &e : journalSchemaEntities())
        expected.push_back(e.name);
    // Sorted on both sides, because an upgrade adds objects to existing ones and need not create
    // them in the order of a new file.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    // The tail of a back-filled stamp: after the time come a counter and a node part made of
    // zeros.
    const QString zeros = QStringLiteral("-0000-00000000000000000000000000000000");
    test::waitFor(db.run([&](db::Connection &c) {
        const auto e1 =
            readEntryRow(*c.queryOne(QStringLiteral("SELECT * FROM entry_model WHERE id = 1")));
        EXPECT_EQ(e1.uid, "e1");
        EXPECT_EQ(e1.entryAt, entryAtFromSql(1738359000));
        EXPECT_EQ(e1.promptText, QStringLiteral("Q?"));
        EXPECT_EQ(e1.mood, 4);
        EXPECT_EQ(e1.createdAt.toSecsSinceEpoch(), 1700000000);
        // The stamp is updated_at in milliseconds: 1700000123 seconds become 1700000123000. The
        // creation time 1700000000 is not used.
        EXPECT_EQ(e1.hlc, QStringLiteral("1700000123000") + zeros);
        const auto e7 =
            readEntryRow(*c.queryOne(QStringLiteral("SELECT * FROM entry_model WHERE id = 7")));
        // 9 seconds are 9000 ms, filled up with zeros to 13 digits. The fixed width makes the
        // order of the texts the order of the times.
        EXPECT_EQ(e7.hlc, QStringLiteral("0000000009000") + zeros) << "padded to 13 digits";
        EXPECT_EQ(e7.promptText, std::nullopt);

        const auto p3 =
            readPhotoRow(*c.queryOne(QStringLiteral("SELECT * FROM photo_model WHERE id = 3")));
        // Filled in from the entry with id 1, which the old row named only by number.
        EXPECT_EQ(p3.entryUid, "e1");
        EXPECT_EQ(p3.blobId, std::nullopt);
        EXPECT_EQ(p3.sha256, std::nullopt);
        EXPECT_EQ(p3.width, 640);
        // The photo's stamp comes from the single time its row has, 1700000200.
        EXPECT_EQ(p3.hlc, QStringLiteral("1700000200000") + zeros);
        const auto p4 =
            readPhotoRow(*c.queryOne(QStringLiteral("SELECT * FROM photo_model WHERE id = 4")));
        // The photo names entry 99, which does not exist. The back-fill must leave such a row in
        // place and not fail on it.
        EXPECT_EQ(p4.entryUid, QString()) << "a photo of a missing entry keeps ''";

        // tag_model is rebuilt by the upgrade, so id and uid are checked too: the links refer to
        // the id 5.
        const auto g5 = readTagRow(*c.queryOne(QStringLiteral("SELECT * FROM tag_model")));
        EXPECT_EQ(g5.id, 5);
        EXPECT_EQ(g5.uid, "g5");
        EXPECT_EQ(g5.name, QStringLiteral("Café"));
        EXPECT_EQ(g5.normalizedName, "cafe");
        EXPECT_EQ(g5.createdAt.toSecsSinceEpoch(), 1600000000);
        EXPECT_EQ(g5.hlc, QStringLiteral("1600000000000") + zeros);
        // The old UNIQUE on the folded name is gone with the rebuild.
        c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, created_at) "
                                 "VALUES ('g6', 'cafe', 'cafe', 0)"));

        const auto q2 = readPromptRow(*c.queryOne(QStringLiteral("SELECT * FROM prompt_model")));
        EXPECT_EQ(q2.position, 3);
        // Taken from the later of the row's two times, 1500000042.
        EXPECT_EQ(q2.hlc, QStringLiteral("1500000042000") + zeros);
        // The link between entry 1 and tag 5 has to survive the replacement of the tag table.
        EXPECT_EQ(c.queryOne(QStringLiteral("SELECT count(*) FROM entry_tag_model"))->at(0),
                  db::SqlValue(std::int64_t(1)));
        // The new table starts empty; an upgrade must not invent deletions.
        EXPECT_EQ(c.queryOne(QStringLiteral("SELECT count(*) FROM sync_tombstone_model"))->at(0),
                  db::SqlValue(std::int64_t(0)));
    }));
}

TEST_F(JournalDatabaseTest, ExistingPhotoEntryUidsAreKept) {
    // With the second argument the photo table already has the entry uid column, which is why the
    // inserts below carry a ninth value.
    test::writeVersion1Journal(path(), true);
    {
        db::Connection c(path());
        c.executeScript(QStringLiteral(
            "INSERT INTO entry_model VALUES (1, 'e1', 0, '1970-01-01', 'T', 'C', NULL, NULL, 't "
            "c', 0, 0);"
            "INSERT INTO photo_model VALUES (1, 'p1', 1, 'p1.jpg', 0, 1, 1, 0, 'kept');"
            "INSERT INTO photo_model VALUES (2, 'p2', 1, 'p2.jpg', 1, 1, 1, 0, '');"));
    }
    JournalDatabase db(dir.path());
    const auto uids = test::waitFor(db.run([](db::Connection &c) {
        QStringList out;
        for (const db::Row &r :
             c.query(QStringLiteral("SELECT entry_uid FROM photo_model ORDER BY id")))
            out << r.text(QStringLiteral("entry_uid"));
        return out;
    }));
    // A value that is there stays, even though the entry's uid is e1; only the empty one is
    // filled.
    EXPECT_EQ(uids, (QStringList{QStringLiteral("kept"), QStringLiteral("e1")}));
}

// Each step of the upgrade, failing in turn, leaves the version-1 file as it was; the
// next open upgrades it.
TEST_F(JournalDatabaseTest, FailureAtAnyUpgradeStepLeavesVersionOneIntactAndRetryWorks) {
    // These names have to match the ones the upgrade hands to its probe. A name that no step uses
    // would never throw, and the expectation below would fail for it.
    const char *steps[] = {
        "entry_model.hlc", "photo_model.blob_id",  "rebuild tag_model", "rebuild prompt_model",
        "indexes",         "sync_tombstone_model", "backfill",          "photo entry uids",
        "user_version"};
    for (const char *failing : steps) {
        // A new folder per step, so that each failure starts from an untouched version-1 file.
        QTemporaryDir d;
        const QString file = d.filePath(QLatin1String(kJournalFileName));
        test::writeVersion1Journal(file);
        {
            db::Connection c(file);
            c.execute(QStringLiteral("INSERT INTO tag_model VALUES (1, 'g', 'A', 'a', 10)"));
        }
        // Read after the preparing connection has closed, so the bytes are complete.
        const QByteArray before = test::fileBytes(file);
        JournalDatabase db(d.path());
        db.setMigrationProbe([failing](db::Connection &, std::string_view step) {
            if (step == failing)
                throw std::runtime_error("injected");
        });
        EXPECT_THROW(test::waitFor(db.run([](db::Connection &c) { return readUserVersion(c); })),
                     std::runtime_error)
            << failing;
        // Comparing the bytes demands more than an unchanged version number: columns, rows and
        // header must all be back as they were.
        EXPECT_EQ(test::fileBytes(file), before) << failing;
        db.setMigrationProbe({});
        // The same object tries again. A failed opening must not be remembered as the final
        // answer.
        EXPECT_EQ(userVersion(db), 2) << failing;
    }
}

TEST_F(JournalDatabaseTest, FullDiskDuringUpgradeRollsBackAndRetrySucceeds) {
    test::writeVersion1Journal(path());
    {
        db::Connection c(path());
        // One transaction for the 300 rows, which saves a commit to disk for each of them.
        db::Transaction tx(c);
        for (int i = 0; i < 300; ++i)
            c.execute(
                QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, created_at) "
                               "VALUES (?, ?, ?, 1)"),
                {db::sqlText(QStringLiteral("g%1").arg(i)),
                 db::sqlText(QStringLiteral("Tag %1").arg(i)),
                 db::sqlText(QStringLiteral("tag %1").arg(i))});
        tx.commit();
    }
    const QByteArray before = test::fileBytes(path());
    JournalDatabase db(dir.path());
    // The file may not grow by a single page: the rebuild of tag_model needs new ones.
    db.setMigrationProbe([](db::Connection &c, std::string_view step) {
        // SQLite does not lower the limit below the present size, so 1 means the size the file has
        // now. The setting belongs to the connection and is not stored in the file.
        if (step == "entry_model.hlc")
            c.execute(QStringLiteral("PRAGMA max_page_count = 1"));
    });
    // A try block and not EXPECT_THROW, because the error's code is examined as well.
    try {
        test::waitFor(db.run([](db::Connection &c) { return readUserVersion(c); }));
        ADD_FAILURE() << "the upgrade should have failed";
    } catch (const db::DatabaseError &e) {
        EXPECT_EQ(e.primaryCode(), 13) << e.what(); // SQLITE_FULL
    }
    EXPECT_EQ(test::fileBytes(path()), before);
    db.setMigrationProbe({});
    // With the probe gone the page limit is no longer set, and the same database object completes
    // the upgrade.
    EXPECT_EQ(userVersion(db), 2);
}

// The program opens its journal before anything else in the process uses SQLite, so
// whatever the journal sets up for SQLite at open is in force; a process of its own
// opens it the same way. Its last back-fill rewrites every photo row in one statement.
TEST_F(JournalDatabaseTest, AVersionOneFileWithManyPhotosUpgradesAtStart) {
    test::writeVersion1Journal(path());
    // Enough rows that the one-statement back-fill becomes large.
    test::fillVersion1Journal(path(), 40000, 1);
    // SQLite has already been used in this process, so settings that must come before its first
    // use could not be seen at work here.
    QProcess open;
    open.start(QStringLiteral(QN_OPEN_JOURNAL_PROGRAM), {dir.path()});
    // The limit is ten minutes, meant for slow machines; the normal run ends when the program
    // does.
    ASSERT_TRUE(open.waitForFinished(600000));
    // The program prints the version it reached, so an upgrade that stopped halfway cannot pass
    // for a success.
    EXPECT_EQ(open.readAllStandardOutput().trimmed().toStdString(), "2");
    EXPECT_EQ(open.exitCode(), 0);

    db::Connection c(path());
    EXPECT_EQ(readUserVersion(c), 2);
    // Counts photos that either back-fill missed, by uid or by stamp; none may remain.
    const auto unlinked = c.queryOne(
        QStringLiteral("SELECT count(*) FROM photo_model WHERE entry_uid = '' OR hlc = ''"));
    EXPECT_EQ(std::get<std::int64_t>(unlinked->at(0)), 0);
}

// On a computer that others log in to, nobody else may read the journal: its folder is
// 0700 and the journal with its companions 0600, also for an install made before.
TEST_F(JournalDatabaseTest, TheDataFolderAndTheJournalAreTheUsersAlone) {
    test::UsualUmask umask;
    // Does not exist yet, not even its parent, so its modes are those given at creation. The
    // folder older covers the other way, modes corrected on opening.
    const QString fresh = dir.filePath(QStringLiteral("new/data"));
    const QString older = dir.filePath(QStringLiteral("older"));
    ASSERT_TRUE(QDir().mkpath(older));
    const QString olderJournal = QDir(older).filePath(QLatin1String(kJournalFileName));
    {
        // Creates a complete journal and closes it, after which its modes can be loosened.
        JournalDatabase db(older);
        EXPECT_EQ(userVersion(db), 2);
    }
    // Made by hand as empty files, so that companions already lying there are covered as well.
    for (const char *leftover : {"-wal", "-shm"}) {
        QFile f(olderJournal + QLatin1String(leftover));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Opens the folder and files to others, as a default umask would have left them. The
    // assertions matter: without these modes the test would prove nothing.
    ASSERT_EQ(::chmod(QFile::encodeName(older).constData(), 0755), 0);
    for (const char *file : {"", "-wal", "-shm"})
        ASSERT_EQ(::chmod(QFile::encodeName(olderJournal + QLatin1String(file)).constData(), 0644),
                  0);

    for (const QString &folder : {fresh, older}) {
        const QString journal = QDir(folder).filePath(QLatin1String(kJournalFileName));
        JournalDatabase db(folder);
        // Inside a write the rollback journal is there beside the file.
        const std::string rollbackMode = test::waitFor(db.transaction([&](db::Connection &c) {
            c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, "
                                     "created_at) VALUES ('g', 'A', 'a', 0)"));
            return test::fileMode(journal + QStringLiteral("-journal"));
        }));
        EXPECT_EQ(rollbackMode, "0600") << folder.toStdString();
        EXPECT_EQ(test::fileMode(folder), "0700") << folder.toStdString();
        EXPECT_EQ(test::fileMode(journal), "0600") << folder.toStdString();
    }
    // Only the older folder has these files; they must be narrowed although the write above did
    // not create them.
    EXPECT_EQ(test::fileMode(olderJournal + QStringLiteral("-wal")), "0600");
    EXPECT_EQ(test::fileMode(olderJournal + QStringLiteral("-shm")), "0600");
}

TEST_F(JournalDatabaseTest, TextIsStoredAndReadBackCharacterForCharacter) {
    const QChar bom(0xFEFF);
    // U+FEFF at the start of a text is easily taken for a byte order mark and removed in
    // conversion. The list has it alone, doubled, reversed and in the middle, besides accents,
    // Japanese and a character beyond 16 bits.
    const QString texts[] = {
        bom + QStringLiteral("Title"),
        QString(bom),
        QString(bom) + bom + QStringLiteral("two marks"),
        QString(QChar(0xFFFE)) + QStringLiteral("reversed mark"),
        QStringLiteral("in the ") + bom + QStringLiteral("middle"),
        QStringLiteral("Café ひとこと \U0001F600"),
    };
    // A bare connection with a table of its own: the journal's schema plays no part here.
    db::Connection c(path());
    c.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL)"));
    for (const QString &text : texts) {
        const QByteArray utf8 = text.toUtf8();
        c.execute(QStringLiteral("DELETE FROM t"));
        c.execute(QStringLiteral("INSERT INTO t (id, v) VALUES (1, ?)"), {db::sqlText(text)});
        // Reads the stored bytes next to the text. If a character is lost, the two checks tell
        // whether it went missing on writing or on reading.
        const auto row = c.queryOne(QStringLiteral("SELECT v, lower(hex(v)) AS bytes FROM t"));
        ASSERT_TRUE(row) << utf8.toHex().constData();
        EXPECT_EQ(row->text(QStringLiteral("bytes")), QString::fromLatin1(utf8.toHex()));
        EXPECT_EQ(row->text(QStringLiteral("v")), text) << utf8.toHex().constData();
        // The second way to read a column, through a cached statement and columnText, which must
        // give the same text as the row above.
        db::Statement &s = c.cached(QStringLiteral("SELECT v FROM t"));
        s.bind(db::Params{});
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.columnText(0), text) << utf8.toHex().constData();
        // Ends the read. The cached statement is used again in the next round, after the table has
        // been emptied and refilled.
        s.reset();
    }
}

TEST_F(JournalDatabaseTest, NewerFileIsRefusedAndLeftByteForByte) {
    {
        db::Connection c(path());
        // One version above the 2 that this program writes.
        c.executeScript(QStringLiteral("CREATE TABLE future (x); PRAGMA user_version = 3;"));
    }
    const QByteArray before = test::fileBytes(path());
    JournalDatabase db(dir.path());
    // Tried twice, so a refusal cannot leave something behind that lets the second statement
    // through.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(test::waitFor(db.run([](db::Connection &c) { return readUserVersion(c); })),
                     DatabaseTooNewError);
    EXPECT_EQ(test::fileBytes(path()), before);
}

TEST_F(JournalDatabaseTest, CurrentFileOpensWithoutAnyStep) {
    {
        JournalDatabase db(dir.path());
        EXPECT_EQ(userVersion(db), 2);
    }
    const QByteArray before = test::fileBytes(path());
    // The probe is called for upgrade steps, so a flag that stays false shows that a current file
    // goes through none. The unchanged bytes show that opening does not write either.
    JournalDatabase db(dir.path());
    bool stepRan = false;
    db.setMigrationProbe([&](db::Connection &, std::string_view) { stepRan = true; });
    EXPECT_EQ(userVersion(db), 2);
    EXPECT_FALSE(stepRan);
    EXPECT_EQ(test::fileBytes(path()), before);
}

TEST_F(JournalDatabaseTest, BadFilesGiveClearErrorsAndStayUntouched) {
    struct Case {
        const char *name;
        std::function<QByteArray()> bytes;
    };
    QByteArray valid;
    {
        QTemporaryDir d;
        {
            // In a block of its own, so that the database is closed before its bytes are copied.
            JournalDatabase db(d.path());
            test::waitFor(db.run([](db::Connection &c) {
                db::Transaction tx(c);
                // 2000 entries with 200 characters of content come to more than 400,000 bytes,
                // spread over many pages.
                for (int i = 0; i < 2000; ++i)
                    c.execute(
                        QStringLiteral("INSERT INTO entry_model (uid, entry_at, day_key, title, "
                                       "content, search_text, created_at, updated_at) VALUES "
                                       "(?, 0, 'd', 'title', ?, 's', 0, 0)"),
                        {db::sqlText(QString::number(i)),
                         db::sqlText(QString(200, QLatin1Char('x')))});
                tx.commit();
            }));
        }
        valid = test::fileBytes(d.filePath(QLatin1String(kJournalFileName)));
    }
    // Makes sure that half of the file is still a database with many pages missing and not just a
    // stump.
    ASSERT_GT(valid.size(), 100000);
    // The 50 bytes of the second case end inside SQLite's header, which is 100 bytes long; the
    // third case keeps the header and loses the later pages.
    const Case cases[] = {
        {"text file",
         [] { return QByteArray("these are my notes, not a database\n").repeated(100); }},
        {"header only", [&] { return valid.left(50); }},
        {"truncated", [&] { return valid.left(valid.size() / 2); }},
    };
    for (const Case &k : cases) {
        QTemporaryDir d;
        const QString file = d.filePath(QLatin1String(kJournalFileName));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(k.bytes());
        }
        const QByteArray before = test::fileBytes(file);
        JournalDatabase db(d.path());
        // Reads the whole table, so that damage beyond the first page would be reached too.
        EXPECT_THROW(test::waitFor(db.run([](db::Connection &c) {
                         return c.query(QStringLiteral("SELECT * FROM entry_model")).size();
                     })),
                     db::DatabaseError)
            << k.name;
        // The error alone is not enough: a damaged file may still be recoverable, so opening it
        // must not change a byte.
        EXPECT_EQ(test::fileBytes(file), before) << k.name;
    }
}

TEST_F(JournalDatabaseTest, UnusableDataFolderFailsTheFirstStatement) {
    // A file where the folder should be.
    QFile blocker(dir.filePath(QStringLiteral("occupied")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    JournalDatabase db(blocker.fileName());
    EXPECT_THROW(userVersion(db), DataFolderError);

    // Permission bits do not hold back the superuser, for whom the expected failure would not
    // happen.
    if (geteuid() != 0) {
        const QString readOnly = dir.filePath(QStringLiteral("ro"));
        QDir().mkpath(readOnly);
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        JournalDatabase ro(readOnly);
        // The folder exists and can be entered, so it passes as a folder; the error comes from
        // SQLite, which cannot create the file in it.
        EXPECT_THROW(userVersion(ro), db::DatabaseError);
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
    }
}

TEST_F(JournalDatabaseTest, ChangeStreamReportsCommittedTablesOnlyAndAfterCommit) {
    JournalDatabase db(dir.path());
    QSignalSpy spy(&db, &JournalDatabase::tablesChanged);
    userVersion(db);
    EXPECT_EQ(spy.count(), 0) << "creating the schema changes no journal data";

    const QString insertTag = QStringLiteral(
        "INSERT INTO tag_model (uid, name, normalized_name, created_at) VALUES (?, 'a', 'a', 0)");
    // Two tables are written, and the update of entry 999 matches no row. entry_model must
    // therefore be missing from the set: changed rows count, not statements.
    test::waitFor(db.transaction([&](db::Connection &c) {
        c.execute(insertTag, {db::sqlText(QStringLiteral("g1"))});
        c.execute(QStringLiteral("INSERT INTO entry_tag_model VALUES (1, 1)"));
        c.execute(QStringLiteral("UPDATE entry_model SET title = 'x' WHERE id = 999"));
    }));
    ASSERT_EQ(spy.count(), 1);
    // takeFirst empties the spy, so the counts further down start from zero again.
    EXPECT_EQ(spy.takeFirst().at(0).value<QSet<QString>>(),
              (QSet<QString>{QStringLiteral("tag_model"), QStringLiteral("entry_tag_model")}));

    EXPECT_THROW(test::waitFor(db.transaction([&](db::Connection &c) {
                     c.execute(insertTag, {db::sqlText(QStringLiteral("g2"))});
                     throw std::runtime_error("body failed");
                 })),
                 std::runtime_error);
    EXPECT_EQ(spy.count(), 0) << "a rolled-back transaction publishes nothing";
    // Only g1 is there; g2 went with its transaction.
    EXPECT_EQ(test::waitFor(db.run([](db::Connection &c) {
                  return c.query(QStringLiteral("SELECT * FROM tag_model")).size();
              })),
              1u);

    // A nested level that rolls back takes its tables with it; the outer level's stay.
    test::waitFor(db.transaction([&](db::Connection &c) {
        c.execute(QStringLiteral("DELETE FROM entry_tag_model"));
        // Opens a nested level on the same connection, whose rollback must undo g3 but not the
        // delete before it.
        c.begin();
        c.execute(insertTag, {db::sqlText(QStringLiteral("g3"))});
        c.rollback();
    }));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).value<QSet<QString>>(),
              QSet<QString>{QStringLiteral("entry_tag_model")});

    // Truncating a whole table is reported too.
    test::waitFor(
        db.run([](db::Connection &c) { c.execute(QStringLiteral("DELETE FROM tag_model")); }));
    // SQLite empties a table without calling the update hook per row when DELETE has no WHERE, so
    // such a change has to be noticed in another way. It is also a single statement outside a
    // transaction and still gives one notification.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).value<QSet<QString>>(),
              QSet<QString>{QStringLiteral("tag_model")});
}

TEST_F(JournalDatabaseTest, ChangesArePublishedBeforeTheWriterResumes) {
    JournalDatabase db(dir.path());
    bool published = false;
    // Connected without a context object; the database is destroyed after the flag is last used in
    // the test body.
    QObject::connect(&db, &JournalDatabase::tablesChanged, [&] { published = true; });
    test::waitFor([&db, &published]() -> QCoro::Task<> {
        return [](auto *db, auto *published) -> QCoro::Task<> {
            co_await db->transaction([](db::Connection &c) {
                c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, "
                                         "created_at) VALUES ('g', 'a', 'a', 0)"));
            });
            // Checked directly after the await: a writer that goes on to read its screens again
            // can rely on listeners having been told already.
            EXPECT_TRUE(*published);
        }(&db, &published);
    }());
}

// A statement of another task queued while a transaction is open runs after it and
// never sees its uncommitted rows.
TEST_F(JournalDatabaseTest, StatementsNeverRunInsideAnotherTasksTransaction) {
    JournalDatabase db(dir.path());
    userVersion(db);
    std::vector<std::string> order;
    // Set and cleared by the writer's body and read by the reader's, which run on the database's
    // side and not in this function.
    std::atomic<bool> inside{false};
    auto writer = [&db, &inside, &order]() -> QCoro::Task<> {
        return [](auto *db, auto *inside, auto *order) -> QCoro::Task<> {
            co_await db->transaction([&](db::Connection &c) {
                *inside = true;
                for (int i = 0; i < 200; ++i)
                    c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, "
                                             "created_at) VALUES (?, 'a', 'a', 0)"),
                              {db::sqlText(QString::number(i))});
                order->push_back("writer");
                *inside = false;
                // Thrown after 200 inserts, so the reader would count 200 rows if it ran too early
                // and must count none after the rollback.
                throw std::runtime_error("rolled back");
            });
        }(&db, &inside, &order);
    };
    auto reader = [&db, &inside, &order]() -> QCoro::Task<std::size_t> {
        return [](auto *db, auto *inside, auto *order) -> QCoro::Task<std::size_t> {
            co_return co_await db->run([&](db::Connection &c) {
                EXPECT_FALSE(inside->load());
                EXPECT_FALSE(c.inTransaction());
                order->push_back("reader");
                return c.query(QStringLiteral("SELECT * FROM tag_model")).size();
            });
        }(&db, &inside, &order);
    };
    // QCoro tasks start when they are called, so both pieces of work are queued in this order
    // before either is awaited.
    auto w = writer();
    auto r = reader();
    EXPECT_THROW(test::waitFor(std::move(w)), std::runtime_error);
    EXPECT_EQ(test::waitFor(std::move(r)), 0u);
    EXPECT_EQ(order, (std::vector<std::string>{"writer", "reader"}));
}

TEST_F(JournalDatabaseTest, CompactionGivesFreePagesBackAndOnlyLogsAFailure) {
    JournalDatabase db(dir.path());
    const auto freePages = [&db] {
        return test::waitFor(db.run([](db::Connection &c) {
            return c.queryOne(QStringLiteral("PRAGMA freelist_count"))->at(0);
        }));
    };
    // 64 blobs of 8192 bytes, half a megabyte, are written and deleted. The pages stay in the file
    // as free ones.
    test::waitFor(db.run([](db::Connection &c) {
        c.execute(QStringLiteral("CREATE TABLE filler (body BLOB)"));
        for (int i = 0; i < 64; ++i)
            c.execute(QStringLiteral("INSERT INTO filler VALUES (zeroblob(8192))"));
        c.execute(QStringLiteral("DELETE FROM filler"));
    }));
    // A precondition: without free pages the compaction below would have nothing to give back.
    ASSERT_NE(freePages(), db::SqlValue(std::int64_t{0}));
    const qint64 before = QFileInfo(path()).size();

    test::waitFor(db.run([](db::Connection &c) { compactDatabase(c); }));
    EXPECT_EQ(freePages(), db::SqlValue(std::int64_t{0}));
    // Free pages could also be used up inside the file; the smaller size shows that they were
    // returned to the disk.
    EXPECT_LT(QFileInfo(path()).size(), before);

    // VACUUM cannot run inside a transaction: one log line, and the caller goes on.
    QStringList lines;
    setLogSink([&lines](const QString &line) { lines << line; });
    test::waitFor(db.run([](db::Connection &c) {
        // Opens the transaction that makes the VACUUM fail, while the insert gives it something to
        // lose.
        c.begin();
        c.execute(QStringLiteral("INSERT INTO filler VALUES (zeroblob(8192))"));
        compactDatabase(c);
        c.rollback();
    }));
    // Takes the sink away before lines goes out of scope, as the sink holds a reference to it.
    setLogSink({});
    // Exactly one line, which names the kind of error and carries neither a path nor SQL text.
    EXPECT_EQ(lines, QStringList{u"dados: não deu para compactar o banco: DatabaseError"_qs});
    EXPECT_EQ(test::waitFor(db.run([](db::Connection &c) {
                  // The rollback after the failed compaction still worked, so the failure did not
                  // end the caller's transaction.
                  return c.query(QStringLiteral("SELECT * FROM filler")).size();
              })),
              0u);
}

// Work queued and never awaited still runs, or is answered, when the database goes, and
// every coroutine waiting on it resumes.
TEST_F(JournalDatabaseTest, DestroyingTheDatabaseDrainsItsQueue) {
    constexpr int kJobs = 200;
    auto db = std::make_unique<JournalDatabase>(dir.path());
    int resumed = 0, succeeded = 0;
    // Keeps the coroutines alive without awaiting them; nothing here turns the event loop before
    // the database goes.
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < kJobs; ++i) {
        tasks.push_back([](JournalDatabase *d, int n, int *resumed,
                           int *succeeded) -> QCoro::Task<> {
            try {
                co_await d->transaction([n](db::Connection &c) {
                    c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, "
                                             "created_at) VALUES (?, 'a', 'a', 0)"),
                              {db::sqlText(QString::number(n))});
                });
                // Counted apart from resumed: a coroutine that is answered with an error also
                // resumes but is no success.
                ++*succeeded;
            } catch (...) {
            }
            ++*resumed;
        }(db.get(), i, &resumed, &succeeded));
    }
    // The destructor has to finish the 200 queued jobs and resume their coroutines before it
    // returns, since the counters are read right after it.
    db.reset();
    EXPECT_EQ(resumed, kJobs) << "every waiting coroutine resumes before the database is gone";
    EXPECT_EQ(succeeded, kJobs) << "work queued before the close still runs";

    // Opens the file anew, so the rows are proven to be on disk and not merely reported as
    // written.
    JournalDatabase again(dir.path());
    EXPECT_EQ(
        test::waitFor(again.run([](db::Connection &c) {
            return c.queryOne(QStringLiteral("SELECT count(*) AS n FROM tag_model"))->integer("n");
        })),
        kJobs);
}

// Quitting closes the database before the services go: the tasks waiting on it resume
// then, and what they hand over next is refused at once instead of reaching a database
// that is being destroyed.
TEST_F(JournalDatabaseTest, ClosingResumesTheWaitersAndRefusesTheirNextWork) {
    JournalDatabase db(dir.path());
    bool resumed = false, refused = false;
    // Runs up to its first await when it is called, so one piece of work is already handed over
    // when close is reached.
    auto task = [](JournalDatabase *d, bool *resumed, bool *refused) -> QCoro::Task<> {
        co_await d->run([](db::Connection &c) { c.execute(QStringLiteral("SELECT 1")); });
        *resumed = true;
        try {
            co_await d->run([](db::Connection &c) { c.execute(QStringLiteral("SELECT 1")); });
        } catch (const DatabaseClosedError &) {
            *refused = true;
        }
    }(&db, &resumed, &refused);
    // Resumes the task before returning. The task then asks for its second read on a database that
    // is already closed, and gets DatabaseClosedError instead of waiting for ever.
    db.close();
    EXPECT_TRUE(db.isClosed());
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(refused);
    // Ready without a turn of the event loop after close, which a quitting program might not give
    // it.
    EXPECT_TRUE(task.isReady());
    db.close(); // a second close, and the destructor after it, do nothing more
}

// Another program holding the file for a moment (a backup tool, the sqlite3 shell) is
// waited out instead of failing the first statement.
TEST_F(JournalDatabaseTest, ABriefLockHeldElsewhereIsWaitedOut) {
    {
        // Creates the schema beforehand, so the later opening has to get past the lock and nothing
        // else.
        JournalDatabase create(dir.path());
        userVersion(create);
    }
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &other), SQLITE_OK);
    // An exclusive lock keeps out readers as well, so even reading the version has to wait.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Fires on this thread's event loop after 300 ms. The wait for the lock therefore must not
    // block this thread, or the lock would never be released.
    QTimer::singleShot(300, [other] { sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr); });
    JournalDatabase db(dir.path());
    EXPECT_NO_THROW(EXPECT_EQ(userVersion(db), 2));
    sqlite3_close(other);
}

// A snapshot reads the journal as it stood when it opened while writes go on beside it:
// a writer neither waits for it nor fails (a reader of a rollback journal would hold it
// back until the lock timeout), and the journal goes back to its rollback journal once
// the last snapshot ends, also after a program that ended with one open.
TEST_F(JournalDatabaseTest, ASnapshotKeepsOneStateWhileWritesGoOn) {
    const auto journalMode = [](JournalDatabase &db) {
        return test::waitFor(db.run([](db::Connection &c) {
            return c.queryOne(QStringLiteral("PRAGMA journal_mode"))->at(0);
        }));
    };
    // The sum tells the states of the table apart: 6 at first, 9 after adding 4 and removing 1, 19
    // after adding 10.
    const auto sumOf = [](db::Connection &c) {
        return c.queryOne(QStringLiteral("SELECT COALESCE(SUM(x), 0) AS s FROM scratch"))
            ->integer(QStringLiteral("s"));
    };
    {
        JournalDatabase db(dir.path());
        test::waitFor(db.transaction([](db::Connection &c) {
            c.execute(QStringLiteral("CREATE TABLE scratch (x INTEGER)"));
            c.execute(QStringLiteral("INSERT INTO scratch VALUES (1), (2), (3)"));
        }));
        EXPECT_EQ(journalMode(db), db::SqlValue(QStringLiteral("delete")));

        // From here the file is in write-ahead mode, where a reader and a writer do not shut each
        // other out.
        std::shared_ptr<JournalSnapshot> first = test::waitFor(db.openSnapshot());
        EXPECT_NO_THROW(test::waitFor(db.transaction([](db::Connection &c) {
            c.execute(QStringLiteral("INSERT INTO scratch VALUES (4)"));
            c.execute(QStringLiteral("DELETE FROM scratch WHERE x = 1"));
        })));
        // Opened after the first write, so it sees 9 while the first snapshot goes on seeing 6.
        std::shared_ptr<JournalSnapshot> second = test::waitFor(db.openSnapshot());
        EXPECT_NO_THROW(test::waitFor(db.transaction([](db::Connection &c) {
            c.execute(QStringLiteral("INSERT INTO scratch VALUES (10)"));
        })));
        // Read only after both writes were committed: the state belongs to the time of opening,
        // not to that of the first read.
        EXPECT_EQ(test::waitFor(first->read(sumOf)), 6);
        EXPECT_EQ(test::waitFor(second->read(sumOf)), 9);
        EXPECT_EQ(test::waitFor(db.run(sumOf)), 19);
        EXPECT_EQ(journalMode(db), db::SqlValue(QStringLiteral("wal")));
        // A snapshot only reads.
        EXPECT_THROW(test::waitFor(first->read([](db::Connection &c) {
                         c.execute(QStringLiteral("INSERT INTO scratch VALUES (5)"));
                     })),
                     db::DatabaseError);

        first.reset();
        // One snapshot is still open, so the mode must not change back yet.
        EXPECT_EQ(journalMode(db), db::SqlValue(QStringLiteral("wal")));
        EXPECT_EQ(test::waitFor(second->read(sumOf)), 9);
        second.reset();
        EXPECT_EQ(journalMode(db), db::SqlValue(QStringLiteral("delete")));
        // The log's content has been carried into the main file and the log removed; the sum below
        // shows that nothing was lost with it.
        EXPECT_FALSE(QFileInfo::exists(path() + "-wal"));
        EXPECT_EQ(test::waitFor(db.run(sumOf)), 19);
    }
    // Left with the log on, as by a program killed during an export.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &other), SQLITE_OK);
    // Write-ahead mode is recorded in the file itself and stays when the handle closes, so the
    // next opening finds it on.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    JournalDatabase db(dir.path());
    // No snapshot is open, so opening alone has to bring back the rollback journal, with all rows
    // kept.
    EXPECT_EQ(journalMode(db), db::SqlValue(QStringLiteral("delete")));
    EXPECT_EQ(test::waitFor(db.run(sumOf)), 19);
}

// A journal path that is a device, a pipe or a folder is refused before SQLite opens it,
// and nothing is created beside it.
TEST_F(JournalDatabaseTest, AJournalThatIsNotARegularFileIsRefused) {
    // Each case puts something that is no regular file in the journal's place and reports whether
    // that worked.
    struct Case {
        const char *name;
        std::function<bool(const QString &)> make;
    };
    const Case cases[] = {
        {"symlink to a device",
         [](const QString &p) { return QFile::link(QStringLiteral("/dev/null"), p); }},
        {"pipe", [](const QString &p) { return mkfifo(p.toUtf8().constData(), 0600) == 0; }},
        {"folder", [](const QString &p) { return QDir().mkpath(p); }},
    };
    for (const Case &k : cases) {
        QTemporaryDir d;
        const QString file = d.filePath(QLatin1String(kJournalFileName));
        ASSERT_TRUE(k.make(file)) << k.name;
        JournalDatabase db(d.path());
        // Its own error type, which tells this refusal from an error raised by SQLite. A pipe in
        // particular could block whoever opens it.
        EXPECT_THROW(userVersion(db), JournalFileError) << k.name;
        // QDir::System is needed for pipes and devices, which a plain listing leaves out. The one
        // name expected is the object made by the case.
        EXPECT_EQ(QDir(d.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList{QLatin1String(kJournalFileName)})
            << k.name;
    }
    // A symlink to a regular file is the user's choice and opens.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("journal.sqlite"));
    {
        JournalDatabase create(elsewhere.path());
        userVersion(create);
    }
    // The journal moves to another name, so the link points to a file that is not called like the
    // journal itself.
    ASSERT_TRUE(QFile::rename(elsewhere.filePath(QLatin1String(kJournalFileName)), target));
    ASSERT_TRUE(QFile::link(target, path()));
    JournalDatabase linked(dir.path());
    EXPECT_EQ(userVersion(linked), 2);
}

// A newer read on a lane replaces the older ones: those still queued never run, a running
// one has its statement interrupted, and reads off the lane are left alone.
TEST_F(JournalDatabaseTest, ANewerReadOnALaneReplacesTheOlderOnes) {
    JournalDatabase db(dir.path());
    userVersion(db);
    ReadLane lane;
    std::atomic<bool> release{false}, started{false};
    std::vector<int> ran;
    // pending is 0, so an outcome counts as true in the waits below as soon as it is answered or
    // replaced.
    enum Outcome { pending, answered, replaced };
    // Wraps one read in a coroutine that records how it ended. The body notes its number when it
    // starts, so a read that was replaced while queued leaves no trace in ran.
    auto run = [&ran, &db](int n, auto fn, std::optional<ReadLane> on,
                           Outcome *outcome) -> QCoro::Task<> {
        return [](auto *ran, auto *db, int n, auto fn, std::optional<ReadLane> on,
                  Outcome *outcome) -> QCoro::Task<> {
            try {
                auto work = [&ran, n, fn](db::Connection &c) {
                    ran->push_back(n);
                    return fn(c);
                };
                // Without a lane the read takes the plain overload and can be neither replaced nor
                // replace another.
                if (on)
                    co_await db->run(std::move(work), *on);
                else
                    co_await db->run(std::move(work));
                *outcome = answered;
            } catch (const ReadReplacedError &) {
                *outcome = replaced;
            }
        }(&ran, &db, std::move(n), std::move(fn), std::move(on), std::move(outcome));
    };
    const auto quick = [](db::Connection &c) { return c.query(QStringLiteral("SELECT 1")).size(); };
    Outcome blocker = pending, first = pending, plain = pending, second = pending, last = pending;
    // Occupies the worker until release is set, so the four reads after it are certain to be
    // queued together.
    auto b = run(
        0,
        [&](db::Connection &) {
            while (!release)
                QThread::yieldCurrentThread();
            return size_t(0);
        },
        std::nullopt, &blocker);
    auto t1 = run(1, quick, lane, &first);
    auto tp = run(2, quick, std::nullopt, &plain);
    auto t2 = run(3, quick, lane, &second);
    auto t3 = run(4, quick, lane, &last);
    release = true;
    ASSERT_TRUE(test::waitUntil([&] { return blocker && first && plain && second && last; }));
    EXPECT_EQ(first, replaced);
    EXPECT_EQ(second, replaced);
    EXPECT_EQ(plain, answered);
    EXPECT_EQ(last, answered);
    // 0 is the blocker, 2 the read off the lane and 4 the newest on it. 1 was replaced by 3, and 3
    // in turn by 4.
    EXPECT_EQ(ran, (std::vector<int>{0, 2, 4})) << "replaced reads never ran";

    // A read that is already running: its statement is interrupted.
    ran.clear();
    Outcome slow = pending, fresh = pending, after = pending;
    // Counts without a limit and would never return; only an interruption can end it.
    const auto endless = [&](db::Connection &c) {
        started = true;
        return c
            .query(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                  "SELECT count(*) FROM n"))
            .size();
    };
    auto ts = run(5, endless, lane, &slow);
    // Waits until the body has begun. Otherwise the read could be replaced while still queued,
    // which the first half has covered.
    ASSERT_TRUE(test::waitUntil([&] { return started.load(); }));
    auto tf = run(6, quick, lane, &fresh);
    ASSERT_TRUE(test::waitUntil([&] { return slow && fresh; }, 10000));
    EXPECT_EQ(slow, replaced);
    EXPECT_EQ(fresh, answered);
    // A plain read right after the interruption. If the request to stop outlived its target, this
    // one would be cut off.
    auto ta = run(7, quick, std::nullopt, &after);
    ASSERT_TRUE(test::waitUntil([&] { return after != pending; }));
    EXPECT_EQ(after, answered) << "the interruption ends with the read it was meant for";
}

} // namespace
} // namespace qn

namespace qn {
namespace {

// A low-priority read waits while other work is queued, even work queued after it; a
// transaction queued after it runs first and the read sees what it committed. Among low
// reads the order they were queued holds.
TEST_F(JournalDatabaseTest, ALowPriorityReadWaitsForTheWorkQueuedAfterIt) {
    JournalDatabase db(dir.path());
    userVersion(db);
    std::atomic<bool> release{false};
    std::vector<std::string> order;
    // Keeps the worker busy until everything below is queued, so the order comes from the
    // priorities and not from chance.
    auto blocker = db.run([&](db::Connection &) {
        while (!release)
            QThread::yieldCurrentThread();
        order.push_back("blocker");
    });
    // Builds a body that notes its name and counts the tags. The count shows on which side of the
    // writer it ran: 0 before, 1 after.
    auto count = [&order](std::string name) {
        return [&order, name](db::Connection &c) {
            order.push_back(name);
            return c.query(QStringLiteral("SELECT * FROM tag_model")).size();
        };
    };
    // A low priority given through a lane has to behave like one given directly.
    ReadLane lowLane(ReadPriority::low);
    auto low = db.run(count("low"), ReadPriority::low);
    auto onLane = db.run(count("low lane"), lowLane);
    auto plain = db.run(count("plain"));
    auto writer = db.transaction([&order](db::Connection &c) {
        order.push_back("writer");
        c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, created_at) "
                                 "VALUES ('u', 'a', 'a', 0)"));
    });
    auto normalLane = db.run(count("normal lane"), ReadLane());
    release = true;
    test::waitFor(std::move(blocker));
    // Queued after both low reads, but run before them and before the writer, so it sees no tag.
    EXPECT_EQ(test::waitFor(std::move(plain)), 0u);
    test::waitFor(std::move(writer));
    EXPECT_EQ(test::waitFor(std::move(normalLane)), 1u);
    EXPECT_EQ(test::waitFor(std::move(low)), 1u);
    EXPECT_EQ(test::waitFor(std::move(onLane)), 1u);
    // The order noted by the bodies themselves, so the order of the waits above has no influence
    // on it. The two low reads keep their own order at the end.
    EXPECT_EQ(order, (std::vector<std::string>{"blocker", "plain", "writer", "normal lane", "low",
                                               "low lane"}));
}

} // namespace
} // namespace qn

namespace qn {
namespace {

// A running low-priority read gives way to work queued behind it: its statement stops,
// the other work runs, and the read runs again from its start to its right result.
TEST_F(JournalDatabaseTest, ARunningLowPriorityReadGivesWayAndRunsAgain) {
    JournalDatabase db(dir.path());
    userVersion(db);
    std::atomic<int> attempts{0};
    std::atomic<bool> started{false};
    std::vector<std::string> order;
    auto low = db.run(
        [&](db::Connection &c) {
            // Counts starts, including those that are interrupted later.
            ++attempts;
            started = true;
            // Counting to four million takes long enough for the plain read to arrive in the
            // middle of the statement.
            const auto rows = c.query(
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < 4000000) SELECT count(*) AS k FROM n"));
            // Reached only when the query has come to its end, so the interrupted attempt does not
            // appear in order.
            order.push_back("low");
            return rows.front().integer(QStringLiteral("k"));
        },
        ReadPriority::low);
    // The other read must be queued behind a running one; before that it would simply overtake a
    // waiting read.
    ASSERT_TRUE(test::waitUntil([&] { return started.load(); }));
    auto plain = db.run([&](db::Connection &c) {
        order.push_back("plain");
        return c.query(QStringLiteral("SELECT 1")).size();
    });
    EXPECT_EQ(test::waitFor(std::move(plain)), 1u);
    // The caller sees one complete result and does not learn that the read was begun twice.
    EXPECT_EQ(test::waitFor(std::move(low), 60000), 4000000);
    EXPECT_EQ(order, (std::vector<std::string>{"plain", "low"}));
    // One interrupted attempt and one full run. The body may thus run more than once, so a
    // low-priority read must be able to stand a repetition.
    EXPECT_EQ(attempts.load(), 2);
}

// The owner's thread stays awake a moment for a read it handed over instead of letting its
// event loop sleep, and never for longer: a read that needs the owner's own events to end
// (here a timer's, well past that moment) still ends, and what was queued meanwhile runs.
TEST_F(JournalDatabaseTest, TheOwnersEventsRunWhileAReadOutlastsItsWait) {
    JournalDatabase db(dir.path());
    userVersion(db);
    std::atomic<bool> released{false};
    bool queuedRan = false;
    // Due at once, so it can only run if the event loop turns while the read below is still going
    // on.
    QTimer::singleShot(0, [&queuedRan] { queuedRan = true; });
    QTimer::singleShot(50, [&released] { released = true; });
    auto waiting = db.run([&released](db::Connection &) {
        // The body gives up after 20 seconds and returns false, so a blocked event loop makes the
        // test fail instead of hanging it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!released && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        return released.load();
    });
    // Waits 30 seconds, longer than the body's own limit, so the body's answer is what decides.
    EXPECT_TRUE(test::waitFor(std::move(waiting), 30000))
        << "the owner's timer fired while the read ran";
    EXPECT_TRUE(queuedRan);
}

// Every task resumes, and the work runs in the order it was handed over, whether its
// answer came while the owner stayed awake for it or after its loop slept: reads short
// and long, writes and low-priority reads mixed.
TEST_F(JournalDatabaseTest, EveryTaskResumesWhetherTheOwnerStayedAwakeOrSlept) {
    JournalDatabase db(dir.path());
    userVersion(db);
    constexpr int kJobs = 60;
    std::vector<int> ran;
    int resumed = 0;
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < kJobs; ++i)
        tasks.push_back(
            [](JournalDatabase *d, int n, std::vector<int> *ran, int *resumed) -> QCoro::Task<> {
                // Every third outlasts the owner's wait; every fourth writes.
                const auto work = [n, ran](db::Connection &) {
                    // Numbers 2, 5, 8 and so on sleep 3 ms, while the others answer quickly.
                    if (n % 3 == 2)
                        std::this_thread::sleep_for(std::chrono::milliseconds(3));
                    ran->push_back(n);
                };
                // Numbers 3, 7, 11 and so on go through a transaction; 11 is both slow and a
                // write, so the two kinds also meet.
                if (n % 4 == 3)
                    co_await d->transaction(work);
                else
                    co_await d->run(work);
                ++*resumed;
            }(&db, i, &ran, &resumed));
    ASSERT_TRUE(test::waitUntil([&] { return resumed == kJobs; }));
    // 0 to 59, the order in which the work was handed over. Reads of normal priority and
    // transactions must not overtake each other.
    std::vector<int> expected(kJobs);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ran, expected);
    // And a low-priority read after them all.
    EXPECT_EQ(test::waitFor(db.run([](db::Connection &) { return 7; }, ReadPriority::low)), 7);
}

// CPU time of the whole process (every thread) over a pause of this one.
std::chrono::nanoseconds processCpuOver(std::chrono::milliseconds pause) {
    // This clock adds up the processor time of all threads, and sleeping adds nothing to it. A
    // thread that spins through a pause of 400 ms adds about 400 ms.
    const auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    const auto before = cpu();
    std::this_thread::sleep_for(pause);
    return cpu() - before;
}

// A screen's word that a read is coming keeps the work in its order, and the worker
// sleeps again once the time is up, however long the screen asked for: an idle window
// uses no processor.
TEST_F(JournalDatabaseTest, AnExpectedReadKeepsTheOrderAndTheWorkerSleepsAfterwards) {
    JournalDatabase db(dir.path());
    userVersion(db);
    std::vector<int> ran;
    int resumed = 0;
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < 12; ++i) {
        // Announced before each piece of work, including the transactions, to show that the
        // announcement itself takes no place in the queue.
        db.expectRead();
        tasks.push_back(
            [](JournalDatabase *d, int n, std::vector<int> *ran, int *resumed) -> QCoro::Task<> {
                const auto work = [n, ran](db::Connection &) { ran->push_back(n); };
                // Numbers 1, 4, 7 and 10 write. The others read on a lane of their own each, so
                // none is replaced and all 12 resume.
                if (n % 3 == 1)
                    co_await d->transaction(work);
                else
                    co_await d->run(work, ReadLane());
                ++*resumed;
            }(&db, i, &ran, &resumed));
    }
    ASSERT_TRUE(test::waitUntil([&] { return resumed == 12; }));
    std::vector<int> expected(12);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ran, expected);

    // Asked to stay awake far longer than it does: the bound holds, and what a spinning
    // worker would burn (the whole pause) is not spent.
    db.expectRead(std::chrono::seconds(30));
    // Lets the short time awake run out first, so that it does not count in the measurement.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto idle = processCpuOver(std::chrono::milliseconds(400));
    // The limit is a quarter of the 400 ms pause: room for background work, but far below what a
    // spinning worker would use.
    EXPECT_LT(idle, std::chrono::milliseconds(100)) << "the worker still spins";
    // A hundred announcements in a row must not add up to a longer time awake.
    for (int i = 0; i < 100; ++i)
        db.expectRead();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LT(processCpuOver(std::chrono::milliseconds(400)), std::chrono::milliseconds(100));
    // Still answering, and a word to a closed database is nothing.
    EXPECT_EQ(userVersion(db), kJournalSchemaVersion);
    // After closing, the announcement must return quietly, whereas work handed over would be
    // refused with an error.
    db.close();
    db.expectRead();
}

} // namespace
} // namespace qn
