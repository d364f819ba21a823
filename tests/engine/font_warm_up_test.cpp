#include <cstdlib>
#include <fontconfig/fontconfig.h>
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

} // namespace
} // namespace qn
