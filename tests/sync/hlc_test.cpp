/*
 * Checks the text form and order of stamps, how the clock issues and absorbs them, and how its
 * state survives in the sync_meta table. The stamp tests are plain calls, while the ClockTest ones
 * run a clock with no store over a wall time set by hand, so that exact stamps can be expected.
 * The persistence tests put a SyncStore over a JournalDatabase in a temporary directory and wait
 * on its tasks. A later stamp must compare greater even when the wall clock steps back or the app
 * restarts; only setOffset may pull a clock back, when it is far ahead of the server.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/store/day_keys.h"
#include "app/store/format_error.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/hlc_stamp.h"
#include "app/sync/sync_store.h"
#include "core/log.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// The node part must be exactly 32 lower-case hex digits; the bad texts below include this one in
// upper case and with a digit too many.
const QString kNode = QStringLiteral("0123456789abcdef0123456789abcdef");

TEST(HlcStamp, TextFormParseAndOrder) {
    const HlcStamp s{1735689600123, 31, kNode};
    // The time takes thirteen decimal digits and the counter four lower-case hex digits, so 31 is
    // written 001f.
    EXPECT_EQ(formatHlc(s), QStringLiteral("1735689600123-001f-") + kNode);
    EXPECT_EQ(parseHlc(formatHlc(s)), s);
    EXPECT_EQ(formatHlc(HlcStamp{0, 0, QString::fromLatin1(kZeroNode)}),
              QStringLiteral("0000000000000-0000-00000000000000000000000000000000"));
    // Zero-node back-filled stamps parse like any other.
    const QString backfill = QStringLiteral("1700000123000-0000-00000000000000000000000000000000");
    EXPECT_EQ(parseHlc(backfill).physicalMs, 1700000123000);

    // Each text breaks one rule: upper-case counter, twelve-digit time, upper-case node, wrong
    // separator, nothing at all, and a node of 33 digits.
    for (const QString &bad : {QStringLiteral("1735689600123-001F-") + kNode,
                               QStringLiteral("173568960012-001f-") + kNode,
                               QStringLiteral("1735689600123-001f-") + kNode.toUpper(),
                               QStringLiteral("1735689600123_001f-") + kNode, QString(),
                               QStringLiteral("1735689600123-001f-") + kNode + "0"}) {
        EXPECT_FALSE(isHlcText(bad)) << bad.toStdString();
        try {
            parseHlc(bad);
            // Reached only when parseHlc returns instead of throwing.
            ADD_FAILURE();
        } catch (const FormatError &e) {
            EXPECT_STREQ(e.what(), "carimbo HLC fora da forma");
        }
    }
    // Padding makes text order the numeric order.
    EXPECT_LT(compareStamps(formatHlc({999'999'999'999, 0, kNode}),
                            formatHlc({1'000'000'000'000, 0, kNode})),
              0);
    // With equal times the counter decides, up to its largest value.
    EXPECT_LT(compareStamps(formatHlc({5, 0xfffe, kNode}), formatHlc({5, 0xffff, kNode})), 0);
    // A missing side loses to the present one, whose text comes back unchecked: neither "a" nor
    // "b" is a stamp.
    EXPECT_EQ(newerStampText(std::nullopt, QStringLiteral("b")), QStringLiteral("b"));
    EXPECT_EQ(newerStampText(QStringLiteral("a"), std::nullopt), QStringLiteral("a"));
    EXPECT_EQ(newerStampText(formatHlc({1, 0, kNode}), formatHlc({2, 0, kNode})),
              formatHlc({2, 0, kNode}));
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1700000000000);
    // An empty stamp is replaced by one made from the date, with counter 0 and the zero node, so
    // it sorts below a stamp of a real node in the same millisecond. A text that is not empty
    // comes back as it is.
    EXPECT_EQ(stampOrBackfill(QString(), t), QStringLiteral("1700000000000-0000-") + kZeroNode);
    EXPECT_EQ(stampOrBackfill(QStringLiteral("s"), t), QStringLiteral("s"));
}

// The clock reads wall through the lambda on each call, so assigning wall is enough to move time.
// The node is set before a test starts because every stamp carries it.
struct ClockTest : ::testing::Test {
    std::int64_t wall = 1'000'000;
    HlcClock clock{nullptr, [this] { return wall; }};
    ClockTest() { clock.setNode(kNode); }
};

TEST_F(ClockTest, StampsGrowAcrossWallClockJumpsBackwards) {
    QString last;
    // Covers standing still, stepping forward and falling back. After 1,000,005 the two readings
    // of 999,000 keep that time with counters 1 and 2, the next 1,000,005 gives counter 3, and
    // 1,000,006 starts again at 0.
    const std::int64_t walls[] = {1'000'000, 1'000'000, 1'000'005, 999'000,  999'000,
                                  1'000'005, 1'000'006, 500,       2'000'000};
    for (std::int64_t w : walls) {
        wall = w;
        const QString s = clock.nowText();
        EXPECT_GT(compareStamps(s, last), 0) << s.toStdString();
        last = s;
    }
    wall = 3'000'000;
    // Takes counter 0 of the new millisecond, so the stamp kept below has counter 1.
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
    // Starts one below the counter's ceiling. The wall time never moves here, so after the
    // rollover the clock runs one millisecond ahead of it and goes on counting from there.
    clock.restore(wall, 0xFFFE, 0);
    EXPECT_EQ(clock.now(), (HlcStamp{wall, 0xFFFF, kNode}));
    EXPECT_EQ(clock.now(), (HlcStamp{wall + 1, 0, kNode}));
    EXPECT_EQ(clock.now(), (HlcStamp{wall + 1, 1, kNode}));
}

TEST_F(ClockTest, ObserveAdoptsNewerRemoteStamps) {
    const QString other = QStringLiteral("ffffffffffffffffffffffffffffffff");
    // The wall time is 1,000,000, so the remote stamp is far ahead. The clock takes over its time
    // and counter but not its node: the next own stamp is 5,000,000 with counter 8 and kNode.
    clock.observe(formatHlc({5'000'000, 7, other}));
    EXPECT_EQ(clock.lastMs(), 5'000'000);
    EXPECT_EQ(clock.counter(), 7);
    EXPECT_EQ(clock.now(), (HlcStamp{5'000'000, 8, kNode}));
    // Same millisecond, higher counter: taken; lower or older: ignored.
    clock.observe(formatHlc({5'000'000, 20, other}));
    EXPECT_EQ(clock.counter(), 20);
    clock.observe(formatHlc({5'000'000, 3, other}));
    // Time is compared before the counter, so 99 in an older millisecond does not count as newer
    // than 20.
    clock.observe(formatHlc({4'000'000, 99, other}));
    EXPECT_EQ(clock.counter(), 20);
    // Malformed texts change nothing, upper-case hex included.
    clock.observe(QStringLiteral("9000000000000-00FF-") + other);
    clock.observe(QStringLiteral("garbage"));
    // 9000000000000 would have been the newest time by far, so an unchanged value shows that the
    // text was refused and not merely found older.
    EXPECT_EQ(clock.lastMs(), 5'000'000);
}

TEST_F(ClockTest, OffsetKeepsAClockWithinTheHourAndPullsBackBeyond) {
    const std::int64_t s = 10'000'000;
    // Exactly one hour (3,600,000 ms) ahead of the server is still accepted, so time and counter
    // stay. Only the offset changes, to 10,000,000 - 1,000,000 = 9,000,000.
    clock.restore(s + 3'600'000, 4, 0);
    clock.setOffset(s);
    EXPECT_EQ(clock.lastMs(), s + 3'600'000);
    EXPECT_EQ(clock.counter(), 4);
    EXPECT_EQ(clock.offsetMs(), s - wall);

    // One millisecond more and the clock is set to the server's time with counter 0.
    clock.restore(s + 3'600'001, 4, 0);
    clock.setOffset(s);
    EXPECT_EQ(clock.lastMs(), s);
    EXPECT_EQ(clock.counter(), 0);

    // A clock behind the server is moved up to it. The counter starts again too: the stamp issued
    // below has counter 1, not 5.
    clock.restore(s - 1, 4, 0);
    clock.setOffset(s);
    EXPECT_EQ(clock.lastMs(), s);
    // The offset moves wall time to the server's.
    // Wall time plus the offset is now the server's time, where the clock already sits.
    EXPECT_EQ(clock.now(), (HlcStamp{s, 1, kNode}));
}

TEST_F(ClockTest, NeverIssuesAStampPastTheLargestThirteenDigitTime) {
    const std::int64_t max = HlcClock::kMaxPhysicalMs;
    const QString other = QStringLiteral("ffffffffffffffffffffffffffffffff");
    // Puts the clock at wall, so a refused stamp shows as an unchanged lastMs.
    clock.now();
    // The very last stamp of the range is not absorbed: nothing could follow it.
    clock.observe(QStringLiteral("9999999999999-ffff-") + other);
    EXPECT_EQ(clock.lastMs(), wall);
    EXPECT_TRUE(isHlcText(clock.nowText()));
    // One before it is; the clock issues the last stamp, then refuses.
    clock.observe(QStringLiteral("9999999999999-fffe-") + other);
    EXPECT_EQ(clock.nowText(), QStringLiteral("9999999999999-ffff-") + kNode);
    // Rolling over here would need a fourteenth digit, which would break the fixed width that text
    // order relies on. The refused call leaves the clock where it was.
    EXPECT_THROW(clock.now(), HlcClockExhausted);
    EXPECT_EQ(clock.lastMs(), max);

    // A system clock or offset beyond the range never overflows into a bad stamp.
    struct Case {
        std::int64_t system;
        std::int64_t offset;
    } cases[] = {{INT64_MAX, 0},
                 {INT64_MAX, INT64_MAX},
                 {1'700'000'000'000, INT64_MAX},
                 {1'700'000'000'000, INT64_MIN},
                 {INT64_MIN, INT64_MIN},
                 {-5, 0}};
    // System time plus offset can leave the 64-bit range, as INT64_MAX + INT64_MAX does, and
    // signed overflow is undefined in C++. The checks ask only for a stamp within range and of
    // valid form, not for a certain time.
    for (const Case &c : cases) {
        std::int64_t system = c.system;
        HlcClock hostile(nullptr, [&] { return system; });
        hostile.setNode(kNode);
        hostile.restore(0, 0, c.offset);
        const HlcStamp s = hostile.now();
        EXPECT_GE(s.physicalMs, 0) << c.system << " " << c.offset;
        EXPECT_LE(s.physicalMs, max) << c.system << " " << c.offset;
        EXPECT_TRUE(isHlcText(formatHlc(s)));
    }
    // A server time outside the range is not adopted.
    clock.restore(5'000, 1, 0);
    // One value lies above the range and one just below zero. The offset was restored as 0, so
    // finding 0 afterwards shows that neither was taken.
    clock.setOffset(INT64_MAX);
    clock.setOffset(-1);
    EXPECT_EQ(clock.offsetMs(), 0);
    EXPECT_EQ(clock.lastMs(), 5'000);
}

TEST(HlcClockPersistence, LastTextParsesStrictly) {
    struct Case {
        const char *text;
        bool ok;
        std::int64_t ms;
        int counter;
    } cases[] = {
        {"77-ff", true, 77, 255},
        {"9999999999999-ffff", true, 9'999'999'999'999, 0xffff},
        {"0-0", true, 0, 0},
        {"77--5", false, 0, 0},            // a negative counter
        {"77-1-2", false, 0, 0},           // more than two fields
        {"99999999999999-0", false, 0, 0}, // 14 digits
        {"77-10000", false, 0, 0},         // counter past ffff
        {"77-FF", false, 0, 0},
        {"+77-1", false, 0, 0},
        {" 77-1", false, 0, 0},
        {"-77-1", false, 0, 0},
        {"77-", false, 0, 0},
        {"77", false, 0, 0},
    };
    for (const Case &c : cases) {
        // Both outputs start at -1, so the zeros expected in the failing rows prove that a refused
        // text still overwrites them.
        std::int64_t ms = -1;
        int counter = -1;
        EXPECT_EQ(HlcClock::parseLastText(QString::fromLatin1(c.text), ms, counter), c.ok)
            << c.text;
        EXPECT_EQ(ms, c.ms) << c.text;
        EXPECT_EQ(counter, c.counter) << c.text;
    }
    // Negative offsets are valid, since the local clock may be ahead of the server. The largest
    // 64-bit number is refused although it would fit the type.
    EXPECT_EQ(HlcClock::parseOffsetText(QStringLiteral("-5")), -5);
    EXPECT_EQ(HlcClock::parseOffsetText(QStringLiteral("9223372036854775807")), std::nullopt);
    EXPECT_EQ(HlcClock::parseOffsetText(QStringLiteral("1e3")), std::nullopt);
}

TEST(HlcClockPersistence, HostileStoredValuesGiveAFreshClockAndAreLogged) {
    QTemporaryDir dir;
    JournalDatabase db(dir.path());
    SyncStore store(db);
    // The bad values are planted before any clock exists, so the tables are created by hand first.
    test::waitFor(store.ensureTables());
    test::waitFor(store.setMeta(QStringLiteral("hlc_last"), QStringLiteral("99999999999999-0")));
    test::waitFor(
        store.setMeta(QStringLiteral("hlc_offset_ms"), QStringLiteral("9223372036854775807")));
    QStringList lines;
    // The sink refers to a local list, so it is taken out again as soon as the restore is done.
    setLogSink([&](const QString &l) { lines.append(l); });
    const std::int64_t wall = 1'700'000'000'000;
    HlcClock clock(&store, [&] { return wall; });
    test::waitFor(clock.restoreFromStore(QStringLiteral("../../not-a-device")));
    setLogSink({});
    EXPECT_EQ(clock.lastMs(), 0);
    EXPECT_EQ(clock.offsetMs(), 0);
    // A device text that is no uid is replaced by a new one, which is also stored, so the next
    // start finds a valid node.
    EXPECT_TRUE(isUid(clock.node())) << clock.node().toStdString();
    EXPECT_EQ(test::waitFor(store.getMeta(QStringLiteral("hlc_device"))), clock.node());
    const QString prefix =
        QStringLiteral("sync: valor guardado do relógio inválido, usado um novo: ");
    // One line for each refused key, in this order; the line names the key and leaves out the bad
    // value.
    EXPECT_EQ(lines,
              (QStringList{prefix + "hlc_device", prefix + "hlc_last", prefix + "hlc_offset_ms"}));
    const HlcStamp s = clock.now();
    EXPECT_EQ(s.physicalMs, wall);
    EXPECT_TRUE(isHlcText(formatHlc(s)));
}

TEST(HlcClockPersistence, LastTextRoundTrips) {
    std::int64_t ms = -1;
    int counter = -1;
    // Unlike in a stamp, nothing is padded here; the counter is still hex, so 31 becomes 1f.
    EXPECT_EQ(HlcClock::lastText(1234, 31), QStringLiteral("1234-1f"));
    HlcClock::parseLastText(QStringLiteral("77-ff"), ms, counter);
    EXPECT_EQ(ms, 77);
    EXPECT_EQ(counter, 255);
    // The variables still hold 77 and 255 from the call before, so the zeros show that a bad text
    // resets both.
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
        // Connected after the restore, so that writes made by the restore stay out of the count.
        QObject::connect(&db, &JournalDatabase::tablesChanged, [&](const QSet<QString> &t) {
            if (t.contains(QStringLiteral("sync_meta")))
                ++metaWrites;
        });
        // A thousand stamps in one step cost one persist: one write of both keys.
        for (int i = 0; i < 1000; ++i)
            lastStamp = clock.nowText();
        // The event loop has not run since the first stamp, so the stamps and this offset end up
        // in the same pending write. The server is 5 ms behind, well within the hour, so the last
        // stamp stays.
        clock.setOffset(wall - 5);
        ASSERT_TRUE(test::waitUntil([&] { return metaWrites >= 1; }));
        // Nothing else is pending: one more database round trip shows no second write.
        test::waitFor(store.getMeta(QStringLiteral("hlc_last")));
        EXPECT_EQ(metaWrites, 1);
        EXPECT_EQ(test::waitFor(store.getMeta(QStringLiteral("hlc_offset_ms"))),
                  QStringLiteral("-5"));
    }
    {
        // The first database was closed at the end of its block, so the clock can only learn its
        // state from what was stored.
        JournalDatabase db(dir.path());
        SyncStore store(db);
        wall = 1'600'000'000'000; // the computer's clock went back while the app was closed
        HlcClock clock(&store, [&] { return wall; });
        test::waitFor(clock.restoreFromStore(kNode));
        EXPECT_EQ(test::waitFor(store.getMeta(QStringLiteral("hlc_device"))), kNode);
        EXPECT_EQ(clock.offsetMs(), -5);
        // The stamps before the restart used counters 0 to 999 at 1,700,000,000,000. A clock that
        // ignored the stored value would start at the earlier wall time and sort below them.
        const QString next = clock.nowText();
        EXPECT_GT(compareStamps(next, lastStamp), 0)
            << next.toStdString() << " after " << lastStamp.toStdString();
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
    EXPECT_THROW(
        test::waitFor(clock.runInClockBatch<void>([&clock, &store, &metaWrites]() -> QCoro::Task<> {
            // The inner lambda captures nothing and gets pointers as arguments, because a
            // coroutine keeps its parameters in its own frame, while captures live in the lambda
            // object, which may be gone after the first suspension.
            return [](auto *clock, auto *store, auto *metaWrites) -> QCoro::Task<> {
                clock->now();
                co_await store->countOutbox(); // lets deferred steps run
                clock->now();
                EXPECT_EQ(*metaWrites, 0);
                throw std::runtime_error("pull failed");
            }(&clock, &store, &metaWrites);
        })),
        std::runtime_error);
    // The count is right as soon as the exception arrives, so the write is done before the error
    // is passed on.
    EXPECT_EQ(metaWrites, 1);
    // Two stamps in the same millisecond used counters 0 and 1.
    EXPECT_EQ(test::waitFor(store.getMeta(QStringLiteral("hlc_last"))), QStringLiteral("42000-1"));
}

} // namespace
} // namespace qn
