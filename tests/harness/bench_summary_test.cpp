#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>

#include "app/harness/dev_extensions.h"
#include "app/harness/dev_frames.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

TEST(BenchSummary, TimesAreSortedWithTheMedianAtHalfTheCount) {
    const struct {
        std::vector<qint64> times;
        QByteArray json;
    } cases[] = {
        {{}, R"({"n":0})"},
        {{7}, R"({"n":1,"minMs":7,"medianMs":7,"maxMs":7})"},
        {{9, 3}, R"({"n":2,"minMs":3,"medianMs":9,"maxMs":9})"},
        {{5, 1, 4, 2, 3}, R"({"n":5,"minMs":1,"medianMs":3,"maxMs":5})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(encodeOrderedJson(timingSummary(c.times)), c.json);
}

TEST(BenchSummary, FramesGiveTheirWorstAndNinetyNinthPercentileAndThoseOverBudget) {
    EXPECT_EQ(encodeOrderedJson(frameTimingReport({})),
              R"({"frames":0,"buildMaxUs":0,"buildP99Us":0,"rasterMaxUs":0,"rasterP99Us":0,)"
              R"("overBudget":0})");
    // 101 frames: the 99th percentile is the element at round(100 * 0.99) = 99 of the
    // sorted times, the second largest.
    std::vector<FrameTiming> frames;
    for (int i = 0; i <= 100; ++i)
        frames.push_back({.buildUs = i * 10, .rasterUs = 1000});
    frames[3].rasterUs = 16701; // over the budget by its raster time only
    frames[100].buildUs = 20000;
    const QJsonObject report = withoutKeyOrder(frameTimingReport(frames));
    EXPECT_EQ(report.value("frames").toInteger(), 101);
    EXPECT_EQ(report.value("buildMaxUs").toInteger(), 20000);
    EXPECT_EQ(report.value("buildP99Us").toInteger(), 990);
    EXPECT_EQ(report.value("rasterMaxUs").toInteger(), 16701);
    EXPECT_EQ(report.value("rasterP99Us").toInteger(), 1000);
    EXPECT_EQ(report.value("overBudget").toInteger(), 2);
    // A frame exactly at the budget is within it.
    EXPECT_EQ(withoutKeyOrder(frameTimingReport({{.buildUs = 16700, .rasterUs = 16700}}))
                  .value("overBudget")
                  .toInteger(),
              0);
}

// Every paint of the window is one frame, reported once, and the wait for the end of a
// frame resumes after it.
TEST(BenchFrames, EachPaintOfTheWindowIsOneReportedFrame) {
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.windowHandle()->isExposed(); }));
    FrameClock &clock = FrameClock::instance();
    clock.attach(window.windowHandle());
    std::vector<FrameTiming> seen;
    const int id = clock.addTimingsListener([&](const FrameTiming &t) { seen.push_back(t); });
    const qint64 before = clock.framesSeen();
    EXPECT_TRUE(test::waitFor(clock.waitEndOfFrame(5000)));
    EXPECT_GE(clock.framesSeen(), before + 1);
    EXPECT_EQ(qint64(seen.size()), clock.framesSeen() - before);
    for (const FrameTiming &t : seen) {
        EXPECT_GE(t.buildUs, 0);
        EXPECT_GE(t.rasterUs, 0);
    }
    clock.removeTimingsListener(id);
    const std::size_t counted = seen.size();
    EXPECT_TRUE(test::waitFor(clock.waitEndOfFrame(5000)));
    EXPECT_EQ(seen.size(), counted) << "a removed listener hears nothing more";
    clock.attach(nullptr);
}

} // namespace
} // namespace qn
