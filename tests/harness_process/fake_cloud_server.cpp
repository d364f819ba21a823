// The fake cloud and identity provider as a process of their own, for the whole-process
// tests: one account whose computers sign in through the browser step that the test
// answers. Prints one line of JSON with the addresses, then serves until killed.
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "tests/support/fake_cloud/fake_cloud.h"
#include "tests/support/fake_cloud/fake_identity_provider.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    qn::test::FakeCloud cloud;
    qn::test::FakeIdentityProvider idp;
    // The test's browser visits the authorisation address here; the provider answers the
    // loopback as a person who agreed would.
    idp.http().route(QStringLiteral("GET"), QStringLiteral("/authorize"),
                     [&idp](const qn::test::FakeRequest &r) {
                         QUrl url(idp.authorizationEndpoint());
                         url.setQuery(r.query);
                         idp.openInBrowser(url);
                         return qn::test::FakeReply::empty(204);
                     });
    cloud.addUser(
        {QStringLiteral("user-ana"), QStringLiteral("Ana"), QStringLiteral("ana@example.org")},
        idp.makeIdToken());
    const nlohmann::ordered_json line{{"cloud", cloud.baseUrl().toStdString()},
                                      {"authorize", idp.authorizationEndpoint().toStdString()},
                                      {"token", idp.tokenEndpoint().toStdString()},
                                      {"clientId", idp.clientId.toStdString()},
                                      {"clientSecret", idp.clientSecret.toStdString()}};
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
    return app.exec();
}
