#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/store/format_error.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/hlc_stamp.h"
#include "app/sync/sync_store.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

const QString kNode = QStringLiteral("0123456789abcdef0123456789abcdef");

TEST(HlcStamp, TextFormParseAndOrder) {
    const HlcStamp s{1735689600123, 31, kNode};
    EXPECT_EQ(formatHlc(s), QStringLiteral("1735689600123-001f-") + kNode);
    EXPECT_EQ(parseHlc(formatHlc(s)), s);
    EXPECT_EQ(formatHlc(HlcStamp{0, 0, QString::fromLatin1(kZeroNode)}),
              QStringLiteral("0000000000000-0000-00000000000000000000000000000000"));
    // Zero-node back-filled stamps parse like any other.
    const QString backfill = QStringLiteral("1700000123000-0000-00000000000000000000000000000000");
    EXPECT_EQ(parseHlc(backfill).physicalMs, 1700000123000);

    for (const QString &bad : {QStringLiteral("1735689600123-001F-") + kNode,
                               QStringLiteral("173568960012-001f-") + kNode,
                               QStringLiteral("1735689600123-001f-") + kNode.toUpper(),
                               QStringLiteral("1735689600123_001f-") + kNode, QString(),
                               QStringLiteral("1735689600123-001f-") + kNode + "0"}) {
        EXPECT_FALSE(isHlcText(bad)) << bad.toStdString();
        try {
            parseHlc(bad);
            ADD_FAILURE();
        } catch (const FormatError &e) {
            EXPECT_STREQ(e.what(), "carimbo HLC fora da forma");
        }
    }
    // Padding makes text order the numeric order.
    EXPECT_LT(compareStamps(formatHlc({999'999'999'999, 0, kNode}), formatHlc({1'000'000'000'000, 0, kNode})), 0);
    EXPECT_LT(compareStamps(formatHlc({5, 0xfffe, kNode}), formatHlc({5, 0xffff, kNode})), 0);
    EXPECT_EQ(newerStampText(std::nullopt, QStringLiteral("b")), QStringLiteral("b"));
    EXPECT_EQ(newerStampText(QStringLiteral("a"), std::nullopt), QStringLiteral("a"));
    EXPECT_EQ(newerStampText(formatHlc({1, 0, kNode}), formatHlc({2, 0, kNode})), formatHlc({2, 0, kNode}));
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1700000000000);
    EXPECT_EQ(stampOrBackfill(QString(), t), QStringLiteral("1700000000000-0000-") + kZeroNode);
    EXPECT_EQ(stampOrBackfill(QStringLiteral("s"), t), QStringLiteral("s"));
}

struct ClockTest : ::testing::Test {
    std::int64_t wall = 1'000'000;
    HlcClock clock{nullptr, [this] { return wall; }};
    ClockTest() { clock.setNode(kNode); }
};

TEST_F(ClockTest, StampsGrowAcrossWallClockJumpsBackwards) {
    QString last;
    const std::int64_t walls[] = {1'000'000, 1'000'000, 1'000'005, 999'000, 999'000, 1'000'005,
                                  1'000'006, 500, 2'000'000};
    for (std::int64_t w : walls) {
        wall = w;
        const QString s = clock.nowText();
        EXPECT_GT(compareStamps(s, last), 0) << s.toStdString();
        last = s;
    }
    wall = 3'000'000;
    clock.now();
    const HlcStamp a = clock.now();
    EXPECT_EQ(a.physicalMs, 3'000'000);
    EXPECT_EQ(a.counter, 1) << "same millisecond gives the next counter";
    wall = 2'000'000; // moved back
    const HlcStamp b = clock.now();
    EXPECT_EQ(b.physicalMs, 3'000'000);
    EXPECT_EQ(b.counter, 2);
    EXPECT_EQ(b.node, kNode);
}

TEST_F(ClockTest, CounterRollsOverIntoTheNextMillisecond) {
    clock.restore(wall, 0xFFFE, 0);
    EXPECT_EQ(clock.now(), (HlcStamp{wall, 0xFFFF, kNode}));
    EXPECT_EQ(clock.now(), (HlcStamp{wall + 1, 0, kNode}));
    EXPECT_EQ(clock.now(), (HlcStamp{wall + 1, 1, kNode}));
}

TEST_F(ClockTest, ObserveAdoptsNewerRemoteStamps) {
    const QString other = QStringLiteral("ffffffffffffffffffffffffffffffff");
    clock.observe(formatHlc({5'000'000, 7, other}));
    EXPECT_EQ(clock.lastMs(), 5'000'000);
    EXPECT_EQ(clock.counter(), 7);
    EXPECT_EQ(clock.now(), (HlcStamp{5'000'000, 8, kNode}));
    // Same millisecond, higher counter: taken; lower or older: ignored.
    clock.observe(formatHlc({5'000'000, 20, other}));
    EXPECT_EQ(clock.counter(), 20);
    clock.observe(formatHlc({5'000'000, 3, other}));
    clock.observe(formatHlc({4'000'000, 99, other}));
    EXPECT_EQ(clock.counter(), 20);
    // Malformed texts change nothing, upper-case hex included.
    clock.observe(QStringLiteral("9000000000000-00FF-") + other);
    clock.observe(QStringLiteral("garbage"));
    EXPECT_EQ(clock.lastMs(), 5'000'000);
}

TEST_F(ClockTest, OffsetKeepsAClockWithinTheHourAndPullsBackBeyond) {
    const std::int64_t s = 10'000'000;
    clock.restore(s + 3'600'000, 4, 0);
    clock.setOffset(s);
    EXPECT_EQ(clock.lastMs(), s + 3'600'000);
    EXPECT_EQ(clock.counter(), 4);
    EXPECT_EQ(clock.offsetMs(), s - wall);

    clock.restore(s + 3'600'001, 4, 0);
    clock.setOffset(s);
    EXPECT_EQ(clock.lastMs(), s);
    EXPECT_EQ(clock.counter(), 0);

    clock.restore(s - 1, 4, 0);
    clock.setOffset(s);
    EXPECT_EQ(clock.lastMs(), s);
    // The offset moves wall time to the server's.
    // Wall time plus the offset is now the server's time, where the clock already sits.
    EXPECT_EQ(clock.now(), (HlcStamp{s, 1, kNode}));
}

TEST(HlcClockPersistence, LastTextRoundTrips) {
    std::int64_t ms = -1;
    int counter = -1;
    EXPECT_EQ(HlcClock::lastText(1234, 31), QStringLiteral("1234-1f"));
    HlcClock::parseLastText(QStringLiteral("77-ff"), ms, counter);
    EXPECT_EQ(ms, 77);
    EXPECT_EQ(counter, 255);
    HlcClock::parseLastText(QStringLiteral("77"), ms, counter);
    EXPECT_EQ(ms, 0);
    EXPECT_EQ(counter, 0);
    HlcClock::parseLastText(QStringLiteral("x-zz"), ms, counter);
    EXPECT_EQ(ms, 0);
    EXPECT_EQ(counter, 0);
    HlcClock::parseLastText(std::nullopt, ms, counter);
    EXPECT_EQ(ms, 0);
}

TEST(HlcClockPersistence, SurvivesAReopenAndCoalescesWrites) {
    QTemporaryDir dir;
    std::int64_t wall = 1'700'000'000'000;
    QString lastStamp;
    {
        JournalDatabase db(dir.path());
        SyncStore store(db);
        HlcClock clock(&store, [&] { return wall; });
        test::waitFor(clock.restoreFromStore(kNode));

        int metaWrites = 0;
        QObject::connect(&db, &JournalDatabase::tablesChanged, [&](const QSet<QString> &t) {
            if (t.contains(QStringLiteral("sync_meta")))
                ++metaWrites;
        });
        // A thousand stamps in one step cost one persist: one write of both keys.
        for (int i = 0; i < 1000; ++i)
            lastStamp = clock.nowText();
        clock.setOffset(wall - 5);
        ASSERT_TRUE(test::waitUntil([&] { return metaWrites >= 1; }));
        // Nothing else is pending: one more database round trip shows no second write.
        test::waitFor(store.getMeta(QStringLiteral("hlc_last")));
        EXPECT_EQ(metaWrites, 1);
        EXPECT_EQ(test::waitFor(store.getMeta(QStringLiteral("hlc_offset_ms"))), QStringLiteral("-5"));
    }
    {
        JournalDatabase db(dir.path());
        SyncStore store(db);
        wall = 1'600'000'000'000; // the computer's clock went back while the app was closed
        HlcClock clock(&store, [&] { return wall; });
        test::waitFor(clock.restoreFromStore(kNode));
        EXPECT_EQ(test::waitFor(store.getMeta(QStringLiteral("hlc_device"))), kNode);
        EXPECT_EQ(clock.offsetMs(), -5);
        const QString next = clock.nowText();
        EXPECT_GT(compareStamps(next, lastStamp), 0) << next.toStdString() << " after " << lastStamp.toStdString();
    }
}

TEST(HlcClockPersistence, BatchDefersTheWriteUntilItEndsEvenOnFailure) {
    QTemporaryDir dir;
    JournalDatabase db(dir.path());
    SyncStore store(db);
    HlcClock clock(&store, [] { return std::int64_t(42'000); });
    test::waitFor(store.ensureTables());
    int metaWrites = 0;
    QObject::connect(&db, &JournalDatabase::tablesChanged, [&](const QSet<QString> &t) {
        metaWrites += t.contains(QStringLiteral("sync_meta"));
    });
    EXPECT_THROW(test::waitFor(clock.runInClockBatch<void>([&]() -> QCoro::Task<> {
                     clock.now();
                     co_await store.countOutbox(); // lets deferred steps run
                     clock.now();
                     EXPECT_EQ(metaWrites, 0);
                     throw std::runtime_error("pull failed");
                 })),
                 std::runtime_error);
    EXPECT_EQ(metaWrites, 1);
    EXPECT_EQ(test::waitFor(store.getMeta(QStringLiteral("hlc_last"))), QStringLiteral("42000-1"));
}

} // namespace
} // namespace qn
