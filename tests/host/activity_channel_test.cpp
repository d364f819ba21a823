#include <gtest/gtest.h>

#include "engine/method_channel.h"
#include "host/linux/activity_channel.h"
#include "host/linux/appearance_channel.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

struct Pair {
    BinaryMessenger app, host;
    Pair() { BinaryMessenger::pair(app, host); }
};

TEST(HostActivityChannel, EndWithUnknownTokenIsNullAndOtherMethodsAreNotImplemented) {
    Pair p;
    host::ActivityChannel channel(p.host);
    MethodChannel app(p.app, "quillnest/activity");
    EXPECT_EQ(test::waitFor(app.invokeMethod("end", EncodableMap{{"token", std::int64_t{9}}})),
              EncodableValue());
    EXPECT_EQ(test::waitFor(app.invokeMethod("end", EncodableValue("junk"))), EncodableValue());
    EXPECT_THROW(test::waitFor(app.invokeMethod("pause")), MissingPluginException);
}

TEST(HostActivityChannel, BeginGivesIncreasingTokensOrAnErrorWithoutInhibitService) {
    Pair p;
    host::ActivityChannel channel(p.host);
    MethodChannel app(p.app, "quillnest/activity");
    try {
        const auto first =
            test::waitFor(app.invokeMethod("begin", EncodableMap{{"reason", "Quillnest: backup"}}));
        const auto second = test::waitFor(app.invokeMethod("begin", EncodableMap{}));
        EXPECT_EQ(first.asInteger(), 1);
        EXPECT_EQ(second.asInteger(), 2);
        EXPECT_EQ(channel.openActivities(), 2);
        test::waitFor(app.invokeMethod("end", EncodableMap{{"token", std::int64_t{1}}}));
        EXPECT_EQ(channel.openActivities(), 1);
    } catch (const PlatformException &e) {
        // A bus without a screen saver or logind: refused, never a fake token.
        EXPECT_EQ(e.code, "unavailable");
        EXPECT_EQ(channel.openActivities(), 0);
    }
}

TEST(HostAppearanceChannel, SetAndAccessibility) {
    Pair p;
    host::AppearanceChannel channel(p.host);
    MethodChannel app(p.app, "quillnest/appearance");
    EXPECT_EQ(test::waitFor(app.invokeMethod("set", EncodableValue("Dark"))), EncodableValue());
    EXPECT_THROW(test::waitFor(app.invokeMethod("set", std::int32_t{1})), MissingPluginException);
    EXPECT_THROW(test::waitFor(app.invokeMethod("other")), MissingPluginException);
    const EncodableValue options = test::waitFor(app.invokeMethod("accessibility"));
    ASSERT_TRUE(options.is<EncodableMap>());
    EXPECT_TRUE(options.find("increaseContrast")->is<bool>());
    EXPECT_TRUE(options.find("reduceMotion")->is<bool>());
    EXPECT_TRUE(options.find("differentiateWithoutColor")->is<bool>());
}

} // namespace
} // namespace qn
