/*
 * Drives the fake cloud's live channel with real QWebSocket clients. One test walks through a
 * fixed sequence: a socket with an unknown token fails to open, a socket with an issued token gets
 * a hello frame, its text ping is answered, and a message pushed from the server side arrives. The
 * frames go into one list in order of arrival, so the length of the list tells which step has been
 * reached.
 */
#include <QWebSocket>
#include <gtest/gtest.h>

#include "tests/support/fake_cloud/fake_cloud.h"
#include "tests/support/wait.h"

using namespace qn;

// The fake's live channel, which the sync engine's tests build on: the handshake
// is refused with the status of a bad token and accepted with a good one.
TEST(FakeCloudLive, TokenIsCheckedBeforeTheHandshake) {
    qn::test::FakeCloud cloud;
    cloud.addUser({QStringLiteral("u1"), {}, {}}, QStringLiteral("t"));
    const auto [access, refresh] = cloud.issueTokens(QStringLiteral("u1"));
    QUrl url(cloud.baseUrl() + QStringLiteral("/v1/sync/quillnest/ws"));
    // A WebSocket client wants a ws address, so the scheme is swapped while host, port and path
    // stay.
    url.setScheme(QStringLiteral("ws"));

    QWebSocket refused;
    bool failed = false;
    QObject::connect(&refused, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     [&] { failed = true; });
    QNetworkRequest bad(url);
    bad.setRawHeader("Authorization", "Bearer nope");
    refused.open(bad);
    EXPECT_TRUE(qn::test::waitUntil([&] { return failed; }));
    EXPECT_NE(refused.state(), QAbstractSocket::ConnectedState);

    QWebSocket live;
    QStringList frames;
    QObject::connect(&live, &QWebSocket::textMessageReceived,
                     [&](const QString &t) { frames << t; });
    QNetworkRequest good(url);
    good.setRawHeader("Authorization", "Bearer " + access.toUtf8());
    live.open(good);
    // ASSERT, since first() below needs a list that is not empty.
    ASSERT_TRUE(qn::test::waitUntil([&] { return !frames.isEmpty(); }));
    const auto hello = nlohmann::json::parse(frames.first().toStdString());
    EXPECT_EQ(hello["type"], "hello");
    EXPECT_EQ(hello["max_schema_version"], 1);
    live.sendTextMessage(QStringLiteral("ping"));
    ASSERT_TRUE(qn::test::waitUntil([&] { return frames.size() == 2; }));
    EXPECT_EQ(frames[1], u"pong");
    cloud.sendLive({{"type", "changed"}, {"seq", 4}, {"server_time", 1}});
    ASSERT_TRUE(qn::test::waitUntil([&] { return frames.size() == 3; }));
    // The refused socket must not be counted as a live one.
    EXPECT_EQ(cloud.liveSocketCount(), 1);
}
