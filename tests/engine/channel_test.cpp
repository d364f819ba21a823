/*
 * Checks that calls and raw messages sent through a BinaryMessenger are answered later, from the
 * event loop, and that failures reach the caller as typed exceptions. Two MethodChannels sharing
 * one messenger and one name play host and app.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "tests/support/wait.h"

#include "engine/method_channel.h"

namespace qn {
namespace {

TEST(MethodChannel, HandlerAnswersAsynchronously) {
    BinaryMessenger messenger;
    MethodChannel host(messenger, "quillnest/activity");
    // The call is taken by value, so it lives in the coroutine's own frame.
    host.setMethodCallHandler([](MethodCall call) -> QCoro::Task<EncodableValue> {
        if (call.method == "begin")
            co_return std::int32_t{7};
        if (call.method == "fail")
            throw PlatformException("boom", "it broke");
        throw MissingPluginException("unknown method");
    });
    MethodChannel app(messenger, "quillnest/activity");
    EXPECT_EQ(test::waitFor(app.invokeMethod("begin", EncodableMap{{"reason", "x"}})),
              EncodableValue(std::int32_t{7}));
    // Caught by hand and not with EXPECT_THROW, because the code has to survive the trip as well
    // as the type.
    try {
        test::waitFor(app.invokeMethod("fail"));
        FAIL();
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.code, "boom");
    }
    EXPECT_THROW(test::waitFor(app.invokeMethod("other")), MissingPluginException);
}

TEST(MethodChannel, MissingHostFailsAsMissingPlugin) {
    BinaryMessenger messenger;
    MethodChannel app(messenger, "quillnest/appearance");
    EXPECT_THROW(test::waitFor(app.invokeMethod("accessibility")), MissingPluginException);
}

TEST(BinaryMessenger, DroppedReplyAnswersNone) {
    BinaryMessenger messenger;
    // The handler lets its Reply go without calling it; the sender must still hear back, with
    // nullopt.
    messenger.setMessageHandler("c", [](const QByteArray &, BinaryMessenger::Reply) {});
    bool answered = false;
    // Starts with a value, so an empty result proves that the callback wrote it.
    std::optional<QByteArray> got = QByteArray("x");
    messenger.send("c", "hi", [&](std::optional<QByteArray> r) {
        answered = true;
        got = r;
    });
    // Bounded, so a lost reply fails the test and does not hang it.
    for (int i = 0; i < 5 && !answered; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(got.has_value());
}

TEST(BinaryMessenger, RepliesAreNotSynchronous) {
    BinaryMessenger messenger;
    messenger.setMessageHandler("c", [](const QByteArray &m, BinaryMessenger::Reply r) { r(m); });
    bool answered = false;
    messenger.send("c", "hi", [&](std::optional<QByteArray>) { answered = true; });
    // Must be checked before events are processed: the handler replies at once, yet the sender may
    // not see it inside send.
    EXPECT_FALSE(answered);
    for (int i = 0; i < 5 && !answered; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(answered);
}

} // namespace
} // namespace qn
