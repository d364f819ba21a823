/*
 * Calls the host's activity and appearance channels the way the application would, over two joined
 * messengers in one process. The host side sits on one end and a MethodChannel of the same name on
 * the other; test::waitFor turns a pending reply into a value or an exception. Activities are
 * known by the integer tokens that "begin" hands out and "end" takes back, so the order of calls
 * inside a test matters.
 */
#include <gtest/gtest.h>

#include "engine/method_channel.h"
#include "host/linux/activity_channel.h"
#include "host/linux/appearance_channel.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// Declared first in each test and so destroyed last, after the channels built on its two ends.
struct Pair {
    BinaryMessenger app, host;
    Pair() { BinaryMessenger::pair(app, host); }
};

TEST(HostActivityChannel, EndWithUnknownTokenIsNullAndOtherMethodsAreNotImplemented) {
    Pair p;
    host::ActivityChannel channel(p.host);
    MethodChannel app(p.app, "quillnest/activity");
    // No "begin" has run, so token 9 belongs to no activity; the answer is null, as it is below
    // for arguments that are not a map.
    EXPECT_EQ(test::waitFor(app.invokeMethod("end", EncodableMap{{"token", std::int64_t{9}}})),
              EncodableValue());
    EXPECT_EQ(test::waitFor(app.invokeMethod("end", EncodableValue("junk"))), EncodableValue());
    EXPECT_THROW(test::waitFor(app.invokeMethod("pause")), MissingPluginException);
}

// The test's own session bus has no screen saver and the machine no logind to ask:
// the operations run anyway, so "begin" gives a token to end later, never an error.
TEST(HostActivityChannel, BeginGivesIncreasingTokensEvenWithoutAnInhibitService) {
    Pair p;
    host::ActivityChannel channel(p.host);
    MethodChannel app(p.app, "quillnest/activity");
    const auto first =
        test::waitFor(app.invokeMethod("begin", EncodableMap{{"reason", "Quillnest: backup"}}));
    const auto second = test::waitFor(app.invokeMethod("begin", EncodableMap{}));
    const auto third = test::waitFor(app.invokeMethod("begin"));
    EXPECT_EQ(first.asInteger(), 1);
    EXPECT_EQ(second.asInteger(), 2);
    EXPECT_EQ(third.asInteger(), 3);
    EXPECT_EQ(channel.openActivities(), 3);
    test::waitFor(app.invokeMethod("end", EncodableMap{{"token", std::int64_t{2}}}));
    EXPECT_EQ(channel.openActivities(), 2);
    test::waitFor(app.invokeMethod("end", EncodableMap{{"token", std::int64_t{2}}}));
    // Activity 1 is still open here, so the unchanged count shows that the text "1" is not taken
    // as the number.
    test::waitFor(app.invokeMethod("end", EncodableMap{{"token", "1"}}));
    EXPECT_EQ(channel.openActivities(), 2) << "a second end and a token as text change nothing";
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
    // Just the types are checked, since the values depend on the desktop the test runs on.
    EXPECT_TRUE(options.find("increaseContrast")->is<bool>());
    EXPECT_TRUE(options.find("reduceMotion")->is<bool>());
    EXPECT_TRUE(options.find("differentiateWithoutColor")->is<bool>());
}

} // namespace
} // namespace qn
