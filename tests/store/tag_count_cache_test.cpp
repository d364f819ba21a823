#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/store/journal_database.h"
#include "app/store/journal_queries.h"
#include "app/store/tag_count_cache.h"
#include "tests/support/file_modes.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

using Counts = std::map<std::int64_t, std::int64_t>;

// Two journals with tags and links, written with plain statements as another program
// would, each opened with the same cache folder.
struct TagCountCacheTest : ::testing::Test {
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
    static void fill(JournalDatabase &db, int entries, int tags) {
        test::waitFor(db.run([entries, tags](db::Connection &c) {
            db::Transaction tx(c);
            for (int t = 1; t <= tags; ++t)
                c.execute(QStringLiteral("INSERT INTO tag_model (uid, name, normalized_name, "
                                         "created_at) VALUES (?, ?, ?, 0)"),
                          {QStringLiteral("t%1").arg(t), QStringLiteral("Tag %1").arg(t),
                           QStringLiteral("tag %1").arg(t)});
            for (int e = 1; e <= entries; ++e) {
                c.execute(QStringLiteral("INSERT INTO entry_model (uid, entry_at, day_key, title, "
                                         "content, search_text, created_at, updated_at) VALUES "
                                         "(?, ?, '2025-01-01', '', '', '', 0, 0)"),
                          {QStringLiteral("e%1").arg(e), std::int64_t(1735700000 + e)});
                for (int t = 1; t <= tags; ++t)
                    if (e % t == 0)
                        c.execute(QStringLiteral("INSERT INTO entry_tag_model VALUES (?, ?)"),
                                  {std::int64_t(e), std::int64_t(t)});
            }
            tx.commit();
        }));
    }
    static Counts counts(JournalDatabase &db) {
        return test::waitFor(db.run([](db::Connection &c) { return queries::tagUsageCounts(c); }));
    }
    static Counts reference(JournalDatabase &db) {
        return test::waitFor(db.run([](db::Connection &c) {
            Counts out;
            for (const db::Row &r : c.query(QStringLiteral(
                     "SELECT tag_id, COUNT(entry_id) AS n FROM entry_tag_model GROUP BY tag_id")))
                out[r.integer(QStringLiteral("tag_id"))] = r.integer(QStringLiteral("n"));
            return out;
        }));
    }
    QString copyOf(const QString &folder) const {
        return TagCountCache::fileFor(cache, journalIn(folder));
    }
    // The counts the copy holds, or none when it is not a readable copy of this journal now.
    std::optional<Counts> copied(const QString &folder) const {
        const auto stamp = journalFileStamp(journalIn(folder));
        return stamp ? TagCountCache::load(cache, journalIn(folder), *stamp) : std::nullopt;
    }
    void SetUp() override {
        for (const auto &[folder, tags] : {std::pair{folderA, 4}, std::pair{folderB, 3}}) {
            auto db = open(folder);
            fill(*db, 30, tags);
            EXPECT_EQ(counts(*db), reference(*db));
        }
    }
};

// Closing leaves a copy of the counts, stamped with the file as it is; the next start's
// first read takes it while the file is unchanged, and reads the journal again otherwise.
TEST_F(TagCountCacheTest, ACurrentCopyServesTheFirstReadAfterOpening) {
    ASSERT_TRUE(copied(folderA));
    {
        auto db = open(folderA);
        EXPECT_EQ(*copied(folderA), reference(*db));
        // A mark no count could hold shows that the copy, not the journal, answered.
        const auto stamp = *journalFileStamp(journalIn(folderA));
        TagCountCache::save(cache, journalIn(folderA), stamp, Counts{{1, 999}});
        EXPECT_EQ(counts(*db), (Counts{{1, 999}}));
    }
}

