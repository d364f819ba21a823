/*
 * Checks the decoding of live messages and the life of the live channel against a fake cloud:
 * announcements, reconnect waits, disconnects and restarts. One test goes through the whole sync
 * engine, while the connection tests build a channel directly on a device's API, so that they can
 * set its timings and callbacks. Those load the stored session themselves, since they do not start
 * the device. Results arrive through the event loop, so tests wait for a condition before they
 * compare counts.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "tests/sync/sync_device.h"

namespace qn {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

const QString kUser = QStringLiteral("user-1");
const QString kDevice = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");

// Runs the event loop until the condition holds (or fails the test after 10 s).
bool waitUntil(const std::function<bool()> &condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // The caller decides what a timeout means: most wrap the result in an assertion, and one
        // drops it to get a plain pause.
        if (clock.elapsed() > 10000)
            return false;
        // A short nested loop lets socket and timer events be delivered between two checks of the
        // condition.
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

TEST(LiveMessageTest, Frames) {
    // The index follows the order of the variant's alternatives: 0 pong, 1 hello, 2 changed, 3
    // media_changed. Reordering them changes the numbers here.
    struct Case {
        const char *text;
        int kind; // variant index, -1 for none
        std::int64_t seq;
    };
    for (const Case &c : {
             Case{"pong", 0, 0},
             Case{R"({"type":"hello","seq":7,"server_time":1,"max_schema_version":1})", 1, 7},
             Case{R"({"type":"hello","seq":7,"server_time":1})", 1, 7},
             Case{R"({"type":"changed","seq":5,"server_time":1})", 2, 5},
             Case{R"({"type":"media_changed","seq":9,"server_time":1})", 3, 9},
             Case{R"({"type":"changed","seq":5})", -1, 0},
             Case{R"({"type":"changed","seq":"5","server_time":1})", -1, 0},
             Case{R"({"type":"other","seq":5,"server_time":1})", -1, 0},
             Case{"not json", -1, 0},
             Case{"", -1, 0},
             Case{"[1,2]", -1, 0},
         }) {
        SCOPED_TRACE(c.text);
        const auto m = decodeLiveMessage(QString::fromUtf8(c.text));
        // Stops the row on a mismatch, because std::get below would throw on another alternative.
        ASSERT_EQ(m.has_value() ? int(m->index()) : -1, c.kind);
        if (c.kind == 1) {
            EXPECT_EQ(std::get<LiveHello>(*m).seq, c.seq);
            // The schema version is optional in a hello and reads as 0 when absent, while a
            // changed message without server_time is refused as a whole.
            EXPECT_EQ(std::get<LiveHello>(*m).maxSchemaVersion,
                      QByteArray(c.text).contains("max_schema") ? 1 : 0);
        }
        if (c.kind == 2)
            EXPECT_EQ(std::get<LiveChanged>(*m).seq, c.seq);
        if (c.kind == 3)
            EXPECT_EQ(std::get<LiveMediaChanged>(*m).seq, c.seq);
    }
}

struct LiveChannelTest : ::testing::Test {
    LiveChannelTest() { cloud.addUser({kUser, std::nullopt, std::nullopt}, QStringLiteral("id")); }
    test::FakeCloud cloud;
};

TEST_F(LiveChannelTest, AnnouncementsPastTheCursorAskForACycleAndSignOutStopsTheChannel) {
    test::SyncDevice a(cloud, kUser, kDevice);
    a.start();
    ASSERT_TRUE(waitUntil([&] { return a.engine->status().realtime; }));
    EXPECT_EQ(cloud.liveSocketCount(), 1);

    // The baseline is taken once the channel is up; later counts are relative to it.
    const int cycles = a.engine->cyclesRun();
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    // A seq equal to the cursor announces nothing new, so it must not start a cycle.
    cloud.sendLive({{"type", "changed"}, {"seq", a.engine->cursor()}, {"server_time", now}});
    cloud.sendLive({{"type", "changed"}, {"seq", 5}}); // no server time: ignored
    std::int64_t media = -1;
    Subscription mediaSeen = a.engine->mediaStream().subscribe([&](std::int64_t s) { media = s; });
    cloud.sendLive({{"type", "media_changed"}, {"seq", 12}, {"server_time", now}});
    // The media message was sent last, so its arrival serves as a marker that the two before it
    // have been delivered. Settling then gives a wrongly started cycle time to show in the count.
    ASSERT_TRUE(waitUntil([&] { return media == 12; }));
    a.settle();
    EXPECT_EQ(a.engine->cyclesRun(), cycles);

    cloud.sendLive({{"type", "changed"}, {"seq", a.engine->cursor() + 1}, {"server_time", now}});
    ASSERT_TRUE(waitUntil([&] { return a.engine->cyclesRun() == cycles + 1; }));
    a.settle();

    cloud.sendLive(
        {{"type", "hello"}, {"seq", 0}, {"server_time", now}, {"max_schema_version", 2}});
    ASSERT_TRUE(waitUntil([&] { return a.engine->status().state == SyncState::needsUpdate; }));
    // The hello with schema version 2 stops the engine in needsUpdate without another cycle.
    EXPECT_EQ(a.engine->cyclesRun(), cycles + 1);

    // No user means signed out: the channel is disabled, and no reconnect may stay armed.
    test::waitFor(a.engine->startSync(std::nullopt));
    EXPECT_FALSE(a.engine->live().isEnabled());
    EXPECT_FALSE(a.engine->status().realtime);
    EXPECT_TRUE(waitUntil([&] { return cloud.liveSocketCount() == 0; }));
    EXPECT_FALSE(a.engine->live().isReconnectPending());
}

TEST_F(LiveChannelTest, FailedConnectsBackOffDoublingToTheCapAndAHelloResetsIt) {
    test::SyncDevice a(cloud, kUser, kDevice);
    test::waitFor(a.account.loadStoredSession());
    cloud.state().liveRefusedWith = 503; // every handshake refused
    int hellos = 0;
    LiveChannel::Callbacks callbacks;
    callbacks.hello = [&](const LiveHello &) { ++hellos; };
    LiveChannel channel(a.api, callbacks,
                        {.ping = 30s, .reconnectBase = 20ms, .reconnectMax = 80ms});
    // Each wait as it is armed: polling could miss a short one on a busy machine.
    std::vector<std::int64_t> delays;
    QObject::connect(&channel, &LiveChannel::reconnectScheduled,
                     [&](qint64 ms) { delays.push_back(ms); });
    channel.start();
    ASSERT_TRUE(waitUntil([&] { return delays.size() >= 5; }));
    // More waits may have been armed before the loop noticed the fifth, so the extra ones are cut
    // off.
    delays.resize(5);
    // Doubling from 20 gives 40 and 80; the next would be 160, so the cap of 80 holds from there
    // on.
    EXPECT_EQ(delays, (std::vector<std::int64_t>{20, 40, 80, 80, 80}));

    cloud.state().liveRefusedWith.reset();
    ASSERT_TRUE(waitUntil([&] { return hellos == 1; }));
    EXPECT_EQ(channel.reconnectDelay(), 0ms);
    // The server goes away: the next wait starts from the base again.
    cloud.state().liveRefusedWith = 503;
    // Drops the waits from before the hello, so the front entry is the first one after the sockets
    // close.
    delays.clear();
    cloud.closeLiveSockets();
    ASSERT_TRUE(waitUntil([&] { return !delays.empty(); }));
    EXPECT_EQ(delays.front(), 20);

    // Called while the server still refuses and a retry is due, so it has to cancel that retry
    // too.
    channel.disconnectChannel();
    EXPECT_FALSE(channel.isReconnectPending());
    EXPECT_FALSE(channel.isOpen());
}

TEST_F(LiveChannelTest, DisconnectingDuringAConnectLeavesNoSocket) {
    test::SyncDevice a(cloud, kUser, kDevice);
    test::waitFor(a.account.loadStoredSession());
    LiveChannel channel(a.api, {});
    channel.start();
    channel.disconnectChannel();
    QElapsedTimer t;
    t.start();
    // Used as a pause of 300 ms, so that a handshake still under way could finish and leave a
    // socket behind.
    waitUntil([&] { return t.elapsed() > 300; });
    EXPECT_FALSE(channel.isOpen());
    EXPECT_FALSE(channel.isReconnectPending());
    EXPECT_EQ(cloud.liveSocketCount(), 0);
}

// Signed out and in again (or an account switch) before the first handshake answered:
// the late socket is dropped, and the channel, enabled again, still connects.
TEST_F(LiveChannelTest, ARestartDuringAConnectStillConnects) {
    test::SyncDevice a(cloud, kUser, kDevice);
    test::waitFor(a.account.loadStoredSession());
    int hellos = 0;
    LiveChannel::Callbacks callbacks;
    callbacks.hello = [&](const LiveHello &) { ++hellos; };
    LiveChannel channel(a.api, callbacks);
    channel.start();
    channel.disconnectChannel();
    channel.start();
    // Exactly one hello: the handshake given up by the disconnect must not deliver its own.
    ASSERT_TRUE(waitUntil([&] { return channel.isOpen() && hellos == 1; }));
    EXPECT_EQ(cloud.liveSocketCount(), 1);
    channel.disconnectChannel();
    // The server's count falls only after the close has reached it, so this waits instead of
    // checking at once.
    EXPECT_TRUE(waitUntil([&] { return cloud.liveSocketCount() == 0; }));
}

} // namespace
} // namespace qn
