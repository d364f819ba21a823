#include <gtest/gtest.h>

#include <QFile>
#include <deque>

#include "app/features/account/account_flows.h"
#include "app/photo_sync/photo_blob_client.h"
#include "app/photo_sync/photo_blob_sync.h"
#include "app/photo_sync/sync_sign_out.h"
#include "app/photos/photo_file_store.h"
#include "app/store/local_date_time.h"
#include "tests/support/fake_cloud/fake_blobs.h"
#include "tests/sync/sync_device.h"

namespace qn {
namespace {

using test::Fault;

const QString kUser = QStringLiteral("user-1");
const QString kDevice = QStringLiteral("0123456789abcdef0123456789abcdef");
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'735'689'600, Qt::UTC);

// Answers the flows' questions from a script and records what was asked.
struct ScriptedPrompts final : AccountPrompts {
    bool isShown() const override { return true; }
    QCoro::Task<bool> confirmSignOut() override {
        asked << QStringLiteral("sign out?");
        co_return true;
    }
    QCoro::Task<std::optional<UnsentChoice>>
    askUnsentChanges(std::int64_t count, std::vector<UnsendableEntry> cannotSync) override {
        asked << QStringLiteral("unsent %1").arg(count);
        named = cannotSync;
        std::optional<UnsentChoice> choice;
        if (!choices.empty()) {
            choice = choices.front();
            choices.pop_front();
        }
        if (beforeAnswer)
            beforeAnswer();
        co_return choice;
    }
    QCoro::Task<bool> confirmLosingUnsent(std::int64_t count) override {
        asked << QStringLiteral("lose %1?").arg(count);
        co_return loseThem;
    }
    QCoro::Task<bool> confirmAccountSwitch(std::int64_t) override { co_return false; }
    QCoro::Task<bool> askDeleteAccount(QString) override { co_return false; }
    QCoro::Task<bool> confirmRevokeDevice(QString) override { co_return false; }
    void notify(AccountNotice notice, QString) override { notices.push_back(notice); }

