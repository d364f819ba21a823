#include <gtest/gtest.h>

#include "app/store/local_date_time.h"
#include "tests/support/statement_log.h"
#include "tests/sync/sync_device.h"

namespace qn {
namespace {

const QString kUser = QStringLiteral("user-1");
const QString kDeviceA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kDeviceB = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'735'689'600, QTimeZone::utc());

struct PullStatementsTest : ::testing::Test {
    PullStatementsTest() {
        cloud.addUser({kUser, QStringLiteral("Ana"), std::nullopt}, QStringLiteral("id-ana"));
        tagIds.insert(test::waitFor(a.tags.insertTag(QStringLiteral("walks"), kNow)).id);
        tagIds.insert(test::waitFor(a.tags.insertTag(QStringLiteral("rain"), kNow)).id);
        a.start();
        a.sync();
        b.start();
        // B pulls when asked only, so that each cycle below is the one that pulls.
        b.engine->live().disconnectChannel();
        b.sync();
    }

    // Entries with both tags, written on A and sent.
    void writeOnA(int n) {
        for (int i = 0; i < n; ++i) {
            EntryDraft draft;
            draft.entryAt = LocalDateTime(2025, 1, 1 + i, 21, 30);
            draft.title = QStringLiteral("Day %1").arg(written);
            draft.content = QStringLiteral("What happened on day %1.").arg(written);
            draft.tagIds = tagIds;
            test::waitFor(a.entries.insertEntry(draft, kNow));
            ++written;
        }
        a.sync();
        ASSERT_EQ(a.pending(), 0);
    }

    // The statements of B's whole cycle that pulls what A sent.
    QStringList cycleOnB() {
        test::StatementLog log(b.db);
        b.sync();
        b.settle();
        return log.stop();
    }

    test::FakeCloud cloud;
    test::SyncDevice a{cloud, kUser, kDeviceA};
    test::SyncDevice b{cloud, kUser, kDeviceB};
    QSet<std::int64_t> tagIds;
    int written = 0;
};

// A pulled entry with its two tags is looked up once, written once, linked, and its
// tombstone cleared; the cycle's own reads and writes (the outbox, the cursor, the
// clock) come once per cycle, however many records the pull brings.
TEST_F(PullStatementsTest, APulledRecordCostsEachLookupAndWriteOnce) {
    const QStringList idle = cycleOnB();

    writeOnA(1);
    const QStringList one = cycleOnB();
    EXPECT_EQ(b.journal(), a.journal());

    constexpr int kMany = 10;
    writeOnA(kMany);
    const QStringList many = cycleOnB();
    EXPECT_EQ(b.journal(), a.journal());

    const int perRecord = (many.size() - one.size()) / (kMany - 1);
    const int cycle = one.size() - perRecord;
    RecordProperty("statementsPerPulledRecord", perRecord);
    RecordProperty("statementsOfACyclePullingOne", static_cast<int>(one.size()));
    EXPECT_LE(perRecord, 9) << many.join(QLatin1Char('\n')).toStdString();
    EXPECT_LE(cycle - idle.size(), 4) << one.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace qn
