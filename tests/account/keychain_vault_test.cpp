/*
 * Checks the keychain vault against a keyring daemon started for the tests. Sessions and device
 * ids are written through the vault and read back, and raw entries are planted under its keys to
 * see how it treats damaged content. The keyring is shared by the suite, so entries outlive a
 * single test and the test that locks it has to come last.
 */
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "app/account/cloud_errors.h"
#include "app/account/keychain_session_vault.h"
#include "tests/support/keyring/test_keyring.h"
#include "tests/support/wait.h"

using namespace qn;
using namespace std::chrono_literals;

namespace {

AccountSession sampleSession(const QString &refresh) {
    AccountSession s;
    s.accessToken = QStringLiteral("access");
    // An expiry with odd milliseconds and a photoHidden that is set give the round trip values
    // which a lossy store would change.
    s.accessExpiresAt = QDateTime::fromMSecsSinceEpoch(1'767'000'000'999, Qt::UTC);
    s.refreshToken = refresh;
    s.user = {QStringLiteral("user-1"), QStringLiteral("Ana"), std::nullopt};
    s.provider = QStringLiteral("google");
    s.photoHidden = true;
    return s;
}

// One keyring for the whole suite: starting the daemon takes a moment.
class KeychainVaultTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keyring = new qn::test::TestKeyring;
        // A failed start is kept as a reason rather than reported here; SetUp() then skips the
        // tests on a machine without a usable keyring.
        skipReason = keyring->start();
    }
    static void TearDownTestSuite() {
        delete keyring;
        keyring = nullptr;
    }
    void SetUp() override {
        if (skipReason)
            GTEST_SKIP() << "no keyring for the vault's tests: " << skipReason->toStdString();
    }

    static inline qn::test::TestKeyring *keyring = nullptr;
    static inline std::optional<QString> skipReason;
    // The name is the same for the tests of one run, so they see each other's entries.
    // WriteReadCorruptDelete starts by expecting no session, so a test that leaves one must not
    // run before it.
    KeychainSessionVault vault{
        QStringLiteral("Quillnest test %1").arg(::testing::UnitTest::GetInstance()->random_seed()),
        5s};
};

} // namespace

TEST_F(KeychainVaultTest, WriteReadCorruptDelete) {
    EXPECT_FALSE(qn::test::waitFor(vault.readStoredSession()));
    const AccountSession first = sampleSession(QStringLiteral("r1"));
    qn::test::waitFor(vault.writeStoredSession(first));
    EXPECT_EQ(qn::test::waitFor(vault.readStoredSession()), first);
    // A second write replaces the first.
    const AccountSession second = sampleSession(QStringLiteral("r2"));
    qn::test::waitFor(vault.writeStoredSession(second));
    EXPECT_EQ(qn::test::waitFor(vault.readStoredSession()), second);

    // Stored text of the wrong shape is deleted and reads as signed out.
    for (const char *bad :
         {"{not json", "[1,2]", R"({"access_token":"a","access_expires_at":"1"})"}) {
        // writeEntry() goes round the session encoding to plant the text. The three fail at
        // different depths: no JSON, an array, and an object that lacks most of a session.
        qn::test::waitFor(vault.writeEntry(QString(kSessionKey), QString::fromLatin1(bad)));
        EXPECT_FALSE(qn::test::waitFor(vault.readStoredSession())) << bad;
        EXPECT_FALSE(qn::test::waitFor(vault.readEntry(QString(kSessionKey)))) << bad;
    }

    qn::test::waitFor(vault.writeStoredSession(first));
    qn::test::waitFor(vault.deleteStoredSession());
    EXPECT_FALSE(qn::test::waitFor(vault.readStoredSession()));
    // Deleting what is not there is no failure.
    qn::test::waitFor(vault.deleteStoredSession());
}

TEST_F(KeychainVaultTest, DeviceIdIsKeptOrReplacedWhenMalformed) {
    const QString made = qn::test::waitFor(vault.loadDeviceId());
    EXPECT_TRUE(isDeviceId(made));
    EXPECT_EQ(qn::test::waitFor(vault.loadDeviceId()), made);
    // Upper case breaks the id's form. Comparing in upper case below shows that a new id was made,
    // not the old one turned back to lower case.
    const QString upper = made.toUpper();
    qn::test::waitFor(vault.writeEntry(QString(kDeviceIdKey), upper));
    const QString replaced = qn::test::waitFor(vault.loadDeviceId());
    EXPECT_TRUE(isDeviceId(replaced));
    EXPECT_NE(replaced.toUpper(), upper);
    EXPECT_EQ(qn::test::waitFor(vault.readEntry(QString(kDeviceIdKey))), replaced);
}

// Last: it leaves the keyring locked. Writing then needs an unlock prompt that
// nobody can answer here; the vault says so in time instead of waiting forever.
TEST_F(KeychainVaultTest, ZZLockedKeyringFailsClearlyAndInTime) {
    // A write that works before the lock shows that the later failure comes from the lock.
    qn::test::waitFor(vault.writeStoredSession(sampleSession(QStringLiteral("before"))));
    ASSERT_TRUE(keyring->lock());
    // The limits are staggered: the vault gives up after 2 s, the clock must stay under 8 s, and
    // waitFor() would wait 10 s. A pass therefore means that the vault's own limit ended the
    // write.
    KeychainSessionVault shortLimit(QStringLiteral("Quillnest locked"), 2s);
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(qn::test::waitFor(
                     shortLimit.writeStoredSession(sampleSession(QStringLiteral("after"))), 10000),
                 SecureStoreException);
    EXPECT_LT(clock.elapsed(), 8000);
}
