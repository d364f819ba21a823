#include <chrono>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "engine/font_warm_up.h"

namespace qn {
namespace {

// A process that ends without waiting for the read (a second launch handing over to the
// first) ends normally instead of aborting on a thread left running.
TEST(FontconfigWarmUp, aProcessThatNeverWaitsStillEndsNormally) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            startFontconfigWarmUp();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// One process, one warm-up.
TEST(FontconfigWarmUp, awaitingBeforeAnyStartReturnsAtOnceAndStartingTwiceReadsOnce) {
    awaitFontconfigWarmUp();
    startFontconfigWarmUp();
    startFontconfigWarmUp();
    // Several threads may wait for it (the font registration and a quit), each returns.
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([] { awaitFontconfigWarmUp(); });
    for (std::thread &t : waiters)
        t.join();
    awaitFontconfigWarmUp();
    // The configuration read is the current one, with the system's fonts in it, so the
    // font database's fill finds them without reading it again.
    FcConfig *config = FcConfigGetCurrent();
    ASSERT_NE(config, nullptr);
    FcFontSet *system = FcConfigGetFonts(config, FcSetSystem);
    ASSERT_NE(system, nullptr);
    EXPECT_GT(system->nfont, 0);
}

// The first work runs on the warm-up's own thread, a later one on a thread of its own,
// each while the process goes on; in a process without a warm-up, on a thread of its own.
TEST(FontconfigWarmUp, eachWorkRunsOnAThreadOfItsOwnTheFirstOnTheWarmUps) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool warmedUp : {true, false}) {
        SCOPED_TRACE(warmedUp);
        EXPECT_EXIT(
            {
                if (warmedUp)
                    startFontconfigWarmUp();
                std::promise<std::thread::id> first;
                std::promise<std::thread::id> second;
                runOnFontThread([&first] { first.set_value(std::this_thread::get_id()); });
                runOnFontThread([&second] { second.set_value(std::this_thread::get_id()); });
                const std::thread::id one = first.get_future().get();
                const std::thread::id two = second.get_future().get();
                const std::thread::id caller = std::this_thread::get_id();
                std::exit(one != caller && two != caller && one != two ? 0 : 3);
            },
            testing::ExitedWithCode(0), "");
    }
}

// A process that ends right after handing its work over ends normally, whether the
// warm-up's thread has begun the work (the end waits for it) or not (it is dropped).
TEST(FontconfigWarmUp, aProcessThatEndsBeforeTheWorkEndsNormally) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            startFontconfigWarmUp();
            runOnFontThread([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace qn
