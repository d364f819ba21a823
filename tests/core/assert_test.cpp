/*
 * Checks what QN_ASSERT does when its condition holds and when it breaks. The fixture routes the
 * log into a list, so a test can compare the logged lines with the action that ran.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include "core/assert.h"
#include "core/log.h"

namespace qn {
namespace {

struct Assertions : ::testing::Test {
    QStringList lines;
    void SetUp() override {
        setLogSink([this](const QString &line) { lines << line; });
    }
    // The sink captures this, so it is replaced before the fixture is destroyed.
    void TearDown() override { setLogSink({}); }
};

int halve(int even) {
    QN_ASSERT(even % 2 == 0, return -1);
    return even / 2;
}

TEST_F(Assertions, AHeldInvariantLogsNothingAndGoesOn) {
    EXPECT_EQ(halve(8), 4);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(Assertions, ABrokenOneLogsConditionFileAndLineThenRunsTheAction) {
    EXPECT_EQ(halve(7), -1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("afirmação falhou: \"even % 2 == 0\" em ")))
        << lines[0].toStdString();
    // 19 is the line of the QN_ASSERT in halve; moving that statement means changing the number
    // here.
    EXPECT_TRUE(lines[0].contains(QStringLiteral("assert_test.cpp:19"))) << lines[0].toStdString();
}

TEST_F(Assertions, BreakAndContinueReachTheCallersLoop) {
    QList<int> kept;
    for (int i = 0; i < 10; ++i) {
        QN_ASSERT(i != 2, continue);
        QN_ASSERT(i != 5, break);
        kept << i;
    }
    EXPECT_EQ(kept, (QList<int>{0, 1, 3, 4}));
    // 2 logs and is skipped, 5 logs and ends the loop.
    EXPECT_EQ(lines.size(), 2);
}

} // namespace
} // namespace qn