// A copy that is stale, corrupt, of another journal or gone is never used: the counts
// come from the journal, equal to the plain query's, and the copy is written again.
TEST_F(TagCountCacheTest, AStaleCorruptForeignOrMissingCopyIsRebuilt) {
    struct Case {
        const char *name;
        std::function<void()> spoil;
    };
    const auto overwrite = [this](const QByteArray &bytes) {
        QFile f(copyOf(folderA));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const Case cases[] = {
        {"another program linked a tag after the copy",
         [this] {
             db::Connection other(journalIn(folderA));
             other.execute(QStringLiteral("INSERT INTO entry_tag_model VALUES (1, 4)"));
         }},
        {"another program unlinked a tag with the file's size unchanged",
         [this] {
             db::Connection other(journalIn(folderA));
             other.execute(QStringLiteral("DELETE FROM entry_tag_model WHERE tag_id = 2 AND "
                                          "entry_id = 2"));
         }},
        {"the copy is corrupt", [&] { overwrite("{\"format\": 1, \"stamp\": "); }},
        {"the copy is not JSON", [&] { overwrite(QByteArray("\x00\x01\x02", 3)); }},
        {"the copy has counts of a wrong shape",
         [&] {
             QFile f(copyOf(folderA));
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
             f.close();
             root["counts"] = QJsonArray{QJsonArray{1, -5}};
             overwrite(QJsonDocument(root).toJson());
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
            counts(*db);
        }
        ASSERT_TRUE(copied(folderA));
        c.spoil();
        auto db = open(folderA);
        const Counts expected = reference(*db);
        EXPECT_EQ(counts(*db), expected);
        EXPECT_EQ(copied(folderA), expected) << "the copy is written again";
        db.reset();
        EXPECT_EQ(copied(folderA), expected);
    }
}

// Writes of the program itself move the counts at once and reach the copy that closing
// leaves; a write to other tables keeps the kept counts.
TEST_F(TagCountCacheTest, OwnWritesReachTheCountsAndTheCopy) {
    auto db = open(folderA);
    const Counts before = counts(*db);
    write(*db, QStringLiteral("UPDATE entry_model SET title = 'x' WHERE id = 3"));
    EXPECT_EQ(counts(*db), before);
    write(*db, QStringLiteral("INSERT INTO entry_tag_model VALUES (7, 4)"));
    write(*db, QStringLiteral("DELETE FROM entry_tag_model WHERE tag_id = 3"));
    const Counts expected = reference(*db);
    EXPECT_NE(expected, before);
    EXPECT_EQ(counts(*db), expected);
    // Inside a transaction its own uncommitted links count, and a rollback takes them back.
    test::waitFor(db->run([&](db::Connection &c) {
        db::Transaction tx(c);
        c.execute(QStringLiteral("INSERT INTO entry_tag_model VALUES (7, 3)"));
        EXPECT_EQ(queries::tagUsageCounts(c).at(3), 1);
    }));
    EXPECT_EQ(counts(*db), expected);
    db.reset();
    EXPECT_EQ(copied(folderA), expected);
    auto again = open(folderA);
    EXPECT_EQ(counts(*again), expected);
}

// A session that leaves the counts and the file as the copy holds them leaves the copy as
// it is, so the quit does not wait to write it again; any write, to the links or to another
// table, has it written for the file as it is then.
TEST_F(TagCountCacheTest, ClosingWritesTheCopyAgainOnlyWhenTheFileMoved) {
    const auto fileId = [this] { return test::fileWriteStamp(copyOf(folderA)); };
    struct Case {
        const char *name;
        QString sql;
        bool rewritten;
    };
    for (const Case &k :
         {Case{"nothing written", {}, false},
          Case{"a title changed", "UPDATE entry_model SET title = 'x' WHERE id = 3", true},
          Case{"nothing written again", {}, false},
          Case{"a link added", "INSERT INTO entry_tag_model VALUES (7, 4)", true}}) {
        SCOPED_TRACE(k.name);
        const auto before = fileId();
        ASSERT_TRUE(before);
        auto db = open(folderA);
        counts(*db);
        if (!k.sql.isEmpty())
            write(*db, k.sql);
        const Counts now = reference(*db);
        EXPECT_EQ(counts(*db), now);
        db.reset();
        EXPECT_EQ(fileId() != before, k.rewritten);
        EXPECT_EQ(copied(folderA), now) << "the next start's copy is the journal's counts";
    }
    // A copy deleted while the journal is open is written again at its close.
    auto db = open(folderA);
    const Counts now = counts(*db);
    ASSERT_TRUE(QFile::remove(copyOf(folderA)));
    db.reset();
    EXPECT_EQ(copied(folderA), now);
}

// The sorted tag list is kept between reads; every write to the tag table, here or by
// another program, and a transaction's own writes give the list a fresh read would.
TEST_F(TagCountCacheTest, TheKeptTagListFollowsEveryWrite) {
    auto db = open(folderA);
    const auto listed = [&db] {
        return test::waitFor(db->run([](db::Connection &c) { return queries::listTags(c); }));
    };
    const auto names = [](const std::vector<Tag> &tags) {
        QStringList out;
        for (const Tag &t : tags)
            out << t.name;
        return out;
    };
    EXPECT_EQ(names(listed()), (QStringList{"Tag 1", "Tag 2", "Tag 3", "Tag 4"}));
    const std::pair<const char *, QStringList> steps[] = {
        {"INSERT INTO tag_model (uid, name, normalized_name, created_at) VALUES ('n', 'Ágora', "
         "'agora', 0)",
         {"Ágora", "Tag 1", "Tag 2", "Tag 3", "Tag 4"}},
        {"UPDATE tag_model SET name = 'Zebra', normalized_name = 'zebra' WHERE id = 1",
         {"Ágora", "Tag 2", "Tag 3", "Tag 4", "Zebra"}},
        {"DELETE FROM tag_model WHERE id = 3", {"Ágora", "Tag 2", "Tag 4", "Zebra"}},
    };
    for (const auto &[sql, expected] : steps) {
        SCOPED_TRACE(sql);
        write(*db, QString::fromUtf8(sql));
        EXPECT_EQ(names(listed()), expected);
    }
    {
        db::Connection other(journalIn(folderA));
        other.execute(QStringLiteral("UPDATE tag_model SET name = 'Berg' WHERE id = 2"));
    }
    EXPECT_EQ(names(listed()), (QStringList{"Ágora", "Berg", "Tag 4", "Zebra"}));
    test::waitFor(db->run([&](db::Connection &c) {
        db::Transaction tx(c);
        c.execute(QStringLiteral("DELETE FROM tag_model WHERE id = 4"));
        EXPECT_EQ(queries::listTags(c).size(), 3u);
    }));
    EXPECT_EQ(names(listed()), (QStringList{"Ágora", "Berg", "Tag 4", "Zebra"}))
        << "the rolled-back delete is not in the list";
}

} // namespace
} // namespace qn
