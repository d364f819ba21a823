/*
 * Runs SyncStore against a real SQLite journal in a temporary directory and checks the results
 * through the store's own reads and through plain SQL. It covers the key-value meta, the outbox of
 * rows waiting to be sent, and the parked records. An outbox row starts without a batch, gets a
 * batch id when it is sent, and is then removed by the acknowledgement or put back by a release; a
 * row queued again in between is marked and outlives the acknowledgement. Store calls are
 * asynchronous, so test::waitFor runs each to its end before the next step. Two tests add the
 * clock, the notifier and the recorder on top.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/sync/hlc_clock.h"
#include "app/sync/outbox_notifier.h"
#include "app/sync/sync_change_recorder.h"
#include "app/sync/sync_store.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// GoogleTest builds a new fixture for each test, so each has its own directory and database. The
// order of the members matters: they are built from top to bottom and destroyed in reverse, so the
// store goes before the database it uses, and the directory goes last.
struct SyncStoreTest : ::testing::Test {
    QTemporaryDir dir;
    JournalDatabase db{dir.path()};
    SyncStore store{db};

    struct OutboxRow {
        QString entity, uid;
        std::int64_t enqueuedAt;
        std::optional<QString> batchId;
        std::int64_t changedAfterSend;
        friend bool operator==(const OutboxRow &, const OutboxRow &) = default;
    };
    // Reads the table directly, past the store, so the table must already exist. Rows are sorted
    // by entity and uid, which lets the expected lists ignore the order of queuing.
    std::vector<OutboxRow> outbox() {
        return test::waitFor(db.run([](db::Connection &c) {
            std::vector<OutboxRow> rows;
            for (const db::Row &r :
                 c.query(QStringLiteral("SELECT * FROM sync_outbox ORDER BY entity, uid")))
                rows.push_back({r.text("entity"), r.text("uid"), r.integer("enqueued_at"),
                                r.optionalText("batch_id"), r.integer("changed_after_send")});
            return rows;
        }));
    }
};

TEST_F(SyncStoreTest, TablesAreCreatedOnFirstUseOutsideTheSchemaVersion) {
    // This read is the first use of the store. It finds no value, and the tables checked next
    // exist because of it.
    EXPECT_EQ(test::waitFor(store.getMeta(QStringLiteral("cursor"))), std::nullopt);
    const auto names = test::waitFor(db.run([](db::Connection &c) {
        QStringList n;
        for (const db::Row &r :
             c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE 'sync_%' AND "
                                    "type = 'table' ORDER BY name")))
            n << r.text("name");
        // The schema version is added as the last item of the list, so one comparison shows that
        // the tables exist and that the version is still 2.
        n << QString::number(
            std::get<std::int64_t>(c.queryOne(QStringLiteral("PRAGMA user_version"))->at(0)));
        return n;
    }));
    EXPECT_EQ(names, (QStringList{"sync_meta", "sync_outbox", "sync_parked", "sync_tombstone_model",
                                  "2"}));
    // Creating again changes nothing.
    test::waitFor(store.setMeta(QStringLiteral("k"), QStringLiteral("v")));
    test::waitFor(db.run([this](db::Connection &c) { store.ensureTables(c); }));
    EXPECT_EQ(test::waitFor(store.getMeta(QStringLiteral("k"))), QStringLiteral("v"));
}

TEST_F(SyncStoreTest, MetaSetGetDeleteAndKeepOnly) {
    // Deleting a key that is not there is allowed.
    test::waitFor(store.setMeta(QStringLiteral("absent"), std::nullopt));
    test::waitFor(store.setMeta(QStringLiteral("k"), QStringLiteral("1")));
    test::waitFor(store.setMeta(QStringLiteral("k"), QStringLiteral("2")));
    EXPECT_EQ(test::waitFor(store.getMeta(QStringLiteral("k"))), QStringLiteral("2"));
    // Setting a key twice replaces its value; a second row would leave it open which one getMeta
    // returns.
    EXPECT_EQ(test::waitFor(db.run([](db::Connection &c) {
                  return c.query(QStringLiteral("SELECT * FROM sync_meta WHERE key = 'k'")).size();
              })),
              1u);
    test::waitFor(store.setMeta(QStringLiteral("k"), std::nullopt));
    EXPECT_EQ(test::waitFor(store.getMeta(QStringLiteral("k"))), std::nullopt);

    for (const char *key : {"cursor", "owner_user_id", "hlc_last", "hlc_offset_ms", "hlc_device",
                            "settings_hlc:theme_mode"})
        test::waitFor(store.setMeta(QString::fromLatin1(key), QStringLiteral("x")));
    // Everything not named goes, keys with a prefix such as settings_hlc: included.
    test::waitFor(store.keepOnlyMeta({QStringLiteral("hlc_last"), QStringLiteral("hlc_offset_ms"),
                                      QStringLiteral("hlc_device")}));
    const auto keys = test::waitFor(db.run([](db::Connection &c) {
        QStringList k;
        for (const db::Row &r : c.query(QStringLiteral("SELECT key FROM sync_meta ORDER BY key")))
            k << r.text("key");
        return k;
    }));
    EXPECT_EQ(keys, (QStringList{"hlc_device", "hlc_last", "hlc_offset_ms"}));
    // An empty list keeps nothing, so this call empties the table.
    test::waitFor(store.keepOnlyMeta({}));
    EXPECT_EQ(test::waitFor(store.getMeta(QStringLiteral("hlc_last"))), std::nullopt);
}

TEST_F(SyncStoreTest, DroppedTableIsRecreatedByTheGuard) {
    test::waitFor(store.setMeta(QStringLiteral("k"), QStringLiteral("v")));
    test::waitFor(
        db.run([](db::Connection &c) { c.execute(QStringLiteral("DROP TABLE sync_meta")); }));
    // The value went with the table, but the read creates the table again and reports no value
    // instead of an SQL error.
    EXPECT_EQ(test::waitFor(store.getMeta(QStringLiteral("k"))), std::nullopt);
    test::waitFor(store.setMeta(QStringLiteral("k"), QStringLiteral("again")));
    EXPECT_EQ(test::waitFor(store.getMeta(QStringLiteral("k"))), QStringLiteral("again"));
}

TEST_F(SyncStoreTest, OutboxUpsertRules) {
    // Ten calls for one uid leave one row, which carries the latest time, 10 * 100 = 1000.
    for (int i = 1; i <= 10; ++i)
        test::waitFor(store.enqueueOutbox(QStringLiteral("entry"), QStringLiteral("u1"), i * 100));
    EXPECT_EQ(outbox(), (std::vector<OutboxRow>{{"entry", "u1", 1000, std::nullopt, 0}}));

    test::waitFor(store.assignBatch(QStringLiteral("b1"), {{"entry", "u1", std::nullopt}}));
    // The row is already in batch b1 when it changes again. It stays in b1, takes the new time and
    // gets changed_after_send = 1, which tells the acknowledgement that the sent version is out of
    // date.
    test::waitFor(store.enqueueOutbox(QStringLiteral("entry"), QStringLiteral("u1"), 2000));
    EXPECT_EQ(outbox(), (std::vector<OutboxRow>{{"entry", "u1", 2000, QStringLiteral("b1"), 1}}));
    // Assigning a batch clears the mark, because the new batch will carry the current state of the
    // row.
    test::waitFor(store.assignBatch(QStringLiteral("b2"), {{"entry", "u1", QStringLiteral("b1")}}));
    EXPECT_EQ(outbox(), (std::vector<OutboxRow>{{"entry", "u1", 2000, QStringLiteral("b2"), 0}}));

    test::waitFor(store.enqueueOutboxMany(QStringLiteral("photo"),
                                          {QStringLiteral("p1"), QStringLiteral("p2")}, 7));
    // An empty list is allowed and adds nothing: the count below is u1, p1 and p2.
    test::waitFor(store.enqueueOutboxMany(QStringLiteral("photo"), {}, 8));
    EXPECT_EQ(test::waitFor(store.outboxUids(QStringLiteral("photo"))),
              (QSet<QString>{"p1", "p2"}));
    EXPECT_EQ(test::waitFor(store.countOutbox()), 3);
    test::waitFor(store.dequeue(QStringLiteral("photo"), QStringLiteral("p1")));
    EXPECT_EQ(test::waitFor(store.countOutbox()), 2);

    // The table's CHECK refuses any other flag value.
    EXPECT_THROW(test::waitFor(db.run([](db::Connection &c) {
                     c.execute(QStringLiteral("UPDATE sync_outbox SET changed_after_send = 2"));
                 })),
                 db::DatabaseError);
    EXPECT_EQ(OutboxEntry({"entry", "u1", std::nullopt}).toString(),
              QStringLiteral("OutboxEntry(entry:u1 batch=null)"));
}

// Many uids queued at once each follow the one-row rules, a uid named twice included.
TEST_F(SyncStoreTest, OutboxManyFollowsTheOneRowRules) {
    // Two rows near opposite ends of the list are already in a batch, so the bulk call has to
    // apply both rules, for new rows and for rows in flight, in one go.
    test::waitFor(store.enqueueOutbox(QStringLiteral("entry"), QStringLiteral("u005"), 1));
    test::waitFor(store.assignBatch(QStringLiteral("b1"), {{"entry", "u005", std::nullopt}}));
    test::waitFor(store.enqueueOutbox(QStringLiteral("entry"), QStringLiteral("u130"), 1));
    test::waitFor(store.assignBatch(QStringLiteral("b1"), {{"entry", "u130", std::nullopt}}));
    QStringList uids;
    for (int i = 0; i < 131; ++i)
        uids << QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0'));
    // u003 now stands at index 7 and u128 at index 129, so u007 and u129 are gone and 131 items
    // name 129 different uids.
    uids[7] = uids[3]; // named twice, close together
    uids[129] = uids[128];
    test::waitFor(store.enqueueOutboxMany(QStringLiteral("entry"), uids, 9));
    std::vector<OutboxRow> expected;
    // Going through a set removes the repeats. The repeated uids are in no batch, so being named
    // twice must leave their mark at 0.
    for (const QString &uid : QSet<QString>(uids.begin(), uids.end()))
        expected.push_back(
            {QStringLiteral("entry"), uid, 9,
             uid == u"u005" || uid == u"u130" ? std::optional(QStringLiteral("b1")) : std::nullopt,
             uid == u"u005" || uid == u"u130" ? 1 : 0});
    // A QSet has no fixed order, while outbox() sorts by uid.
    std::sort(expected.begin(), expected.end(),
              [](const OutboxRow &a, const OutboxRow &b) { return a.uid < b.uid; });
    EXPECT_EQ(outbox(), expected);
}

TEST_F(SyncStoreTest, CountOfAnEmptyOutboxIsZero) {
    EXPECT_EQ(test::waitFor(store.countOutbox()), 0);
}

TEST_F(SyncStoreTest, RecorderCreatesTablesAndEnqueuesInsideTheWritersTransaction) {
    HlcClock clock(&store);
    // The notifier's time source is fixed at 555, which is the time expected in the rows below.
    OutboxNotifier notifier(store, [] { return std::int64_t(555); });
    SyncChangeRecorder recorder(store, clock, notifier);
    QSignalSpy events(&notifier, &OutboxNotifier::changed);

    // Waits until the tables exist, since the reads by outbox() do not create them.
    test::waitFor(recorder.ready());
    // A write that fails after its enqueue leaves no outbox row.
    EXPECT_THROW(test::waitFor(db.transaction([&](db::Connection &c) {
                     // The enqueue goes through the connection of the writer's transaction, so the
                     // exception rolls the outbox row back together with the write it belongs to.
                     recorder.enqueue(c, QStringLiteral("entry"), {QStringLiteral("gone")});
                     throw std::runtime_error("row write failed");
                 })),
                 std::runtime_error);
    EXPECT_TRUE(outbox().empty());

    test::waitFor(db.transaction([&](db::Connection &c) {
        recorder.enqueue(c, QStringLiteral("tag"), {QStringLiteral("t1"), QStringLiteral("t2")});
        recorder.enqueue(c, QStringLiteral("tag"), {});
    }));
    EXPECT_EQ(outbox(), (std::vector<OutboxRow>{{"tag", "t1", 555, std::nullopt, 0},
                                                {"tag", "t2", 555, std::nullopt, 0}}));
    // The events may arrive after the transaction has ended, hence the wait. At one event per
    // non-empty enqueue, the two come from the rolled-back "gone" and from t1 with t2. An event
    // therefore does not prove that a row exists; a listener has to look in the outbox.
    ASSERT_TRUE(test::waitUntil([&] { return events.count() >= 2; }));
    EXPECT_EQ(events.count(), 2) << "one event per non-empty enqueue";

    // Two stamps taken one after the other must differ and be in order, even within the same
    // millisecond.
    const QString a = recorder.nowText();
    const QString b = recorder.nowText();
    EXPECT_GT(compareStamps(b, a), 0);
}

TEST_F(SyncStoreTest, StampsTakenOnTheWorkerAreSafeAndPersistAfterwards) {
    HlcClock clock(&store);
    // The clock is tied to its device id and any stored state before stamps are taken from it.
    test::waitFor(clock.restoreFromStore(QStringLiteral("0123456789abcdef0123456789abcdef")));
    const QStringList stamps = test::waitFor(db.transaction([&](db::Connection &) {
        QStringList s;
        for (int i = 0; i < 100; ++i)
            s << clock.nowText();
        return s;
    }));
    for (int i = 1; i < stamps.size(); ++i)
        EXPECT_GT(compareStamps(stamps[i], stamps[i - 1]), 0);
    const HlcStamp last = parseHlc(stamps.back());
    // The last stamp is saved some time after the transaction, so the test polls for it. The
    // stored text must match the last of the 100 stamps, or a restart could continue from an older
    // one.
    ASSERT_TRUE(test::waitUntil([&] {
        return test::waitFor(store.getMeta(QStringLiteral("hlc_last"))) ==
               HlcClock::lastText(last.physicalMs, last.counter);
    }));
}

TEST_F(SyncStoreTest, BatchesResumeUnderTheirIdAndKeepRowsChangedInFlight) {
    const QString entry = QStringLiteral("entry");
    // u2 is queued before u1 at the same time, so the order checked below can only come from
    // sorting.
    test::waitFor(store.enqueueOutboxMany(entry, {QStringLiteral("u2"), QStringLiteral("u1")}, 1));
    test::waitFor(store.enqueueOutbox(QStringLiteral("tag"), QStringLiteral("t1"), 1));
    test::waitFor(store.enqueueOutbox(entry, QStringLiteral("u3"), 2));

    OutboxBatch first = test::waitFor(store.nextOutboxBatch());
    EXPECT_EQ(first.batchId, std::nullopt);
    ASSERT_EQ(first.rows.size(), 4u);
    // Equal times go by entity, then uid.
    EXPECT_EQ(first.rows[0], (OutboxEntry{entry, QStringLiteral("u1"), std::nullopt, 1}));
    EXPECT_EQ(first.rows[1].uid, QStringLiteral("u2"));
    EXPECT_EQ(first.rows[2].entity, QStringLiteral("tag"));
    // Time comes first in the order: u3 was queued at time 2 and follows the tag of time 1,
    // although "entry" sorts before "tag".
    EXPECT_EQ(first.rows[3].uid, QStringLiteral("u3"));

    const std::vector<OutboxEntry> sent(first.rows.begin(), first.rows.begin() + 2);
    test::waitFor(store.assignBatch(QStringLiteral("b1"), sent));
    test::waitFor(store.enqueueOutbox(entry, QStringLiteral("u1"), 5)); // changed while in flight

    // The unfinished batch comes back alone, under its id.
    const OutboxBatch resumed = test::waitFor(store.nextOutboxBatch());
    EXPECT_EQ(resumed.batchId, QStringLiteral("b1"));
    ASSERT_EQ(resumed.rows.size(), 2u);
    // Within the batch the order follows the new times: u2 is still at 1, and u1 moved to 5 when
    // it changed.
    EXPECT_EQ(resumed.rows[0].uid, QStringLiteral("u2"));
    EXPECT_EQ(resumed.rows[1], (OutboxEntry{entry, QStringLiteral("u1"), QStringLiteral("b1"), 5}));

    // The acknowledgement treats the batch's two rows differently. u2 was sent as it stands and is
    // removed; u1 changed after sending, so it stays without a batch and with its mark cleared,
    // ready to go out again.
    test::waitFor(store.acknowledgeBatch(QStringLiteral("b1")));
    EXPECT_EQ(outbox(), (std::vector<OutboxRow>{{"entry", "u1", 5, std::nullopt, 0},
                                                {"entry", "u3", 2, std::nullopt, 0},
                                                {"tag", "t1", 1, std::nullopt, 0}}));
    const OutboxBatch next = test::waitFor(store.nextOutboxBatch());
    EXPECT_EQ(next.batchId, std::nullopt);
    EXPECT_EQ(next.rows.size(), 3u);

    test::waitFor(store.assignBatch(QStringLiteral("b2"), next.rows));
    // A release takes the rows out of the batch but deletes none of them, so all three are still
    // waiting.
    test::waitFor(store.releaseBatch(QStringLiteral("b2")));
    EXPECT_EQ(test::waitFor(store.selectUnfinishedBatch()), std::vector<OutboxEntry>{});
    EXPECT_EQ(test::waitFor(store.countOutbox()), 3);
    test::waitFor(store.clearOutbox());
    EXPECT_EQ(test::waitFor(store.countOutbox()), 0);
}

TEST_F(SyncStoreTest, UnbatchedRowsComeAtMost500AtATime) {
    QStringList uids;
    // The numbers are padded to three digits, so text order equals number order and the first 500
    // of the 600 are u000 to u499.
    for (int i = 0; i < 600; ++i)
        uids << QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0'));
    test::waitFor(store.enqueueOutboxMany(QStringLiteral("entry"), uids, 1));
    const std::vector<OutboxEntry> rows = test::waitFor(store.selectUnbatchedRows());
    ASSERT_EQ(rows.size(), 500u);
    EXPECT_EQ(rows.front().uid, QStringLiteral("u000"));
    EXPECT_EQ(rows.back().uid, QStringLiteral("u499"));
}

TEST_F(SyncStoreTest, ParkedRecordsUpsertListPruneAndPurge) {
    const QString photo = QStringLiteral("photo");
    SyncPayload first = SyncPayload::parse(R"({"entryUid":"e1","width":1})");
    SyncPayload second = SyncPayload::parse(R"({"entryUid":"e2"})");
    test::waitFor(store.parkRecord({photo, QStringLiteral("p1"), QStringLiteral("h1"), first, 10}));
    // Parking the same entity and uid again replaces the whole record: stamp, payload and time all
    // come from the second call.
    test::waitFor(
        store.parkRecord({photo, QStringLiteral("p1"), QStringLiteral("h2"), second, 30}));
    // A record without a payload is a parked deletion.
    test::waitFor(store.parkRecord(
        {QStringLiteral("entry"), QStringLiteral("e9"), QStringLiteral("h3"), std::nullopt, 5}));
    test::waitFor(
        store.parkRecord({QStringLiteral("entry"), QStringLiteral("e8"), QStringLiteral("h4"),
                          SyncPayload::parse(R"({"tags":["t"]})"), 30}));

    const auto p1 = test::waitFor(store.getParked(photo, QStringLiteral("p1")));
    ASSERT_TRUE(p1);
    EXPECT_EQ(*p1, (ParkedRecord{photo, QStringLiteral("p1"), QStringLiteral("h2"), second, 30}));
    EXPECT_EQ(p1->toString(), QStringLiteral("ParkedRecord(photo:p1 vivo)"));
    const auto deletion =
        test::waitFor(store.getParked(QStringLiteral("entry"), QStringLiteral("e9")));
    ASSERT_TRUE(deletion);
    EXPECT_EQ(deletion->payload, std::nullopt);
    EXPECT_EQ(deletion->toString(), QStringLiteral("ParkedRecord(entry:e9 lápide)"));
    // The absent payload is stored as SQL NULL and not as the JSON text null, so a query can tell
    // deletions from live records.
    EXPECT_TRUE(test::waitFor(db.run([](db::Connection &c) {
        return c.queryOne(QStringLiteral("SELECT payload FROM sync_parked WHERE uid = 'e9'"))
            ->isNull("payload");
    })));

    // Deletions are never listed; oldest first, then entity, then uid.
    const auto live = test::waitFor(store.listLiveParked());
    ASSERT_EQ(live.size(), 2u);
    // Both records have time 30, so the entity decides, and entry comes before photo.
    EXPECT_EQ(live[0].uid, QStringLiteral("e8"));
    EXPECT_EQ(live[1].uid, QStringLiteral("p1"));

    // The limit is exclusive: the record of time 5 survives a purge before 5 and goes with a purge
    // before 6. Deletions are purged too, although they are not listed.
    EXPECT_EQ(test::waitFor(store.purgeParkedBefore(5)), 0);
    EXPECT_EQ(test::waitFor(store.purgeParkedBefore(6)), 1);
    EXPECT_EQ(test::waitFor(store.getParked(QStringLiteral("entry"), QStringLiteral("e9"))),
              std::nullopt);

    // The argument names the uids to keep for each entity. entry is not in it at all, so e8 is
    // removed, and the result is the number of records removed.
    EXPECT_EQ(test::waitFor(store.pruneParkedNotIn({{photo, {QStringLiteral("p1")}}})), 1);
    EXPECT_EQ(test::waitFor(store.listLiveParked()).size(), 1u);
    test::waitFor(store.deleteParked(photo, QStringLiteral("p1")));
    EXPECT_TRUE(test::waitFor(store.listLiveParked()).empty());

    // A stored payload that is no object fails the read of its row.
    test::waitFor(db.run([](db::Connection &c) {
        c.execute(QStringLiteral("INSERT INTO sync_parked VALUES ('tag', 't', 'h', '[1]', 1)"));
    }));
    // One bad row fails the entire listing and is not skipped. clearParked still works afterwards
    // and removes it.
    EXPECT_THROW(test::waitFor(store.listLiveParked()), SyncPayloadException);
    test::waitFor(store.clearParked());
    EXPECT_TRUE(test::waitFor(store.listLiveParked()).empty());
}

TEST_F(SyncStoreTest, EveryOperationRecreatesDroppedTables) {
    // DROP TABLE fails on a table that is not there, so the tables are created before the first
    // dropAll.
    test::waitFor(store.ensureTables());
    const auto dropAll = [this] {
        test::waitFor(db.run([](db::Connection &c) {
            c.execute(QStringLiteral("DROP TABLE sync_outbox"));
            c.execute(QStringLiteral("DROP TABLE sync_parked"));
            c.execute(QStringLiteral("DROP TABLE sync_meta"));
        }));
    };
    // The tables are dropped before each operation, so that each one meets the gap itself. The
    // next dropAll also checks the operation before it: it would throw unless all three tables had
    // come back, not just the one that operation uses.
    dropAll();
    EXPECT_EQ(test::waitFor(store.nextOutboxBatch()).rows.size(), 0u);
    dropAll();
    EXPECT_TRUE(test::waitFor(store.listLiveParked()).empty());
    dropAll();
    test::waitFor(store.parkRecord(
        {QStringLiteral("tag"), QStringLiteral("t"), QStringLiteral("h"), std::nullopt, 1}));
    dropAll();
    EXPECT_EQ(test::waitFor(store.purgeParkedBefore(100)), 0);
    dropAll();
    // Acknowledging a batch that has no rows does nothing and is no error.
    test::waitFor(store.acknowledgeBatch(QStringLiteral("b")));
    EXPECT_EQ(test::waitFor(store.countOutbox()), 0);
}

} // namespace
} // namespace qn
