// The fake cloud and identity provider as a process of their own, for the whole-process
// tests: two people (Ana and Bo) whose computers sign in through the browser step that
// the test answers. Prints one line of JSON with the addresses, then serves until killed.
// The test's own routes under /test/ read the cloud's records and make pushes, the live
// channel, the photo store and token refreshes fail.
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <cstdio>

#include "tests/support/fake_cloud/fake_blobs.h"
#include "tests/support/fake_cloud/fake_cloud.h"
#include "tests/support/fake_cloud/fake_identity_provider.h"

namespace {

nlohmann::ordered_json recordsOf(qn::test::FakeCloud &cloud, const QString &userId) {
    qn::test::FakeCloudState &state = cloud.state();
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    if (auto stream = state.sync.find(userId); stream != state.sync.end())
        for (const qn::test::FakeSyncRecord &r : stream->second.log)
            records.push_back(
                {{"seq", r.seq}, {"device", r.deviceId.toStdString()}, {"change", r.change}});
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    if (auto list = state.devices.find(userId); list != state.devices.end())
        for (const auto &d : list->second)
            devices.push_back(d);
    const bool deleted = std::find(state.deletedAccounts.begin(), state.deletedAccounts.end(),
                                   userId) != state.deletedAccounts.end();
    return {{"records", records}, {"devices", devices}, {"deleted", deleted}};
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    qn::test::FakeCloud cloud;
    qn::test::FakeIdentityProvider idp;
    const QString ana = idp.subject;
    const QString bo = QStringLiteral("google-sub-2");
    // The test's browser visits the authorisation address here; the provider answers the
    // loopback as a person who agreed would. "as" names the person who signs in.
    idp.http().route(QStringLiteral("GET"), QStringLiteral("/authorize"),
                     [&idp, ana, bo](const qn::test::FakeRequest &r) {
                         QUrlQuery query = r.query;
                         idp.subject =
                             query.queryItemValue(QStringLiteral("as")) == u"bo" ? bo : ana;
                         query.removeAllQueryItems(QStringLiteral("as"));
                         QUrl url(idp.authorizationEndpoint());
                         url.setQuery(query);
                         idp.openInBrowser(url);
                         return qn::test::FakeReply::empty(204);
                     });
    cloud.addUser(
        {QStringLiteral("user-ana"), QStringLiteral("Ana"), QStringLiteral("ana@example.org")},
        idp.makeIdToken());
    idp.subject = bo;
    cloud.addUser(
        {QStringLiteral("user-bo"), QStringLiteral("Bo"), QStringLiteral("bo@example.org")},
        idp.makeIdToken());
    idp.subject = ana;

    cloud.http().route(QStringLiteral("GET"), QStringLiteral("/test/records/([^/]+)"),
                       [&cloud](const qn::test::FakeRequest &r) {
                           return qn::test::FakeReply::json(200,
                                                            recordsOf(cloud, r.captures.value(0)));
                       });
    // Every journal push fails as a service that is down would answer, until cleared.
    cloud.http().route(QStringLiteral("POST"), QStringLiteral("/test/pushes/(fail|work)"),
                       [&cloud](const qn::test::FakeRequest &r) {
                           cloud.http().clearFaults();
                           if (r.captures.value(0) == u"fail")
                               cloud.http().injectFault(QStringLiteral("POST"),
                                                        QStringLiteral("/v1/sync/quillnest/push"),
                                                        qn::test::Fault::status(503), 1000000);
                           return qn::test::FakeReply::empty(204);
                       });

    qn::test::FakeBlobs blobs(cloud);
    // Every live channel handshake is refused with the status, or taken again ("none");
    // the open sockets close, so the computers connect again.
    cloud.http().route(QStringLiteral("POST"), QStringLiteral("/test/live/refuse/([0-9]+|none)"),
                       [&cloud](const qn::test::FakeRequest &r) {
                           const QString status = r.captures.value(0);
                           if (status == u"none")
                               cloud.state().liveRefusedWith.reset();
                           else
                               cloud.state().liveRefusedWith = status.toInt();
                           cloud.closeLiveSockets();
                           return qn::test::FakeReply::empty(204);
                       });
    // A live notice of a change with the given number, whatever the stream holds.
    cloud.http().route(QStringLiteral("POST"), QStringLiteral("/test/live/notice/([0-9]+)"),
                       [&cloud](const qn::test::FakeRequest &r) {
                           cloud.sendLive({{"type", "changed"},
                                           {"seq", r.captures.value(0).toLongLong()},
                                           {"server_time", QDateTime::currentMSecsSinceEpoch()}});
                           return qn::test::FakeReply::json(200,
                                                            {{"sockets", cloud.liveSocketCount()}});
                       });
    // Photo uploads meet the photo store's own 503, with a retry-after of 1 s, until the
    // store is "available" again.
    cloud.http().route(
        QStringLiteral("POST"), QStringLiteral("/test/blobs/(unavailable|available)"),
        [&cloud](const qn::test::FakeRequest &r) {
            cloud.http().clearFaults();
            if (r.captures.value(0) == u"available")
                return qn::test::FakeReply::empty(204);
            auto down = qn::test::FakeReply::error(503, QStringLiteral("unavailable"),
                                                   QStringLiteral("blobs_unavailable"));
            down.headers.append(std::pair<QByteArray, QByteArray>("Retry-After", "1"));
            cloud.http().injectFault(QStringLiteral("POST"), QStringLiteral("/v1/blobs/quillnest"),
                                     qn::test::Fault::answer(down), 1000000);
            return qn::test::FakeReply::empty(204);
        });
    // Every access token expires, and the next refreshes are done but their answers lost.
    cloud.http().route(QStringLiteral("POST"), QStringLiteral("/test/refresh/lose/([0-9]+)"),
                       [&cloud](const qn::test::FakeRequest &r) {
                           for (auto &[token, access] : cloud.state().accessTokens)
                               access.expired = true;
                           cloud.http().injectFault(
                               QStringLiteral("POST"), QStringLiteral("/v1/auth/refresh"),
                               qn::test::Fault::lostReply(), r.captures.value(0).toInt());
                           return qn::test::FakeReply::empty(204);
                       });
    cloud.http().route(QStringLiteral("GET"), QStringLiteral("/test/live/sockets"),
                       [&cloud](const qn::test::FakeRequest &) {
                           return qn::test::FakeReply::json(200,
                                                            {{"sockets", cloud.liveSocketCount()}});
                       });
    // How often a call was made, by method and path.
    cloud.http().route(QStringLiteral("GET"), QStringLiteral("/test/count/([A-Z]+)/(.+)"),
                       [&cloud](const qn::test::FakeRequest &r) {
                           return qn::test::FakeReply::json(
                               200, {{"count", cloud.http().count(r.captures.value(0),
                                                                  u'/' + r.captures.value(1))}});
                       });

    const nlohmann::ordered_json line{{"cloud", cloud.baseUrl().toStdString()},
                                      {"authorize", idp.authorizationEndpoint().toStdString()},
                                      {"token", idp.tokenEndpoint().toStdString()},
                                      {"clientId", idp.clientId.toStdString()},
                                      {"clientSecret", idp.clientSecret.toStdString()}};
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
    return app.exec();
}
