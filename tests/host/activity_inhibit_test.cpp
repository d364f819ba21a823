#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "engine/method_channel.h"
#include "host/linux/activity_channel.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// The desktop's screen saver, on a connection of its own to the test's private
// session bus: it hands out cookies and notes which ones are given back.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList reasons;
    std::vector<uint> released;

public slots:
    // The reason is added before the cookie is worked out, so the first call gives 100 + 1 = 101
    // and the second 102. Cookies therefore differ from the tokens 1 and 2, and mixing the two up
    // would show.
    uint Inhibit(const QString &application, const QString &reason) {
        reasons << application + ": " + reason;
        return 100 + static_cast<uint>(reasons.size());
    }
    void UnInhibit(uint cookie) { released.push_back(cookie); }
};

TEST(HostActivityInhibit, EachActivityHoldsTheScreenSaverUntilItsEnd) {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "saver");
    ASSERT_TRUE(bus.isConnected()) << "runs under its own session bus";
    FakeScreenSaver saver;
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/ScreenSaver", &saver,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.ScreenSaver"));

    BinaryMessenger app, hostSide;
    BinaryMessenger::pair(app, hostSide);
    MethodChannel activity(app, "quillnest/activity");
    {
        // The inner scope makes the channel's destruction a step of the test, with the saver still
        // registered to receive the last release.
        host::ActivityChannel channel(hostSide);
        const auto a = test::waitFor(
            activity.invokeMethod("begin", EncodableMap{{"reason", "Quillnest: backup"}}));
        const auto b = test::waitFor(activity.invokeMethod("begin"));
        EXPECT_EQ(a.asInteger(), 1);
        EXPECT_EQ(b.asInteger(), 2);
        // The part before the first colon is the application name the host sends. Without a reason
        // in the call, the reason falls back to "Quillnest".
        EXPECT_EQ(saver.reasons,
                  QStringList({"Quillnest: Quillnest: backup", "Quillnest: Quillnest"}));
        test::waitFor(activity.invokeMethod("end", EncodableMap{{"token", std::int64_t{1}}}));
        // The reply to "end" may come before the saver has received its release, so the test waits
        // for that separately.
        ASSERT_TRUE(test::waitUntil([&] { return !saver.released.empty(); }));
        EXPECT_EQ(saver.released, std::vector<uint>{101});
    }
    // The process going ends what is still open.
    ASSERT_TRUE(test::waitUntil([&] { return saver.released.size() == 2; }));
    EXPECT_EQ(saver.released.back(), 102u);

    bus.unregisterService("org.freedesktop.ScreenSaver");
    QDBusConnection::disconnectFromBus("saver");
}

} // namespace
} // namespace qn

#include "activity_inhibit_test.moc"
