/*
 * Runs AccountPhotoCache against a loopback HTTP server and a temporary folder. A test sets the
 * status, content type and size of the reply in the fixture, asks the cache for an address, and
 * then looks at the returned file, the cache folder and the server's request log. The network
 * object given to the cache reroutes one host name to the server, so the cache still sees the
 * https address it was asked for.
 */
#include <QDir>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/account/account_photo_cache.h"
#include "tests/support/fake_cloud/fake_http_server.h"
#include "tests/support/wait.h"

using namespace qn;
using qn::test::FakeReply;
using qn::test::Fault;

namespace {

// Sends the cache's https requests for photo.test to the loopback server, so the
// cache itself runs unchanged.
class LoopbackNetwork final : public QNetworkAccessManager {
public:
    explicit LoopbackNetwork(quint16 port)
        : m_port(port) {}

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *data) override {
        // A copy is changed because the request comes in const. Only scheme, host and port are
        // replaced, so the path still matches the server's route. Requests for other hosts go out
        // as they are.
        QNetworkRequest routed = request;
        QUrl url = request.url();
        if (url.host() == u"photo.test") {
            url.setScheme(QStringLiteral("http"));
            url.setHost(QStringLiteral("127.0.0.1"));
            url.setPort(m_port);
            routed.setUrl(url);
        }
        return QNetworkAccessManager::createRequest(op, routed, data);
    }

private:
    quint16 m_port;
};

class AccountPhotoCacheTest : public ::testing::Test {
protected:
    AccountPhotoCacheTest() {
        // The handler reads status, contentType and bytes when a request arrives, so a test can
        // change them between two downloads. The path /p/empty gets no body whatever bytes says.
        server.route(QStringLiteral("GET"), QStringLiteral("/p/(.*)"),
                     [this](const qn::test::FakeRequest &r) {
                         const QByteArray body(bytes, 'j');
                         return FakeReply{status,
                                          {{"Content-Type", contentType}},
                                          r.captures.value(0) == u"empty" ? QByteArray() : body};
                     });
    }
    int downloads() const {
        return int(std::count_if(server.requests().begin(), server.requests().end(),
                                 [](const auto &r) { return r.path.startsWith(u"/p/"); }));
    }
    QStringList folderFiles() const {
        // Hidden files are listed too, so a leftover with a leading dot would also be noticed.
        return QDir(cache.folder()).entryList(QDir::Files | QDir::Hidden);
    }

    // The order of these members matters: network needs the server's port, and cache needs network
    // and data. Destruction runs the other way, so the cache goes before what it points to.
    qn::test::FakeHttpServer server;
    LoopbackNetwork network{server.port()};
    QTemporaryDir data;
    AccountPhotoCache cache{[this] { return data.path(); }, &network};
    int status = 200;
    QByteArray contentType = "image/jpeg";
    qsizetype bytes = 1000;
};

} // namespace

TEST_F(AccountPhotoCacheTest, OnlySecureAddressesAreFetched) {
    for (const char *url :
         {"http://photo.test/p/a", "ftp://photo.test/p/a", "https:///p/a", "not a url"})
        EXPECT_FALSE(qn::test::waitFor(cache.photoFor(QString::fromLatin1(url)))) << url;
    EXPECT_EQ(downloads(), 0);
}

TEST_F(AccountPhotoCacheTest, ReplyTable) {
    struct Case {
        int status;
        QByteArray type;
        qsizetype bytes;
        const char *path;
        bool accepted;
    };
    // The size limit is inclusive: 5 * 1024 * 1024 = 5,242,880 bytes are kept, one byte more is
    // refused. The last row shows that parameters after the media type do no harm.
    const std::vector<Case> cases = {
        {200, "image/png", 5'242'880, "max", true},
        {200, "image/png", 5'242'881, "over", false},
        {200, "image/png", 10, "empty", false},
        {200, "text/html", 10, "html", false},
        {200, "", 10, "none", false},
        {404, "image/png", 10, "gone", false},
        {200, "image/jpeg; q=1", 10, "jpeg", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        status = c.status;
        contentType = c.type;
        bytes = c.bytes;
        const QString url = QStringLiteral("https://photo.test/p/") + QString::fromLatin1(c.path);
        const auto file = qn::test::waitFor(cache.photoFor(url), 20000);
        EXPECT_EQ(file.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(QFileInfo(*file).size(), c.bytes);
            EXPECT_EQ(cache.cachedPhotoFor(url), file);
            // The last row also expects a single file, although the first row stored one, so
            // storing a new photo removes the older one.
            EXPECT_EQ(folderFiles(),
                      QStringList{QFileInfo(*file).fileName()}); // only the newest stays
        }
    }
}

TEST_F(AccountPhotoCacheTest, OneDownloadForTwoAskersAndTheFileIsReused) {
    // The delay keeps the first download open while the second caller asks; the second then has to
    // join it, since no file exists yet.
    server.injectFault(QStringLiteral("GET"), QStringLiteral("/p/.*"), Fault::delay(100));
    const QString url = QStringLiteral("https://photo.test/p/me");
    auto first = cache.photoFor(url);
    auto second = cache.photoFor(url);
    const auto a = qn::test::waitFor(std::move(first));
    const auto b = qn::test::waitFor(std::move(second));
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(downloads(), 1);
    // After a restart the file on disk serves without a download.
    AccountPhotoCache again([this] { return data.path(); }, &network);
    // The second cache shares only the folder with the first, so the equal path and the unchanged
    // count show that the file is found from the address alone.
    EXPECT_EQ(qn::test::waitFor(again.photoFor(url)), a);
    EXPECT_EQ(downloads(), 1);
}

TEST_F(AccountPhotoCacheTest, ClearDuringADownloadLeavesNothing) {
    server.injectFault(QStringLiteral("GET"), QStringLiteral("/p/.*"), Fault::delay(150));
    const QString url = QStringLiteral("https://photo.test/p/late");
    // The task starts at once, so clear() runs while the reply is still held back. The late reply
    // must neither be returned nor written to the folder.
    auto load = cache.photoFor(url);
    cache.clear();
    EXPECT_FALSE(qn::test::waitFor(std::move(load)));
    EXPECT_FALSE(cache.cachedPhotoFor(url));
    EXPECT_TRUE(folderFiles().isEmpty());
}
