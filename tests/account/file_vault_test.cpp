/*
 * Runs the file-backed session vault on a real JSON file in a temporary directory, and checks both
 * what its coroutines return and what is left on disk. The device id, the session and the mark of
 * a test seed share that one file, so the tests look at how changing one of them treats the
 * others.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/account/cloud_errors.h"
#include "app/dev/vault/file_session_vault.h"
#include "tests/support/wait.h"

using namespace qn;

namespace {

QString seedOf(const QByteArray &json) {
    return QString::fromLatin1(
        json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// With the last argument false, a parse error gives a discarded value instead of an exception, and
// is_object() is then false. The ordered type keeps the keys in file order, so dump() can be
// compared as text.
nlohmann::ordered_json fileJson(const QString &path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return nlohmann::ordered_json::parse(f.readAll().toStdString(), nullptr, false);
}

class FileVaultTest : public ::testing::Test {
protected:
    // The order of these members matters: path is made from dir, and vault from path. The
    // directory is new for each test, so no session file exists at the start.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("session.json"));
    FileSessionVault vault{path};
};

} // namespace

TEST_F(FileVaultTest, DeviceIdCreatesTheFileOwnerOnly) {
    const QString id = qn::test::waitFor(vault.loadDeviceId());
    EXPECT_TRUE(isDeviceId(id));
    EXPECT_EQ(qn::test::waitFor(vault.loadDeviceId()), id);
    EXPECT_EQ(fileJson(path).dump(),
              nlohmann::ordered_json({{"device_id", id.toStdString()}}).dump());
    // Read and write for the user, nothing for group and others: mode 0600.
    EXPECT_EQ(int(QFile::permissions(path) & 0x0FFF),
              int(QFileDevice::ReadUser | QFileDevice::WriteUser));
}

TEST_F(FileVaultTest, UnreadableFileReadsEmptyAndIsReplaced) {
    // Three ways to be unusable: text that is no JSON, JSON that is no object, and bytes that are
    // no UTF-8. The session is read first, because loadDeviceId() then puts a proper object in the
    // file's place.
    for (const char *content : {"not json", "[1]", "\xff\xfe"}) {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
        f.close();
        EXPECT_FALSE(qn::test::waitFor(vault.readStoredSession()));
        EXPECT_TRUE(isDeviceId(qn::test::waitFor(vault.loadDeviceId())));
        EXPECT_TRUE(fileJson(path).is_object());
    }
}

TEST_F(FileVaultTest, SeedIsWrittenOnceAndNeverReplacesASession) {
    const QString seed = seedOf(
        R"({"device_id":"dev-1","user_id":"u1","refresh_token":"r1","name":"Ana","email":null})");
    EXPECT_TRUE(qn::test::waitFor(writeTestSession(&vault, seed)));
    const auto session = qn::test::waitFor(vault.readStoredSession());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->refreshToken, u"r1");
    EXPECT_EQ(session->provider, u"dev");
    // The seed carries no access token expiry, so the session gets the epoch, a time long past.
    EXPECT_EQ(session->accessExpiresAt.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(session->user.displayName, u"Ana");
    EXPECT_FALSE(session->user.email);
    EXPECT_EQ(fileJson(path)["device_id"], "dev-1");
    EXPECT_FALSE(qn::test::waitFor(writeTestSession(&vault, seed)));
    const QString other = seedOf(R"({"device_id":"dev-2","user_id":"u2","refresh_token":"r2"})");
    EXPECT_FALSE(qn::test::waitFor(writeTestSession(&vault, other)));
    // Signing out keeps the device id and the seed's mark.
    qn::test::waitFor(vault.deleteStoredSession());
    const auto json = fileJson(path);
    EXPECT_FALSE(json.contains("session"));
    EXPECT_TRUE(json.contains("device_id"));
    EXPECT_TRUE(json.contains("dev_seed"));
}

TEST_F(FileVaultTest, MalformedSeedsFailAndWriteNothing) {
    try {
        qn::test::waitFor(writeTestSession(&vault, seedOf(R"({"device_id":"d","user_id":"u"})")));
        FAIL();
    } catch (const CloudFormatError &e) {
        EXPECT_STREQ(e.what(), "a semente não tem \"refresh_token\"");
    }
    EXPECT_THROW(qn::test::waitFor(writeTestSession(&vault, seedOf("[1]"))), CloudFormatError);
    EXPECT_THROW(qn::test::waitFor(writeTestSession(&vault, QString())), CloudFormatError);
    // None of the three failed seeds may leave a file behind, not even one with a device id alone.
    EXPECT_FALSE(QFile::exists(path));
}
