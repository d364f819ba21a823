/*
 * Runs writes of the journal store and checks what a commit leaves behind: the set of tables
 * announced, the rows queued in the outbox, the deletion markers and the stamps. The contract test
 * builds the same kind of starting data for a case, empties the outbox, performs one write and
 * compares the results with the case's row. The other tests follow single rules through the same
 * fixture, such as restoring a deleted uid, a failing outbox and nested transactions. Setup has to
 * end before the outbox is cleared and the spy attached, or its own writes would be counted.
 */
#include "tests/store/journal_fixture.h"

#include "app/store/day_keys.h"

namespace qn {
namespace {

using test::OutboxRow;
using JournalFixture = test::JournalFixture;

// What a case starts from. The uids and the stamp are read before the write under test, because a
// deleting case leaves no row to read them from afterwards.
struct Given {
    std::int64_t entryId = 0;
    QString entryUid;
    QString entryHlc;
    std::int64_t tagId = 0;
    QString tagUid;
    std::int64_t promptId = 0;
    QString promptUid;
    std::vector<Photo> photos;
};

struct ContractCase {
    // Also a key: the loop compares it with "insert entry" and "rename tag to its own name", so
    // changing either text here without changing it there drops that case's special checks.
    const char *name;
    // Takes Given by reference because the inserting case replaces entryId with the id of the row
    // it has just made.
    std::function<void(test::JournalFixture &, Given &)> act;
    // Compared as an exact set, so a table announced too many fails the case just as a missing one
    // does.
    QSet<QString> tables;
    // Called after the write. The order of the rows does not matter, as the loop sorts them by
    // entity and uid before comparing.
    std::function<std::vector<OutboxRow>(const Given &)> outbox;
    // Deletion markers that must exist afterwards (entity, uid), and ones that must not.
    std::function<std::vector<OutboxRow>(const Given &)> markers;
    // True asks for a later stamp on the entry than before the write; false asks for the same
    // stamp, unless the entry is new or its row is gone.
    bool entryRestamped;
};

using Rows = std::vector<OutboxRow>;

// All cases run in one test and therefore in one database, so rows of earlier cases stay around.
// That is why expectations are built from the ids and uids in Given and never from fixed numbers
// or row counts.
TEST_F(JournalFixture, EveryWriteFollowsTheContract) {
    const ContractCase cases[] = {
        {"insert entry",
         [](auto &f, Given &g) { g.entryId = f.newEntry("fresh"); },
         {"entry_model", "sync_outbox"},
         [](const Given &) { return Rows{}; },
         [](const Given &) { return Rows{}; },
         false},
        {"update entry text",
         [](auto &f, Given &g) {
             // A text change counts for sync: the entry gets a newer stamp and one outbox row
             // under its own uid.
             qn::test::waitFor(f.entries.updateEntryText(g.entryId, "T2", "C2", f.now));
         },
         {"entry_model", "sync_outbox"},
         [](const Given &g) { return Rows{{"entry", g.entryUid}}; },
         [](const Given &) { return Rows{}; },
         true},
        {"touch updated_at",
         [](auto &f, Given &g) {
             // Moves updated_at 60 seconds on and nothing else: sync_outbox is missing from the
             // tables, no row is queued and the stamp must stay, so a mere touch is not sent to
             // other devices.
             qn::test::waitFor(f.entries.touchEntryUpdatedAt(g.entryId, f.now.addSecs(60)));
         },
         {"entry_model"},
         [](const Given &) { return Rows{}; },
         [](const Given &) { return Rows{}; },
         false},
        {"replace tags with none",
         [](auto &f, Given &g) { qn::test::waitFor(f.entries.replaceEntryTags(g.entryId, {})); },
         {"entry_model", "entry_tag_model", "sync_outbox"},
         [](const Given &g) { return Rows{{"entry", g.entryUid}}; },
         [](const Given &) { return Rows{}; },
         true},
        {"rename tag to its own name",
         [](auto &f, Given &g) { qn::test::waitFor(f.tags.updateTagName(g.tagId, "work")); },
         {"tag_model", "sync_outbox"},
         [](const Given &g) { return Rows{{"tag", g.tagUid}}; },
         [](const Given &) { return Rows{}; },
         false},
        {"delete tag",
         [](auto &f, Given &g) { qn::test::waitFor(f.tags.deleteTagRows(g.tagId)); },
         {"tag_model", "entry_tag_model", "sync_tombstone_model", "sync_outbox"},
         [](const Given &g) { return Rows{{"tag", g.tagUid}}; },
         [](const Given &g) { return Rows{{"tag", g.tagUid}}; },
         false},
        {"edit question",
         [](auto &f, Given &g) {
             // Editing a prompt queues the prompt alone; the entry set up beside it must keep its
             // stamp.
             qn::test::waitFor(f.prompts.updatePromptText(g.promptId, "Why not?", f.now));
         },
         {"prompt_model", "sync_outbox"},
         [](const Given &g) { return Rows{{"prompt", g.promptUid}}; },
         [](const Given &) { return Rows{}; },
         false},
        {"delete question",
         [](auto &f, Given &g) { qn::test::waitFor(f.prompts.deletePromptRows(g.promptId)); },
         {"prompt_model", "sync_tombstone_model", "sync_outbox"},
         [](const Given &g) { return Rows{{"prompt", g.promptUid}}; },
         [](const Given &g) { return Rows{{"prompt", g.promptUid}}; },
         false},
        {"delete photo row",
         [](auto &f, Given &g) { qn::test::waitFor(f.photos.deletePhotoRow(g.photos[0].id)); },
         {"photo_model", "sync_tombstone_model", "sync_outbox"},
         [](const Given &g) { return Rows{{"photo", g.photos[0].uid}}; },
         [](const Given &g) { return Rows{{"photo", g.photos[0].uid}}; },
         false},
        {"delete entry with photos",
         [](auto &f, Given &g) { qn::test::waitFor(f.entries.deleteEntryRows(g.entryId)); },
         {"entry_model", "photo_model", "entry_tag_model", "sync_tombstone_model", "sync_outbox"},
         [](const Given &g) {
             // One row for the entry and one for each of the three photos, four in all. The tag
             // link goes too, which shows in the table set, but it has no outbox row of its own.
             Rows r{{"entry", g.entryUid}};
             for (const Photo &p : g.photos)
                 r.push_back({"photo", p.uid});
             return r;
         },
         [](const Given &g) {
             // The markers cover the same four uids as the outbox, so the removal of a photo is
             // recorded as well as that of its entry.
             Rows r{{"entry", g.entryUid}};
             for (const Photo &p : g.photos)
                 r.push_back({"photo", p.uid});
             return r;
         },
         false},
    };

    for (const ContractCase &k : cases) {
        // Adds the case name to failures below, which would otherwise point at the same lines for
        // every case.
        SCOPED_TRACE(k.name);
        Given g;
        g.entryId = newEntry(QStringLiteral("given"));
        g.entryUid = qn::test::waitFor(entries.findEntryRowById(g.entryId))->uid;
        // Inserted with blanks around the name, while the rename case passes "work" without them
        // and calls that the tag's own name.
        const Tag tag = qn::test::waitFor(tags.insertTag(QStringLiteral(" work "), now));
        g.tagId = tag.id;
        g.tagUid = tag.uid;
        // Gives the entry a link, so that deleting the tag, deleting the entry or clearing its
        // tags really removes a row. Without it entry_tag_model would not change and would be
        // missing from the announced set.
        qn::test::waitFor(entries.replaceEntryTags(g.entryId, {g.tagId}));
        const Prompt p = qn::test::waitFor(prompts.insertPrompt(QStringLiteral("Why?"), now));
        g.promptId = p.id;
        g.promptUid = p.uid;
        // Positions run 2, 1, 0 while the photos are inserted, so photos[0], the one the photo
        // case deletes, is the last by position.
        for (int i = 0; i < 3; ++i) {
            const QString uid = newUid();
            g.photos.push_back(qn::test::waitFor(
                photos.insertPhoto(g.entryId, {uid, uid + ".jpg", 10, 20}, now, 2 - i)));
        }
        // Read after the tags were set, because replacing tags stamps the entry anew. An earlier
        // reading would make the cases that expect an unchanged stamp fail.
        g.entryHlc = hlcOf("entry_model", g.entryId);
        const QString tagHlc = hlcOf("tag_model", g.tagId);
        // Drops what the setup queued, so that outbox() below holds rows of the tested write
        // alone.
        clearOutbox();

        QSignalSpy spy(&db, &JournalDatabase::tablesChanged);
        k.act(*this, g);
        const auto sets = journalNotifications(spy);
        // An assertion that ends the test, since sets[0] is read next and must exist.
        ASSERT_EQ(sets.size(), 1u) << "one committed transaction, one notification";
        EXPECT_EQ(sets[0], k.tables);

        Rows expected = k.outbox(g);
        // The uid of a new entry is not known until the write has run, so the empty list in the
        // case table is replaced here, using the entryId the case has stored.
        if (std::string(k.name) == "insert entry")
            expected = {{"entry", qn::test::waitFor(entries.findEntryRowById(g.entryId))->uid}};
        std::sort(expected.begin(), expected.end(), [](auto &a, auto &b) {
            return std::tie(a.entity, a.uid) < std::tie(b.entity, b.uid);
        });
        EXPECT_EQ(outbox(), expected);
        // Only the listed markers are looked up. An unexpected marker in a case that lists none
        // shows up earlier, as sync_tombstone_model in the set of tables.
        for (const OutboxRow &m : k.markers(g)) {
            const auto marker = tombstone(m.entity, m.uid);
            ASSERT_TRUE(marker) << m.entity.toStdString();
            EXPECT_TRUE(isHlcText(marker->hlc));
        }
        const QString after = hlcOf("entry_model", g.entryId);
        if (k.entryRestamped) {
            // A positive result means the first stamp is the later one.
            EXPECT_GT(compareStamps(after, g.entryHlc), 0);
        } else if (std::string(k.name) != "insert entry" && !after.isEmpty()) {
            EXPECT_EQ(after, g.entryHlc) << "entries that carried a deleted tag keep their stamp";
        }
        // Writing the same name again is still a write: the tag needs a newer stamp, although its
        // text did not change.
        if (std::string(k.name) == "rename tag to its own name") {
            EXPECT_GT(compareStamps(hlcOf("tag_model", g.tagId), tagHlc), 0);
        }
    }
}

TEST_F(JournalFixture, InsertRemovesTheDeletionMarkerOfTheSameUid) {
    // The entry is deleted first so that a marker exists, then brought back under the same uid. A
    // marker left beside the living row would say that the entry is both there and deleted.
    const std::int64_t id = newEntry(QStringLiteral("to delete"));
    const QString uid = qn::test::waitFor(entries.findEntryRowById(id))->uid;
    qn::test::waitFor(entries.deleteEntryRows(id));
    ASSERT_TRUE(tombstone(QStringLiteral("entry"), uid));
    qn::test::waitFor(entries.insertEntryFromBackup(draft(QStringLiteral("back")), now, uid, now));
    EXPECT_FALSE(tombstone(QStringLiteral("entry"), uid));
    // A uid that exists already is refused and nothing of the attempt stays.
    clearOutbox();
    EXPECT_THROW(qn::test::waitFor(
                     entries.insertEntryFromBackup(draft(QStringLiteral("twice")), now, uid, now)),
                 db::DatabaseError);
    EXPECT_TRUE(outbox().empty());
}

// A restore clears the markers of the uids it brings back, and only those.
TEST_F(JournalFixture, ARestoredBatchRemovesTheMarkersOfItsUidsOnly) {
    // 300 uids of 32 hex digits, padded with zeros: number 10 ends in 0a and number 299 in 12b.
    QStringList back;
    for (int i = 0; i < 300; ++i)
        back << QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
    // Begins with 31 letters e, so it cannot equal one of the counted uids.
    const QString stays = QString(31, 'e') + u'1';
    // Writes 291 entry markers: 290 for uids that come back and one that stays. The last ten
    // restored uids have no marker, which must not disturb the batch.
    qn::test::waitFor(dao.writeTombstones(QStringLiteral("entry"), back.mid(0, 290) << stays));
    // The same uid under another entity. A removal that matched the uid alone would take this
    // marker too.
    qn::test::waitFor(dao.writeTombstones(QStringLiteral("photo"), {back[0]}));
    auto body = [&](JournalTx &tx) {
        std::vector<JournalDao::BackupNewEntry> batch;
        for (const QString &uid : back)
            batch.push_back({draft(uid), now, uid, now});
        QStringList queued;
        JournalDao::insertEntriesFromBackup(tx, batch, queued);
        return queued;
    };
    // The list filled by the batch insert has to name the restored uids in the order they were
    // given.
    EXPECT_EQ(qn::test::waitFor(runner.runInTransaction(std::move(body))), back);
    for (const QString &uid : back)
        EXPECT_FALSE(tombstone(QStringLiteral("entry"), uid)) << uid.toStdString();
    EXPECT_TRUE(tombstone(QStringLiteral("entry"), stays));
    EXPECT_TRUE(tombstone(QStringLiteral("photo"), back[0]));
    // 292 markers were written and 290 removed, which leaves the two checked above and no others.
    EXPECT_EQ(count("sync_tombstone_model"), 2);
}

TEST_F(JournalFixture, DeletingAnEntryWritesOneMarkerPerRowAndReturnsFileNamesInOrder) {
    const std::int64_t id = newEntry(QStringLiteral("with photos"));
    const QString a = QString(31, '0') + "a", b = QString(31, '0') + "b",
                  c = QString(31, '0') + "c";
    // Inserted as c, b, a with positions 1, 0, 1. Position decides first, giving b; a and c tie,
    // and the uid puts a first although c has the lower row id.
    qn::test::waitFor(photos.insertPhoto(id, {c, c + ".jpg", 1, 1}, now, 1));
    qn::test::waitFor(photos.insertPhoto(id, {b, b + ".jpg", 1, 1}, now, 0));
    qn::test::waitFor(photos.insertPhoto(id, {a, a + ".jpg", 1, 1}, now, 1));
    const QStringList names = qn::test::waitFor(entries.deleteEntryRows(id));
    EXPECT_EQ(names, (QStringList{b + ".jpg", a + ".jpg", c + ".jpg"}));
    const auto markers = read([](db::Connection &conn) {
        std::vector<SyncTombstoneModelData> out;
        for (const db::Row &r :
             conn.query(QStringLiteral("SELECT * FROM sync_tombstone_model ORDER BY entity, uid")))
            out.push_back(readTombstoneRow(r));
        return out;
    });
    // One entry and three photos.
    ASSERT_EQ(markers.size(), 4u);
    QSet<QString> stamps;
    for (const auto &m : markers) {
        stamps.insert(m.hlc);
        // The markers of one deletion share their time; only their stamps differ.
        EXPECT_EQ(m.deletedAt, markers[0].deletedAt);
    }
    EXPECT_EQ(stamps.size(), 4) << "one fresh stamp per marker";
    // Deleting the same id again is no error and returns no file names.
    EXPECT_TRUE(qn::test::waitFor(entries.deleteEntryRows(id)).isEmpty());
    clearOutbox();
    // Neither an id without a row nor uids that are empty may queue anything.
    qn::test::waitFor(entries.deleteEntryRows(999));
    qn::test::waitFor(dao.writeTombstones(QStringLiteral("entry"), {QString(), QString()}));
    EXPECT_TRUE(outbox().empty());
}

TEST_F(JournalFixture, AFailedOutboxWriteLeavesNeitherRowNorMarker) {
    // Made before the recorder starts to fail, so there is a row whose title and stamp can be
    // compared afterwards.
    const std::int64_t kept = newEntry(QStringLiteral("kept"));
    const QString hlc = hlcOf("entry_model", kept);
    // From here on queuing throws inside the write's transaction, so the row change that came with
    // it has to be rolled back as well.
    recorder.failEnqueue = true;
    QSignalSpy spy(&db, &JournalDatabase::tablesChanged);
    EXPECT_THROW(newEntry(QStringLiteral("lost")), std::runtime_error);
    EXPECT_THROW(qn::test::waitFor(entries.updateEntryText(kept, "X", "Y", now)),
                 std::runtime_error);
    EXPECT_THROW(qn::test::waitFor(entries.deleteEntryRows(kept)), std::runtime_error);
    EXPECT_THROW(qn::test::waitFor(tags.insertTag("t", now)), std::runtime_error);
    recorder.failEnqueue = false;
    EXPECT_TRUE(journalNotifications(spy).empty());
    EXPECT_EQ(count("entry_model"), 1);
    EXPECT_EQ(count("tag_model"), 0);
    EXPECT_EQ(count("sync_tombstone_model"), 0);
    EXPECT_EQ(hlcOf("entry_model", kept), hlc);
    EXPECT_EQ(qn::test::waitFor(entries.findEntryRowById(kept))->title, QStringLiteral("kept"));
}

TEST_F(JournalFixture, NestedTransactionsJoinAndAfterCommitRunsOnlyAfterTheOutermostCommit) {
    std::vector<std::string> order;
    auto body = [&order](JournalTx &tx) {
        JournalDao::insertTag(tx, QStringLiteral("outer"), QDateTime::currentDateTimeUtc());
        // The action is only registered here. It returns true because a transaction is open to
        // attach it to.
        EXPECT_TRUE(tx.afterCommit([&order]() -> QCoro::Task<> {
            // The coroutine is a lambda without captures that gets a pointer as its argument.
            // Arguments are copied into the coroutine's frame, whereas captures live in the
            // closure and would dangle if that were destroyed before the coroutine ended.
            return [](auto *order) -> QCoro::Task<> {
                order->push_back("first");
                co_return;
            }(&order);
        }));
        // Joins the open transaction, so the end of this block runs no actions yet; "nested" waits
        // together with "first".
        tx.runInTransaction([&order](JournalTx &inner) {
            JournalDao::insertTag(inner, QStringLiteral("inner"), QDateTime::currentDateTimeUtc());
            inner.afterCommit([&order]() -> QCoro::Task<> {
                return [](auto *order) -> QCoro::Task<> {
                    order->push_back("nested");
                    co_return;
                }(&order);
            });
            order.push_back("inner body");
        });
        order.push_back("outer body");
        // Nothing has run yet: the outermost transaction is still open.
        EXPECT_EQ(order, (std::vector<std::string>{"inner body", "outer body"}));
        return 7;
    };
    EXPECT_EQ(qn::test::waitFor(runner.runInTransaction(std::move(body))), 7);
    // The actions run in the order they were registered, the outer one before the nested one.
    EXPECT_EQ(order, (std::vector<std::string>{"inner body", "outer body", "first", "nested"}));
    EXPECT_EQ(count("tag_model"), 2);

    order.clear();
    auto failing = [&order](JournalTx &tx) {
        tx.runInTransaction([&order](JournalTx &inner) {
            JournalDao::insertTag(inner, QStringLiteral("rolled back"),
                                  QDateTime::currentDateTimeUtc());
            inner.afterCommit([&order]() -> QCoro::Task<> {
                return [](auto *order) -> QCoro::Task<> {
                    order->push_back("never");
                    co_return;
                }(&order);
            });
        });
        // Thrown after the inner level has ended normally: its tag and its action must go with the
        // outer transaction all the same.
        throw std::runtime_error("outer body failed");
    };
    EXPECT_THROW(qn::test::waitFor(runner.runInTransaction(std::move(failing))),
                 std::runtime_error);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(count("tag_model"), 2);

    // An inner body that fails and is caught rolls back its own rows and actions only.
    auto caught = [&order](JournalTx &tx) {
        JournalDao::insertTag(tx, QStringLiteral("stays"), QDateTime::currentDateTimeUtc());
        // The error is caught inside the outer body, so that body ends normally and commits with
        // the tag "stays".
        try {
            tx.runInTransaction([&order](JournalTx &inner) {
                JournalDao::insertTag(inner, QStringLiteral("goes"),
                                      QDateTime::currentDateTimeUtc());
                inner.afterCommit([&order]() -> QCoro::Task<> {
                    return [](auto *order) -> QCoro::Task<> {
                        order->push_back("dropped");
                        co_return;
                    }(&order);
                });
                throw std::runtime_error("inner failed");
            });
        } catch (const std::runtime_error &) {
        }
    };
    qn::test::waitFor(runner.runInTransaction(std::move(caught)));
    EXPECT_TRUE(order.empty());
    // Two tags from the first part and "stays"; "goes" was rolled back with its level.
    EXPECT_EQ(count("tag_model"), 3);
}

TEST_F(JournalFixture, PhotoRowsSettleTheirEntryUid) {
    const std::int64_t id = newEntry(QStringLiteral("e"));
    const QString uid = newUid();
    const Photo p = qn::test::waitFor(photos.insertPhoto(id, {uid, uid + ".jpg", 4, 3}, now, 0));
    // Reads the stored row instead of trusting the returned value, since entryUid is filled in
    // from the entry's row.
    const auto row = read([&](db::Connection &c) { return queries::findPhotoRowById(c, p.id); });
    EXPECT_EQ(row->entryUid, qn::test::waitFor(entries.findEntryRowById(id))->uid);
    const QString orphan = newUid();
    // No entry has this id. The photo is still stored, with an empty entryUid.
    const Photo q =
        qn::test::waitFor(photos.insertPhoto(12345, {orphan, orphan + ".jpg", 4, 3}, now, 0));
    EXPECT_EQ(read([&](db::Connection &c) { return queries::findPhotoRowById(c, q.id); })->entryUid,
              QString());
}

TEST_F(JournalFixture, PromptPositionsAreRewrittenOnlyWhereTheyChange) {
    std::vector<std::int64_t> ids;
    for (const char *t : {"One?", "Two?", "Three?"})
        ids.push_back(qn::test::waitFor(prompts.insertPrompt(QString::fromLatin1(t), now)).id);
    clearOutbox();
    // The ids are given in the order they already have, so no row is written and the count is 0.
    EXPECT_EQ(qn::test::waitFor(prompts.updatePromptPositions(ids, now)), 0);
    EXPECT_TRUE(outbox().empty());
    // ids[2] moves from 2 to 0, ids[0] from 0 to 1 and ids[1] from 1 to 2: all three change, and
    // three rows are queued.
    EXPECT_EQ(qn::test::waitFor(prompts.updatePromptPositions({ids[2], ids[0], ids[1]}, now)), 3);
    EXPECT_EQ(outbox().size(), 3u);
    EXPECT_EQ(qn::test::waitFor(prompts.nextPromptPosition()), 3);
}

} // namespace
} // namespace qn
