/*
 * Exercises the host's development channel: a report on the main window's state, and a reopen
 * request sent to a local socket. The window comes from a callback and the socket from a path, so
 * the tests supply their own widget and server, or none. Calls go through a method channel on the
 * other end of a messenger pair.
 */
#include <gtest/gtest.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QWidget>

#include "engine/method_channel.h"
#include "host/linux/dev_channel.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

struct DevPair {
    BinaryMessenger app, host;
    DevPair() { BinaryMessenger::pair(app, host); }
};

// Keeps the map's own iteration order, so comparing the result with a list checks order as well as
// names. A value that is not a map gives an empty list; keys must be strings.
std::vector<std::string> keysOf(const EncodableValue &value) {
    std::vector<std::string> keys;
    if (const auto *map = value.as<EncodableMap>())
        for (const auto &[key, item] : *map)
            keys.push_back(*key.as<std::string>());
    return keys;
}

TEST(DevChannel, StateReadsTheMainWindowInItsOrder) {
    DevPair p;
    QWidget window;
    window.resize(200, 100);
    QWidget *shown = nullptr;
    // The callback captures the variable by reference, so setting it later changes which window
    // the same channel reports on.
    host::DevChannel channel(p.host, QString(), [&shown] { return shown; });
    MethodChannel app(p.app, "quillnest/dev");

    const std::vector<std::string> order = {"activationPolicy", "active",       "frontmostIsMe",
                                            "keyWindow",        "alpha",        "ignoresMouse",
                                            "onScreen",         "nativeVisible"};
    // Without a main window the window values say so.
    const EncodableValue none = test::waitFor(app.invokeMethod("state"));
    EXPECT_EQ(keysOf(none), order);
    // An opacity lies between 0 and 1, so -1 cannot be mistaken for that of a real window.
    EXPECT_EQ(*none.find("alpha"), EncodableValue(-1.0));
    EXPECT_EQ(*none.find("nativeVisible"), EncodableValue(false));

    shown = &window;
    window.setWindowOpacity(0.5);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    const EncodableValue state = test::waitFor(app.invokeMethod("state"));
    EXPECT_EQ(keysOf(state), order);
    EXPECT_EQ(*state.find("activationPolicy"), EncodableValue(std::int64_t(0)));
    EXPECT_EQ(*state.find("nativeVisible"), EncodableValue(true));
    EXPECT_EQ(*state.find("ignoresMouse"), EncodableValue(false));
    // Qt keeps the opacity in 255 steps, so 0.5 can come back as 127/255, about 0.498.
    EXPECT_NEAR(*state.find("alpha")->as<double>(), 0.5, 0.01);

    EXPECT_THROW(test::waitFor(app.invokeMethod("other")), MissingPluginException);
}

TEST(DevChannel, ReopenReachesTheReopenSocketLikeASecondLaunch) {
    DevPair p;
    QTemporaryDir dir;
    const QString path = dir.filePath("reopen.socket");
    QLocalServer server;
    ASSERT_TRUE(server.listen(path));
    QByteArray received;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        QLocalSocket *socket = server.nextPendingConnection();
        // The socket pointer is captured by value because the outer lambda's local is gone when
        // data arrives. Bytes are appended, since a message may come in several pieces.
        QObject::connect(socket, &QLocalSocket::readyRead,
                         [&received, socket] { received += socket->readAll(); });
    });
    host::DevChannel channel(p.host, path, [] { return nullptr; });
    MethodChannel app(p.app, "quillnest/dev");
    EXPECT_EQ(test::waitFor(app.invokeMethod("reopen")), EncodableValue(true));
    EXPECT_TRUE(test::waitUntil([&] { return received.contains("reopen"); }));

    // No socket (a runtime folder that is not private): nothing is sent.
    host::DevChannel lonely(p.app, QString(), [] { return nullptr; });
    // The two ends swap roles here: the host end already serves a channel of this name, so the
    // second one sits on the app end and is called from the other side.
    MethodChannel fromHost(p.host, "quillnest/dev");
    EXPECT_EQ(test::waitFor(fromHost.invokeMethod("reopen")), EncodableValue(false));
}

} // namespace
} // namespace qn
