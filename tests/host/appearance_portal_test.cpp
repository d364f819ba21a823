#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMap>

#include "engine/method_channel.h"
#include "host/linux/appearance_channel.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// The desktop's settings portal, on a connection of its own to the test's private
// session bus.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Keyed by namespace and key joined with a slash. Read looks the value up on every call, so a
    // test changes the portal's answer by writing here.
    QMap<QString, QVariant> values;

public slots:
    QDBusVariant Read(const QString &ns, const QString &key) {
        // The portal wraps the value in one more variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(values.value(ns + "/" + key))));
    }
};

TEST(HostAppearancePortal, ASettingChangedWhileRunningReachesTheApplication) {
    QDBusConnection portalBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal");
    ASSERT_TRUE(portalBus.isConnected()) << "runs under its own session bus";
    FakePortal portal;
    portal.values["org.freedesktop.appearance/contrast"] = 0u;
    portal.values["org.gnome.desktop.interface/enable-animations"] = true;
    ASSERT_TRUE(portalBus.registerObject("/org/freedesktop/portal/desktop", &portal,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalBus.registerService("org.freedesktop.portal.Desktop"));

    BinaryMessenger app, hostSide;
    BinaryMessenger::pair(app, hostSide);
    MethodChannel appearance(app, "quillnest/appearance");
    std::vector<EncodableValue> changes;
    appearance.setMethodCallHandler([&changes](MethodCall call) -> QCoro::Task<EncodableValue> {
        // The captures live in the outer lambda, not in a coroutine's frame. Handing the pointer
        // and the call to an inner lambda as parameters copies them into the frame, where they
        // last as long as the coroutine.
        return [](auto *changes, MethodCall call) -> QCoro::Task<EncodableValue> {
            if (call.method == "accessibilityChanged")
                changes->push_back(call.arguments);
            co_return EncodableValue();
        }(&changes, std::move(call));
    });
    host::AppearanceChannel channel(hostSide);
    EXPECT_TRUE(channel.isWatchingChanges());
    const EncodableValue first = test::waitFor(appearance.invokeMethod("accessibility"));
    ASSERT_NE(first.find("increaseContrast"), nullptr);
    EXPECT_EQ(*first.find("increaseContrast"), EncodableValue(false));

    // The user turns on high contrast and turns off animations while the app runs.
    portal.values["org.freedesktop.appearance/contrast"] = 1u;
    // Both values are stored before the signal goes out, because the host may read the portal as
    // soon as it arrives. The signal names contrast alone, yet the change must also carry
    // reduceMotion, which is the opposite of enable-animations: false here gives true.
    portal.values["org.gnome.desktop.interface/enable-animations"] = false;
    QDBusMessage signal = QDBusMessage::createSignal(
        "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
    // In the signal the value sits in one variant, where a reply from Read has two.
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("contrast")
           << QVariant::fromValue(QDBusVariant(1u));
    ASSERT_TRUE(portalBus.send(signal));
    ASSERT_TRUE(test::waitUntil([&] { return !changes.empty(); }));
    // The first notice must already hold both new values.
    EXPECT_EQ(*changes.front().find("increaseContrast"), EncodableValue(true));
    EXPECT_EQ(*changes.front().find("reduceMotion"), EncodableValue(true));

    portalBus.unregisterService("org.freedesktop.portal.Desktop");
    QDBusConnection::disconnectFromBus("fake-portal");
}

} // namespace
} // namespace qn

#include "appearance_portal_test.moc"