    std::deque<std::optional<UnsentChoice>> choices; // none: the dialog was closed
    bool loseThem = true;
    std::function<void()> beforeAnswer;
    QStringList asked;
    std::vector<UnsendableEntry> named;
    std::vector<AccountNotice> notices;
};

struct AccountFlowsTest : ::testing::Test {
    AccountFlowsTest() {
        cloud.addUser({kUser, QStringLiteral("Ana"), std::nullopt}, QStringLiteral("id-ana"));
        d.engine = std::make_unique<SyncEngine>(
            SyncEngine::Parts{.database = d.db,
                              .store = d.store,
                              .clock = d.clock,
                              .outbox = d.outbox,
                              .account = d.account,
                              .api = d.api,
                              .sources = d.sources,
                              .journalChanges = &d.journalChanges,
                              .deviceId = [this]() { return d.vault.loadDeviceId(); },
                              .wipe = &wipe,
                              .unsentPhotos = [this]() -> QCoro::Task<std::int64_t> {
                                  const int n = co_await photoSync.countUnsentPhotos();
                                  co_return n;
                              }});
        signOut.emplace(SyncSignOut::Parts{.engine = *d.engine,
                                           .store = d.store,
                                           .account = d.account,
                                           .photos = photoSync,
                                           .wipe = wipe});
        flows.emplace(AccountFlows::Parts{.account = d.account,
                                          .actions = actions,
                                          .engine = *d.engine,
                                          .signOut = *signOut,
                                          .store = d.store,
                                          .client = d.client});
    }
    std::int64_t addEntry(const QString &title, const QString &content = {}) {
        EntryDraft draft;
        draft.entryAt = LocalDateTime(2025, 1, 31, 21, 30);
        draft.title = title;
        draft.content = content;
        return test::waitFor(d.entries.insertEntry(draft, kNow));
    }
    void addPhoto(std::int64_t entryId, char c) {
        const QString uid(32, QLatin1Char(c));
        const Photo p = test::waitFor(
            d.photos.insertPhoto(entryId, {uid, uid + QStringLiteral(".jpg"), 4, 4}, kNow, 0));
        QFile f(files.photoFile(p.fileName));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(2'000, char(c)));
    }
    std::int64_t count(const char *table) {
        const QString sql = QStringLiteral("SELECT count(*) AS n FROM ") + QLatin1String(table);
        return test::waitFor(
            d.db.read([sql](db::Connection &c) { return c.queryOne(sql)->integer("n"); }));
    }
    void goOffline() {
        for (const QString &method : {QStringLiteral("GET"), QStringLiteral("POST")})
            cloud.http().injectFault(method, QStringLiteral("/v1/(sync|blobs)/.*"), Fault::drop(),
                                     1000);
    }
    // Two entries and a photo written while offline: four unsent changes, the photo's
    // file among them.
    void unsentEntriesAndPhoto() {
        d.start();
        goOffline();
        addEntry(QStringLiteral("one"));
        addPhoto(addEntry(QStringLiteral("two")), 'a');
    }

    test::FakeCloud cloud;
    test::FakeBlobs blobs{cloud};
    test::SyncDevice d{cloud, kUser, kDevice};
    PhotoFileStore files{[this] { return d.dir.path(); }};
    PhotoBlobClient blobClient{d.client, d.account};
    PhotoBlobSync photoSync{{.db = d.db,
                             .recorder = d.recorder,
                             .files = files,
                             .client = blobClient,
                             .account = d.account,
                             .runner = {}}};
    JournalWipe wipe{{.db = d.db,
                      .store = d.store,
                      .clock = d.clock,
                      .notifier = &d.journalChanges,
                      .wipePhotoFiles = [this] { wipePhotoFiles(files); },
                      .resetSyncedSettings = {},
                      .syncedSettingKeys = {},
                      .stepProbe = {}}};
    AccountActions actions;
    std::optional<SyncSignOut> signOut;
    std::optional<AccountFlows> flows;
    ScriptedPrompts prompts;
};

TEST_F(AccountFlowsTest, ClosingTheUnsentChangesDialogChangesNothing) {
    unsentEntriesAndPhoto();
    prompts.choices = {std::nullopt};
    EXPECT_FALSE(test::waitFor(flows->signOutFlow(prompts), 60000));
    EXPECT_EQ(prompts.asked,
              (QStringList{QStringLiteral("sign out?"), QStringLiteral("unsent 4")}));
    EXPECT_TRUE(d.account.currentSession());
    EXPECT_EQ(count("entry_model"), 2);
    EXPECT_EQ(count("photo_model"), 1);
    EXPECT_EQ(test::waitFor(d.store.getMeta(QStringLiteral("owner_user_id"))), kUser);
    EXPECT_TRUE(prompts.notices.empty());
}

TEST_F(AccountFlowsTest, RetrySendsAgainAndSignsOutOnceNothingIsLeft) {
    unsentEntriesAndPhoto();
    prompts.choices = {UnsentChoice::retry, UnsentChoice::retry};
    // Back online while the second question is open: that retry sends everything.
    int questions = 0;
    prompts.beforeAnswer = [&] {
        if (++questions == 2)
            cloud.http().clearFaults();
    };
    EXPECT_TRUE(test::waitFor(flows->signOutFlow(prompts), 60000));
    EXPECT_EQ(prompts.asked, (QStringList{QStringLiteral("sign out?"), QStringLiteral("unsent 4"),
                                          QStringLiteral("unsent 4")}));
    EXPECT_EQ(cloud.state().sync[kUser].current().size(), 3u); // two entries, one photo
    EXPECT_EQ(blobs.blobs.size(), 1u);
    EXPECT_FALSE(d.account.currentSession());
    EXPECT_EQ(count("entry_model"), 0);
    EXPECT_EQ(prompts.notices, (std::vector<AccountNotice>{AccountNotice::signedOut}));
}

TEST_F(AccountFlowsTest, DiscardAsksOnceMoreBeforeTheChangesAreLost) {
    for (bool lose : {false, true}) {
        SCOPED_TRACE(lose);
        prompts = {};
        if (!lose)
            unsentEntriesAndPhoto();
        prompts.choices = {UnsentChoice::discard};
        prompts.loseThem = lose;
        EXPECT_EQ(test::waitFor(flows->signOutFlow(prompts), 60000), lose);
        EXPECT_EQ(prompts.asked.last(), QStringLiteral("lose 4?"));
        EXPECT_EQ(d.account.currentSession().has_value(), !lose);
        EXPECT_EQ(count("entry_model"), lose ? 0 : 2);
        EXPECT_EQ(QFile::exists(files.photoFile(QString(32, QLatin1Char('a')) + ".jpg")), !lose);
    }
}

// What the editor still holds is written by the check, before anything is counted:
// it is one of the unsent changes, never written into the emptied journal afterwards.
TEST_F(AccountFlowsTest, TheChecksRunBeforeTheUnsentChangesAreCounted) {
    d.start();
    goOffline();
    addEntry(QStringLiteral("written before"));
    const int check = actions.addCheck([this]() -> QCoro::Task<bool> {
        addEntry(QStringLiteral("typed just now"));
        co_return true;
    });
    prompts.choices = {std::nullopt};
    EXPECT_FALSE(test::waitFor(flows->signOutFlow(prompts), 60000));
    EXPECT_EQ(prompts.asked.last(), QStringLiteral("unsent 2"));

    // A check that fails stops the flow before anything is counted or signed out.
    actions.removeCheck(check);
    actions.addCheck([]() -> QCoro::Task<bool> { co_return false; });
    prompts = {};
    EXPECT_FALSE(test::waitFor(flows->signOutFlow(prompts), 60000));
    EXPECT_EQ(prompts.asked, (QStringList{QStringLiteral("sign out?")}));
    EXPECT_EQ(prompts.notices, (std::vector<AccountNotice>{AccountNotice::checkFailed}));
    EXPECT_TRUE(d.account.currentSession());
    EXPECT_EQ(count("entry_model"), 2);
}

// An entry too large to send is named in the dialog with its reason.
TEST_F(AccountFlowsTest, TheDialogNamesTheEntryThatCannotSync) {
    d.start();
    addEntry(QStringLiteral("  a very long day "), QString(22'000, QChar(0x65E5)));
    d.sync();
    prompts.choices = {std::nullopt};
    EXPECT_FALSE(test::waitFor(flows->signOutFlow(prompts), 60000));
    EXPECT_EQ(prompts.asked.last(), QStringLiteral("unsent 1"));
    EXPECT_EQ(prompts.named, (std::vector<UnsendableEntry>{{QStringLiteral("a very long day"),
                                                            QStringLiteral("payload_too_large")}}));
}

TEST(AccountFlowsRules, DeleteConfirmationText) {
    struct Case {
        std::optional<QString> name, email;
        QString expected;
    };
    for (const Case &c : {
             Case{QStringLiteral("Ana"), QStringLiteral("ana@example.org"),
                  QStringLiteral("ana@example.org")},
             Case{QStringLiteral("Ana"), std::nullopt, QStringLiteral("Ana")},
             Case{std::nullopt, std::nullopt, QStringLiteral("0123abcd")},
             Case{QStringLiteral("  "), QStringLiteral(""), QStringLiteral("0123abcd")},
         }) {
        const AccountUser user{QStringLiteral("0123abcd-ef"), c.name, c.email};
        EXPECT_EQ(AccountFlows::deleteConfirmationText(user), c.expected);
    }
    EXPECT_TRUE(AccountFlows::deleteConfirmationMatches(QStringLiteral("ANA@Example.org "),
                                                        QStringLiteral("ana@example.org")));
    EXPECT_FALSE(AccountFlows::deleteConfirmationMatches(QStringLiteral("ana@example"),
                                                         QStringLiteral("ana@example.org")));
}

} // namespace
} // namespace qn
