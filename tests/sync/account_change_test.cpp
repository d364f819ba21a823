#include <gtest/gtest.h>

#include "app/store/local_date_time.h"
#include "tests/sync/sync_device.h"

namespace qn {
namespace {

using namespace std::chrono_literals;

const QString kAna = QStringLiteral("user-ana");
const QString kBea = QStringLiteral("user-bea");
const QString kDeviceA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kDeviceB = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'735'689'600, QTimeZone::utc());

// Signs in as whoever the identity token names, as the browser step would.
struct TokenProvider final : SignInProvider {
    explicit TokenProvider(QString token)
        : token(std::move(token)) {}
    QCoro::Task<ProviderSignInResult> signIn() override {
        co_return ProviderCredential{QStringLiteral("google"), token, {}};
    }
    QString token;
};

struct AccountChangeTest : ::testing::Test {
    AccountChangeTest() {
        cloud.addUser({kAna, QStringLiteral("Ana"), QStringLiteral("ana@example.org")},
                      QStringLiteral("id-ana"));
        cloud.addUser({kBea, QStringLiteral("Bea"), QStringLiteral("bea@example.org")},
                      QStringLiteral("id-bea"));
    }
    void addEntry(test::SyncDevice &d, const QString &title) {
        EntryDraft draft;
        draft.entryAt = LocalDateTime(2025, 1, 31, 21, 30);
        draft.title = title;
        test::waitFor(d.entries.insertEntry(draft, kNow));
    }
    // The entry titles the service holds for a user.
    QStringList serviceTitles(const QString &user) {
        QStringList titles;
        for (const auto &[key, change] : cloud.state().sync[user].current())
            if (change["entity"] == "entry" && !change["deleted"].get<bool>())
                titles << QString::fromStdString(change["payload"]["title"].get<std::string>());
        titles.sort();
        return titles;
    }
    QStringList localTitles(test::SyncDevice &d) {
        QStringList titles;
        for (const auto &[key, record] : d.journal())
            if (key.startsWith(u"entry/"))
                titles << QString::fromStdString(
                    nlohmann::json::parse(record.section(u' ', 1).toStdString())["title"]
                        .get<std::string>());
        titles.sort();
        return titles;
    }

    test::FakeCloud cloud;
};

// After the account is deleted the journal on this computer is its only copy: the
// next account to sign in takes it over and sends it, instead of wiping it as another
// owner's journal.
TEST_F(AccountChangeTest, DeletingTheAccountKeepsTheJournalForTheNextOwner) {
    test::SyncDevice a(cloud, kAna, kDeviceA, {}, false, true);
    addEntry(a, QStringLiteral("first"));
    addEntry(a, QStringLiteral("second"));
    a.start();
    ASSERT_EQ(serviceTitles(kAna).size(), 2);

    const QString job = test::waitFor(a.engine->deleteAccount(QStringLiteral("ana@example.org")));
    EXPECT_FALSE(job.isEmpty());
    EXPECT_FALSE(a.account.currentSession());
    EXPECT_FALSE(a.engine->isDeleting());
    EXPECT_EQ(a.engine->status().state, SyncState::signedOut);
    EXPECT_FALSE(test::waitFor(a.store.getMeta(QStringLiteral("owner_user_id"))));
    EXPECT_EQ(a.engine->cursor(), 0);

    TokenProvider bea(QStringLiteral("id-bea"));
    ASSERT_EQ(test::waitFor(a.account.signIn(bea)).outcome, SignInOutcome::ok);
    ASSERT_TRUE(test::waitUntil([&] {
        return a.engine->status().state == SyncState::idle && a.engine->status().lastSyncAt;
    }));
    a.settle();
    EXPECT_EQ(localTitles(a), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(serviceTitles(kBea),
              (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(test::waitFor(a.store.getMeta(QStringLiteral("owner_user_id"))), kBea);
}

// A service restored from an older copy holds less than the computers have read. The
// computer that notices sends its records again and deletes none; both end up with
// every entry, and so does the service.
TEST_F(AccountChangeTest, AServiceThatLostRecordsGetsThemAgainAndNothingIsDeleted) {
    test::SyncDevice a(cloud, kAna, kDeviceA);
    test::SyncDevice b(cloud, kAna, kDeviceB);
    addEntry(a, QStringLiteral("one"));
    a.start();
    addEntry(a, QStringLiteral("two"));
    addEntry(a, QStringLiteral("three"));
    a.sync();
    b.start();
    b.sync();
    ASSERT_EQ(localTitles(b).size(), 3);

    // Restored from the copy made after the first record.
    auto &stream = cloud.state().sync[kAna];
    stream.log.resize(1);
    stream.batches.clear();
    cloud.state().liveSeq = 1;

    addEntry(a, QStringLiteral("four"));
    a.sync();
    a.settle();
    const QStringList all{QStringLiteral("four"), QStringLiteral("one"), QStringLiteral("three"),
                          QStringLiteral("two")};
    EXPECT_EQ(localTitles(a), all);
    EXPECT_EQ(serviceTitles(kAna), all);

    b.sync();
    b.settle();
    EXPECT_EQ(localTitles(b), all);
    EXPECT_EQ(a.journal(), b.journal());
}

// The account was deleted on another computer: the live channel's refused upgrade is a
// lost session, not a network failure to retry for ever.
TEST_F(AccountChangeTest, ARefusedLiveChannelSignsOutWhenTheAccountIsGone) {
    test::SyncDevice a(cloud, kAna, kDeviceA);
    test::SyncDevice b(cloud, kAna, kDeviceB);
    a.start();
    b.start();
    ASSERT_TRUE(test::waitUntil([&] { return cloud.liveSocketCount() == 2; }));

    test::waitFor(b.account.deleteAccount(QStringLiteral("ana@example.org")));
    cloud.closeLiveSockets();
    ASSERT_TRUE(test::waitUntil([&] { return !a.account.currentSession(); }, 20000));
    ASSERT_TRUE(test::waitUntil([&] { return a.engine->status().state == SyncState::signedOut; }));
    EXPECT_FALSE(a.engine->status().realtime);
    EXPECT_EQ(cloud.liveSocketCount(), 0);
}

// An access token that expired early is refreshed, as for any other call: the live
// channel comes back and the account stays signed in.
TEST_F(AccountChangeTest, ALiveChannelRefusedForAnExpiredTokenRefreshesIt) {
    test::SyncDevice a(cloud, kAna, kDeviceA);
    a.start();
    ASSERT_TRUE(test::waitUntil([&] { return cloud.liveSocketCount() == 1; }));
    const QString token = a.account.currentSession()->accessToken;
    cloud.state().accessTokens[token].expired = true;
    cloud.closeLiveSockets();
    ASSERT_TRUE(test::waitUntil([&] {
        return a.account.currentSession() && a.account.currentSession()->accessToken != token &&
               cloud.liveSocketCount() == 1;
    }));
    EXPECT_EQ(cloud.http().count(QStringLiteral("POST"), QStringLiteral("/v1/auth/refresh")), 1);
}

} // namespace
} // namespace qn
