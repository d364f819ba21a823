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

// After the account is deleted the journal on this computer is its only copy, and still
// the deleted account's: the next account to sign in is asked first, as at an account
// switch, with all of it counted as unsent. Cancelling keeps everything; going on
// removes it, and nothing of it reaches the new account.
TEST_F(AccountChangeTest, DeletingTheAccountAsksTheNextOwnerFirst) {
    test::SyncDevice a(cloud, kAna, kDeviceA, {}, false, true);
    addEntry(a, QStringLiteral("first"));
    addEntry(a, QStringLiteral("second"));
    a.start();
    ASSERT_EQ(serviceTitles(kAna).size(), 2);
    ASSERT_EQ(a.pending(), 0);

    const QString job = test::waitFor(a.engine->deleteAccount(QStringLiteral("ana@example.org")));
    EXPECT_FALSE(job.isEmpty());
    EXPECT_FALSE(a.account.currentSession());
    EXPECT_FALSE(a.engine->isDeleting());
    EXPECT_EQ(a.engine->status().state, SyncState::signedOut);
    EXPECT_EQ(test::waitFor(a.store.getMeta(QStringLiteral("owner_user_id"))), kAna);
    EXPECT_EQ(a.engine->cursor(), 0);
    EXPECT_EQ(a.pending(), 2);

    TokenProvider bea(QStringLiteral("id-bea"));
    ASSERT_EQ(test::waitFor(a.account.signIn(&bea)).outcome, SignInOutcome::ok);
    ASSERT_TRUE(test::waitUntil(
        [&] { return a.engine->status().state == SyncState::accountSwitchPending; }));
    EXPECT_EQ(a.engine->pendingAccountSwitch(), 2);
    a.settle();
    EXPECT_TRUE(serviceTitles(kBea).isEmpty());

    // Cancelled: Bea is signed out again, and the journal stays as it was.
    test::waitFor(a.engine->cancelAccountSwitch());
    EXPECT_FALSE(a.account.currentSession());
    EXPECT_EQ(localTitles(a), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(test::waitFor(a.store.getMeta(QStringLiteral("owner_user_id"))), kAna);
    EXPECT_TRUE(serviceTitles(kBea).isEmpty());

    // Asked again, and accepted: the journal goes, Bea's account gets none of it.
    ASSERT_EQ(test::waitFor(a.account.signIn(&bea)).outcome, SignInOutcome::ok);
    ASSERT_TRUE(test::waitUntil(
        [&] { return a.engine->status().state == SyncState::accountSwitchPending; }));
    test::waitFor(a.engine->acceptAccountSwitch());
    ASSERT_TRUE(test::waitUntil([&] {
        return a.engine->status().state == SyncState::idle && a.engine->status().lastSyncAt;
    }));
    a.settle();
    EXPECT_TRUE(localTitles(a).isEmpty());
    EXPECT_TRUE(serviceTitles(kBea).isEmpty());
    EXPECT_EQ(test::waitFor(a.store.getMeta(QStringLiteral("owner_user_id"))), kBea);
}

// A deleted account's empty journal has nothing to ask about: the next account takes
// the computer over at once.
TEST_F(AccountChangeTest, AfterDeletingAnEmptyJournalTheNextOwnerIsNotAsked) {
    test::SyncDevice a(cloud, kAna, kDeviceA, {}, false, true);
    a.start();
    test::waitFor(a.engine->deleteAccount(QStringLiteral("ana@example.org")));
    EXPECT_EQ(a.pending(), 0);
    TokenProvider bea(QStringLiteral("id-bea"));
    ASSERT_EQ(test::waitFor(a.account.signIn(&bea)).outcome, SignInOutcome::ok);
    ASSERT_TRUE(test::waitUntil([&] {
        return a.engine->status().state == SyncState::idle && a.engine->status().lastSyncAt;
    }));
    EXPECT_FALSE(a.engine->pendingAccountSwitch());
    addEntry(a, QStringLiteral("new"));
    a.sync();
    EXPECT_EQ(serviceTitles(kBea), QStringList{QStringLiteral("new")});
}

// A service restored from an older copy holds less than the computers have read. The
// computers that notice (a pull answered behind the cursor) send their records again
// and delete none; both end up with every entry, and so does the service.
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
    ASSERT_TRUE(test::waitUntil([&] { return b.engine->status().realtime; }));

    // Restored from the copy made after the first record.
    auto &stream = cloud.state().sync[kAna];
    stream.log.resize(1);
    stream.batches.clear();
    cloud.state().liveSeq = 1;

    // The other computer pulls first: the answer is behind its cursor, so it sends
    // its records again and reads the stream from its start.
    b.sync();
    b.settle();
    EXPECT_EQ(b.pending(), 0);
    const QStringList before{QStringLiteral("one"), QStringLiteral("three"), QStringLiteral("two")};
    EXPECT_EQ(localTitles(b), before);
    EXPECT_EQ(serviceTitles(kAna), before);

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

// A stale or repeated live notice (a number at or below the cursor) proves nothing: at
// most a pull looks, and as the service lost nothing, nothing is sent again. Only a
// pull behind the cursor means the service lost records (the case above).
TEST_F(AccountChangeTest, AStaleLiveNoticeSendsNothingAgain) {
    test::SyncDevice a(cloud, kAna, kDeviceA);
    addEntry(a, QStringLiteral("one"));
    addEntry(a, QStringLiteral("two"));
    addEntry(a, QStringLiteral("three"));
    a.start();
    ASSERT_TRUE(test::waitUntil([&] { return a.engine->status().realtime; }));
    ASSERT_EQ(serviceTitles(kAna).size(), 3);
    const std::int64_t cursor = a.engine->cursor();
    ASSERT_GE(cursor, 3);
    const int cycles = a.engine->cyclesRun();
    const auto pushes = [&] {
        return cloud.http().count(QStringLiteral("POST"),
                                  QStringLiteral("/v1/sync/quillnest/push"));
    };
    const int pushed = pushes();
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    for (const std::int64_t seq : {std::int64_t(1), cursor - 1, cursor, std::int64_t(0)})
        cloud.sendLive({{"type", "changed"}, {"seq", seq}, {"server_time", now}});
    // A notice sent last shows that the ones before were read.
    std::int64_t media = -1;
    Subscription mediaSeen = a.engine->mediaStream().subscribe([&](std::int64_t s) { media = s; });
    cloud.sendLive({{"type", "media_changed"}, {"seq", cursor}, {"server_time", now}});
    ASSERT_TRUE(test::waitUntil([&] { return media == cursor; }));
    a.settle();
    EXPECT_GT(a.engine->cyclesRun(), cycles);
    EXPECT_EQ(a.pending(), 0);
    EXPECT_EQ(pushes(), pushed);
    EXPECT_EQ(a.engine->cursor(), cursor);
    EXPECT_EQ(cloud.state().sync[kAna].log.size(), 3u);
    EXPECT_EQ(a.engine->status().state, SyncState::idle);
}

// A live channel whose handshake the service keeps refusing with 401, while the sync
// calls take the token: the channel is down, not the session. It tries again with its
// back-off, every cycle still runs, and once the service takes the socket again the
// channel comes back. Nothing signs this computer out.
TEST_F(AccountChangeTest, ALiveChannelRefusedWith401IsRetriedAndKeepsTheSession) {
    SyncEngineTiming timing;
    timing.live.reconnectBase = 20ms;
    timing.live.reconnectMax = 80ms;
    test::SyncDevice a(cloud, kAna, kDeviceA, timing);
    cloud.state().liveRefusedWith = 401;
    addEntry(a, QStringLiteral("one"));
    a.start();
    std::vector<qint64> delays;
    QObject::connect(&a.engine->live(), &LiveChannel::reconnectScheduled,
                     [&](qint64 ms) { delays.push_back(ms); });
    ASSERT_TRUE(test::waitUntil([&] { return delays.size() >= 4; }));
    a.settle();
    ASSERT_TRUE(a.account.currentSession());
    EXPECT_NE(a.engine->status().state, SyncState::signedOut);
    EXPECT_FALSE(a.engine->status().realtime);
    EXPECT_TRUE(a.engine->live().isEnabled());
    EXPECT_EQ(serviceTitles(kAna), QStringList{QStringLiteral("one")});
    EXPECT_TRUE(test::waitFor(a.vault.readStoredSession()));

    addEntry(a, QStringLiteral("two"));
    a.sync();
    EXPECT_EQ(serviceTitles(kAna), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(a.engine->status().state, SyncState::idle);

    cloud.state().liveRefusedWith.reset();
    ASSERT_TRUE(test::waitUntil([&] { return a.engine->status().realtime; }));
    EXPECT_TRUE(a.account.currentSession());
}

// The account was deleted on another computer: the live channel's refused upgrade
// makes the sync calls look, and their refusal of the refreshed token ends the session.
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
