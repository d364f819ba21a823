// The fake cloud and identity provider as a process of their own, for the whole-process
// tests: two people (Ana and Bo) whose computers sign in through the browser step that
// the test answers. Prints one line of JSON with the addresses, then serves until killed.
// The test's own routes under /test/ read the cloud's records and make pushes fail.
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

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

    const nlohmann::ordered_json line{{"cloud", cloud.baseUrl().toStdString()},
                                      {"authorize", idp.authorizationEndpoint().toStdString()},
                                      {"token", idp.tokenEndpoint().toStdString()},
                                      {"clientId", idp.clientId.toStdString()},
                                      {"clientSecret", idp.clientSecret.toStdString()}};
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
    return app.exec();
}
