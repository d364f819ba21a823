/*
 * Runs the sign-out and the hand-over of a journal from one account to another on a simulated
 * computer with a real engine, database and photos folder, talking to a fake cloud. Both paths
 * follow the same rule: what has not been sent keeps the journal until the user chooses, and
 * otherwise the journal is wiped before another account syncs. The fixture replaces the device's
 * engine with one that knows the wipe and the photo count, then builds the sign-out on it. Tests
 * prepare the journal and its meta values before d.start(), since the start is where ownership is
 * decided.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/account/account_service.h"
#include "app/photo_sync/photo_blob_client.h"
#include "app/photo_sync/photo_blob_sync.h"
#include "app/photo_sync/sync_sign_out.h"
#include "app/photos/photo_file_store.h"
#include "app/sync/journal_wipe.h"
#include "tests/support/fake_cloud/fake_blobs.h"
#include "tests/sync/sync_device.h"

namespace qn {
namespace {

using test::Fault;

const QString kUser = QStringLiteral("user-1");
const QString kDevice = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kPush = QStringLiteral("/v1/sync/quillnest/push");
const QString kPull = QStringLiteral("/v1/sync/quillnest/pull");
// A fixed time, so that the records written do not depend on when the test runs.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'735'689'600, Qt::UTC);

// Signs in as whoever the identity token names.
struct TokenProvider final : SignInProvider {
    QCoro::Task<ProviderSignInResult> signIn() override {
        // The token is read when signIn runs, so it has to be set before that. The cloud finds the
        // user by the identity token it was registered with.
        co_return ProviderCredential{QStringLiteral("google"), token, std::nullopt};
    }
    QString token;
};

// One signed-in computer with photo sync and the sign-out sequence beside its engine.
struct SignOutTest : ::testing::Test {
    SignOutTest() {
        cloud.addUser({kUser, QStringLiteral("Ana"), std::nullopt}, QStringLiteral("id-ana"));
        // The device's engine, with the wipe and the photo count of this computer.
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
                                  return [](auto *self) -> QCoro::Task<std::int64_t> {
                                      const int n = co_await self->photoSync.countUnsentPhotos();
                                      co_return n;
                                  }(this);
                              }});
        // Comes after the engine has been replaced, because it takes a reference to it; built
        // earlier, it would refer to the engine that was just destroyed.
        signOut.emplace(SyncSignOut::Parts{.engine = *d.engine,
                                           .store = d.store,
                                           .account = d.account,
                                           .photos = photoSync,
                                           .wipe = wipe});
    }
    // A journal left by another account, as a previous sign-in would leave it.
    void ownedBy(const QString &owner) {
        // Runs before the engine has started, so the tables that hold the meta values have to be
        // created here first.
        test::waitFor(d.store.ensureTables());
        test::waitFor(d.store.setMeta(QStringLiteral("owner_user_id"), owner));
        // Any value other than 0 would do: it lets a test see that the new owner starts over from
        // 0.
        test::waitFor(d.store.setMeta(QStringLiteral("cursor"), QStringLiteral("41")));
    }
    // No value means the key is absent, which is how the tests recognise a mark or an owner that
    // has been removed.
    std::optional<QString> meta(const char *key) {
        return test::waitFor(d.store.getMeta(QString::fromLatin1(key)));
    }

    std::int64_t addEntry(const QString &title) {
        EntryDraft draft;
        draft.entryAt = LocalDateTime(2025, 1, 31, 21, 30);
        draft.title = title;
        return test::waitFor(d.entries.insertEntry(draft, kNow));
    }
    // Writes a row and a 2,000-byte file but no blob id, so the photo counts as unsent until it
    // has been uploaded. The content is the letter repeated, which makes the uploaded copy easy to
    // compare.
    Photo addPhoto(std::int64_t entryId, char c) {
        const QString uid(32, QLatin1Char(c));
        const Photo p = test::waitFor(
            d.photos.insertPhoto(entryId, {uid, uid + QStringLiteral(".jpg"), 4, 4}, kNow, 0));
        QFile f(files.photoFile(p.fileName));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(2'000, char(c)));
        return p;
    }
    int requests(const QString &method, const QString &path) {
        return cloud.http().count(method, path);
    }
    std::int64_t count(const char *table) {
        // A table name cannot be a bound parameter, so it is joined into the text. Callers pass
        // literals.
        const QString sql = QStringLiteral("SELECT count(*) AS n FROM ") + QLatin1String(table);
        return test::waitFor(
            d.db.run([sql](db::Connection &c) { return c.queryOne(sql)->integer("n"); }));
    }
    // Drops GET and POST requests to the sync and blob paths, up to 1,000 of each method. The
    // account paths do not match, so a logout call still gets through.
    void goOffline() {
        for (const QString &method : {QStringLiteral("GET"), QStringLiteral("POST")})
            cloud.http().injectFault(method, QStringLiteral("/v1/(sync|blobs)/.*"), Fault::drop(),
                                     1000);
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
    // The probe is called with the number of each step and can make the wipe stop there, as a full
    // disk would.
    JournalWipe wipe{{.db = d.db,
                      .store = d.store,
                      .clock = d.clock,
                      .notifier = &d.journalChanges,
                      .wipePhotoFiles = [this] { wipePhotoFiles(files); },
                      .resetSyncedSettings = {},
                      .syncedSettingKeys = {},
                      .stepProbe =
                          [this](int step) {
                              if (step == failWipeAt) {
                                  // Cleared before the throw, so the next run of the same wipe
                                  // gets past this step. The tests of a repeated wipe rely on
                                  // that.
                                  failWipeAt = 0;
                                  throw std::runtime_error("disk full");
                              }
                          }}};
    int failWipeAt = 0; // the wipe fails once at this step
    // Optional because it can be built only in the constructor body, once the final engine exists.
    std::optional<SyncSignOut> signOut;
};

TEST_F(SignOutTest, UnsentRowsWhileOfflineKeepTheJournalUnlessDiscarded) {
    // The first sync has to succeed before the connection goes, so that a last sync time exists
    // that the wipe can be seen to clear.
    d.start();
    goOffline();
    for (int i = 0; i < 3; ++i)
        addEntry(QStringLiteral("entry %1").arg(i));
    EXPECT_EQ(test::waitFor(signOut->countUnsent()), 3);

    const SignOutResult kept = test::waitFor(signOut->signOutSync(false), 60000);
    // The third field is true where the cloud could not be reached, the fourth where the journal
    // was emptied. Nothing was discarded here, so the three entries and the session both stay.
    EXPECT_EQ(kept, (SignOutResult{SignOutStatus::unsentChanges, 3, true, false}));
    EXPECT_TRUE(d.account.currentSession());
    EXPECT_EQ(count("entry_model"), 3);

    ASSERT_TRUE(d.engine->status().lastSyncAt);
    const SignOutResult dropped = test::waitFor(signOut->signOutSync(true), 60000);
    // The result still reports the three changes that were lost, while the engine's status below
    // no longer counts them.
    EXPECT_EQ(dropped, (SignOutResult{SignOutStatus::signedOut, 3, true, true}));
    EXPECT_FALSE(d.account.currentSession());
    // What the status shows is the emptied journal's, not the rows dropped with it.
    EXPECT_EQ(d.engine->status().state, SyncState::signedOut);
    EXPECT_EQ(d.engine->status().pending, 0);
    EXPECT_FALSE(d.engine->status().lastSyncAt);
    EXPECT_EQ(d.engine->cursor(), 0);
    EXPECT_EQ(count("entry_model"), 0);
    EXPECT_EQ(test::waitFor(d.store.countOutbox()), 0);
    EXPECT_FALSE(test::waitFor(d.store.getMeta(QStringLiteral("clear_pending"))));
    EXPECT_FALSE(test::waitFor(d.store.getMeta(QStringLiteral("owner_user_id"))));

    // With nobody signed in there is nothing to do, and the result is the default one.
    EXPECT_EQ(test::waitFor(signOut->signOutSync(false)), SignOutResult{});
}

// An entry too large to send (about 22,000 CJK characters) never leaves this computer:
// it counts as unsent, and the sign-out keeps the journal until the user chooses.
TEST_F(SignOutTest, ARecordTooLargeToSendCountsAsUnsent) {
    d.start();
    EntryDraft draft;
    draft.entryAt = LocalDateTime(2025, 1, 31, 21, 30);
    draft.title = QStringLiteral("long");
    // The character takes three bytes in UTF-8, so the text alone is 66,000 bytes.
    draft.content = QString(22'000, QChar(0x65E5));
    const std::int64_t id = test::waitFor(d.entries.insertEntry(draft, kNow));
    const QString uid = test::waitFor(d.entries.loadEntryDetails(id))->entry.uid;
    d.sync();
    // Nothing waits in the outbox, yet one record is unsent: the refused ones are counted from a
    // list of their own.
    ASSERT_EQ(d.pending(), 0);
    EXPECT_EQ(test::waitFor(signOut->countUnsent()), 1);
    const auto refused = test::waitFor(d.store.listRefused());
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0],
              (RefusedRecord{QStringLiteral("entry"), uid, QStringLiteral("payload_too_large")}));

    const SignOutResult kept = test::waitFor(signOut->signOutSync(false), 60000);
    // The cloud was reachable this time, so the third field is false and the record itself is what
    // holds the sign-out back.
    EXPECT_EQ(kept, (SignOutResult{SignOutStatus::unsentChanges, 1, false, false}));
    EXPECT_EQ(count("entry_model"), 1);
    EXPECT_TRUE(d.account.currentSession());

    // Shortened, it goes out and nothing is left unsent.
    test::waitFor(d.entries.updateEntryText(id, QStringLiteral("long"), QStringLiteral("short"),
                                            kNow.addSecs(60)));
    d.sync();
    EXPECT_TRUE(test::waitFor(d.store.listRefused()).empty());
    EXPECT_EQ(test::waitFor(signOut->countUnsent()), 0);
}

// An empty outbox does not mean that everything is out: the photo's row has been pushed while its
// bytes exist on this computer alone.
TEST_F(SignOutTest, APhotoNoBlobHoldsCountsAsUnsent) {
    d.start();
    const std::int64_t entry = addEntry(QStringLiteral("with a photo"));
    const Photo photo = addPhoto(entry, 'a');
    d.sync(); // the rows are out; the file is not
    ASSERT_EQ(d.pending(), 0);
    EXPECT_EQ(test::waitFor(signOut->countUnsent()), 1);

    // The sign-out tries the upload itself and meets this single refusal; the second sign-out
    // below finds no fault.
    cloud.http().injectFault(
        QStringLiteral("POST"), QStringLiteral("/v1/blobs/quillnest"),
        Fault::status(503, QStringLiteral("unavailable"), QStringLiteral("blobs_unavailable")));
    const SignOutResult kept = test::waitFor(signOut->signOutSync(false), 60000);
    EXPECT_EQ(kept, (SignOutResult{SignOutStatus::unsentChanges, 1, false, false}));
    EXPECT_TRUE(QFile::exists(files.photoFile(photo.fileName)));
    EXPECT_EQ(count("photo_model"), 1);

    // With the blob service back, the photo goes up and its record out, then the wipe.
    const SignOutResult done = test::waitFor(signOut->signOutSync(false), 60000);
    EXPECT_EQ(done, (SignOutResult{SignOutStatus::signedOut, 0, false, true}));
    ASSERT_EQ(blobs.blobs.size(), 1u);
    // The bytes are in the cloud and the local file and row are gone: the upload must have come
    // before the wipe, or there would have been nothing left to send.
    EXPECT_EQ(blobs.blobs.begin()->second.bytes, QByteArray(2'000, 'a'));
    EXPECT_FALSE(QFile::exists(files.photoFile(photo.fileName)));
    EXPECT_EQ(count("photo_model"), 0);
    EXPECT_FALSE(d.account.currentSession());
}

// A cycle that a live notice starts while the logout call is on its way must have ended
// before the wipe: a page it applied afterwards would leave the old owner's rows behind
// in a journal that no account owns any more.
TEST_F(SignOutTest, ACycleStartedDuringTheLogoutEndsBeforeTheWipe) {
    d.start();
    // The same user on a second computer, told apart by its device id.
    test::SyncDevice other{cloud, kUser, QStringLiteral("fedcba9876543210fedcba9876543210")};
    other.start();

    // The logout answer takes 300 ms and a delayed pull 900 ms, so a cycle begun during the logout
    // could outlast it and bring in a page after the answer.
    cloud.http().injectFault(QStringLiteral("POST"), QStringLiteral("/v1/auth/logout"),
                             Fault{Fault::Kind::delay, test::FakeReply::empty(204), 300, 0});
    cloud.http().injectFault(QStringLiteral("GET"), kPull, Fault::delay(900));
    // Started but not awaited: the task runs on while the test acts as the other computer.
    auto signingOut = signOut->signOutSync(false);
    ASSERT_TRUE(test::waitUntil(
        [&] { return requests(QStringLiteral("POST"), QStringLiteral("/v1/auth/logout")) == 1; }));
    // Another computer writes meanwhile; this one is told and pulls.
    EntryDraft draft;
    draft.entryAt = LocalDateTime(2025, 1, 31, 21, 30);
    draft.title = QStringLiteral("written elsewhere");
    test::waitFor(other.entries.insertEntry(draft, kNow));
    other.sync();
    auto cycle = d.engine->requestSync();
    const SignOutResult result = test::waitFor(std::move(signingOut), 60000);
    // Both tasks are awaited before the checks, so a late page would already be in the database
    // when the rows are counted.
    test::waitFor(std::move(cycle), 60000);
    d.settle();
    EXPECT_EQ(result, (SignOutResult{SignOutStatus::signedOut, 0, false, true}));
    EXPECT_EQ(count("entry_model"), 0);
    EXPECT_FALSE(meta("owner_user_id"));
}

// While the logout call is out, the account still has its session, yet nothing may be
// pushed or pulled for it any more: no request, local change or retry starts a cycle.
TEST_F(SignOutTest, NoCycleStartsWhileTheSignOutRuns) {
    d.start();
    // Taken after the start, whose own cycle has been counted by now, so any difference at the end
    // comes from the sign-out.
    const int pushesBefore = requests(QStringLiteral("POST"), kPush);
    const int cyclesBefore = d.engine->cyclesRun();
    // What happens while the logout call is out, seen from inside that call.
    bool sawLogout = false;
    bool signedInMeanwhile = false;
    bool flagMeanwhile = false;
    // Starts as true, the value that fails the check, and the three others start as false for the
    // same reason: if the handler never ran, the test could not pass by accident.
    bool cycleMeanwhile = true;
    cloud.http().route(QStringLiteral("POST"), QStringLiteral("/v1/auth/logout"),
                       [&](const test::FakeRequest &) {
                           sawLogout = true;
                           signedInMeanwhile = d.account.currentSession().has_value();
                           flagMeanwhile = signOut->isSigningOut();
                           addEntry(QStringLiteral("written during the logout"));
                           auto asked = d.engine->requestSync();
                           cycleMeanwhile = d.engine->isCycleRunning();
                           // Waits inside the handler, so the request for a sync has been dealt
                           // with in full while the logout is still unanswered.
                           test::waitFor(std::move(asked));
                           return test::FakeReply::empty(204);
                       });
    const SignOutResult result = test::waitFor(signOut->signOutSync(true), 60000);
    d.settle();
    ASSERT_TRUE(sawLogout);
    EXPECT_TRUE(signedInMeanwhile);
    EXPECT_TRUE(flagMeanwhile);
    EXPECT_FALSE(cycleMeanwhile);
    // The count is 0 although an entry was written during the logout call, and that entry is wiped
    // with the rest.
    EXPECT_EQ(result, (SignOutResult{SignOutStatus::signedOut, 0, false, true}));
    EXPECT_FALSE(signOut->isSigningOut());
    EXPECT_EQ(d.engine->cyclesRun(), cyclesBefore);
    EXPECT_EQ(requests(QStringLiteral("POST"), kPush), pushesBefore);
    EXPECT_EQ(count("entry_model"), 0);
    EXPECT_EQ(test::waitFor(d.store.countOutbox()), 0);
}

TEST_F(SignOutTest, AWipeCutShortIsFinishedBeforeTheNextSync) {
    ownedBy(QStringLiteral("old-owner"));
    addEntry(QStringLiteral("old owner's"));
    // The mark a wipe leaves when it is interrupted. It is enough by itself: the entry above is
    // unsent, yet the start finishes the wipe without asking.
    test::waitFor(d.store.setMeta(QStringLiteral("clear_pending"), QStringLiteral("1")));
    d.start();
    EXPECT_EQ(d.engine->status().state, SyncState::idle);
    // The old owner's row never reached the new owner's account.
    EXPECT_EQ(requests(QStringLiteral("POST"), kPush), 0);
    EXPECT_EQ(count("entry_model"), 0);
    EXPECT_FALSE(meta("clear_pending"));
    EXPECT_EQ(meta("owner_user_id"), kUser);
    // The new owner begins at 0, not at the 41 left by the old one, whose position says nothing
    // about the new account's records.
    EXPECT_EQ(meta("cursor"), QStringLiteral("0"));
}

TEST_F(SignOutTest, AnotherOwnersUnsentChangesWaitForTheUsersChoice) {
    ownedBy(QStringLiteral("old-owner"));
    addEntry(QStringLiteral("old owner's"));
    d.start();
    ASSERT_EQ(d.engine->status().state, SyncState::accountSwitchPending);
    // The number is what would be lost by the switch, here the one entry still in the outbox.
    // Nothing is wiped or pushed until the user answers.
    EXPECT_EQ(d.engine->pendingAccountSwitch(), 1);
    EXPECT_EQ(count("entry_model"), 1);
    EXPECT_EQ(requests(QStringLiteral("POST"), kPush), 0);

    test::waitFor(d.engine->acceptAccountSwitch());
    d.settle();
    EXPECT_EQ(count("entry_model"), 0);
    EXPECT_EQ(meta("owner_user_id"), kUser);
    EXPECT_EQ(d.engine->status().state, SyncState::idle);
    // No value means that no question is open, which is different from a switch that would lose 0
    // changes.
    EXPECT_FALSE(d.engine->pendingAccountSwitch());
}

TEST_F(SignOutTest, AnotherOwnersPhotoNotUploadedHoldsTheSwitchAndCancelKeepsIt) {
    ownedBy(QStringLiteral("old-owner"));
    const std::int64_t entry = addEntry(QStringLiteral("old owner's"));
    const Photo photo = addPhoto(entry, 'c');
    // Takes the entry and the photo row out of the count, as if both had been pushed, so that the
    // file without a blob is the one reason left to hold the switch.
    test::waitFor(
        d.db.run([](db::Connection &c) { c.execute(QStringLiteral("DELETE FROM sync_outbox")); }));
    d.start();
    ASSERT_EQ(d.engine->status().state, SyncState::accountSwitchPending);
    EXPECT_EQ(d.engine->pendingAccountSwitch(), 1); // the photo alone

    // Cancelling signs the new user out and leaves rows, file and owner as they were, so the old
    // owner can still come back to them.
    test::waitFor(d.engine->cancelAccountSwitch());
    EXPECT_FALSE(d.account.currentSession());
    EXPECT_EQ(d.engine->status().state, SyncState::signedOut);
    EXPECT_EQ(count("photo_model"), 1);
    EXPECT_TRUE(QFile::exists(files.photoFile(photo.fileName)));
    EXPECT_EQ(meta("owner_user_id"), QStringLiteral("old-owner"));
}

// A wipe that failed keeps the old owner's journal out of sync until it is done: the
// next request runs it again, and only then does the new owner sync.
TEST_F(SignOutTest, AFailedHandOverWipeRunsAgainAtTheNextRequest) {
    ownedBy(QStringLiteral("old-owner"));
    addEntry(QStringLiteral("old owner's"));
    // With nothing unsent the hand-over does not ask, and the start goes straight to the wipe that
    // is meant to fail.
    test::waitFor(
        d.db.run([](db::Connection &c) { c.execute(QStringLiteral("DELETE FROM sync_outbox")); }));
    // At step 3 the wipe has already set clear_pending but the entries are still there, as the
    // checks below show. The mark is what makes the next request take the wipe up again.
    failWipeAt = 3;
    d.start();
    ASSERT_EQ(d.engine->status().state, SyncState::error);
    EXPECT_EQ(d.engine->status().error->code, u"clear_failed");
    EXPECT_TRUE(d.engine->isPaused());
    EXPECT_EQ(count("entry_model"), 1);
    EXPECT_EQ(meta("clear_pending"), QStringLiteral("1"));
    // The engine paused itself before pushing anything, so no record of the old owner reached the
    // new account.
    EXPECT_EQ(requests(QStringLiteral("POST"), kPush), 0);

    // The probe has cleared itself, so this request completes the wipe and then syncs for the new
    // owner.
    d.sync();
    d.settle();
    EXPECT_EQ(d.engine->status().state, SyncState::idle);
    EXPECT_FALSE(d.engine->status().error);
    EXPECT_FALSE(d.engine->isPaused());
    EXPECT_EQ(count("entry_model"), 0);
    EXPECT_FALSE(meta("clear_pending"));
    EXPECT_EQ(meta("owner_user_id"), kUser);
    EXPECT_GE(d.engine->cyclesRun(), 1);
}

// A hand-over whose wipe failed before it began leaves the journal with its owner: when
// that owner signs in again, the journal is theirs and syncs as before.
TEST_F(SignOutTest, TheOwnerSigningBackInAfterAFailedHandOverSyncsTheirJournal) {
    // The old owner has to be known to the cloud here, because this test signs them in with a real
    // exchange of the token.
    cloud.addUser({QStringLiteral("old-owner"), QStringLiteral("Bia"), std::nullopt},
                  QStringLiteral("id-old"));
    ownedBy(QStringLiteral("old-owner"));
    addEntry(QStringLiteral("old owner's"));
    test::waitFor(
        d.db.run([](db::Connection &c) { c.execute(QStringLiteral("DELETE FROM sync_outbox")); }));
    // At step 1 the wipe stops before clear_pending is set, unlike at step 3. Without the mark the
    // journal still belongs to its owner in full.
    failWipeAt = 1;
    d.start();
    ASSERT_EQ(d.engine->status().error->code, u"clear_failed");
    ASSERT_FALSE(meta("clear_pending"));

    test::waitFor(d.account.logout());
    d.settle();
    TokenProvider provider;
    provider.token = QStringLiteral("id-old");
    ASSERT_EQ(test::waitFor(d.account.signIn(&provider)).outcome, SignInOutcome::ok);
    // The user now signed in matches the journal's owner_user_id, so there is no hand-over: the
    // earlier error and pause are lifted, and the entry is kept.
    test::waitFor(d.engine->startSync(d.account.userId()));
    d.sync();
    d.settle();
    EXPECT_EQ(d.engine->status().state, SyncState::idle);
    EXPECT_FALSE(d.engine->status().error);
    EXPECT_FALSE(d.engine->isPaused());
    EXPECT_GE(d.engine->cyclesRun(), 1);
    EXPECT_EQ(count("entry_model"), 1);
    EXPECT_EQ(meta("owner_user_id"), QStringLiteral("old-owner"));
}

TEST_F(SignOutTest, AnotherOwnersJournalWithNothingUnsentIsHandedOver) {
    ownedBy(QStringLiteral("old-owner"));
    addEntry(QStringLiteral("old owner's"));
    // Without outbox rows or photos nothing would be lost, so the start wipes the journal and
    // takes it over with no question to the user.
    test::waitFor(
        d.db.run([](db::Connection &c) { c.execute(QStringLiteral("DELETE FROM sync_outbox")); }));
    d.start();
    EXPECT_EQ(d.engine->status().state, SyncState::idle);
    EXPECT_EQ(count("entry_model"), 0);
    EXPECT_EQ(meta("owner_user_id"), kUser);
}

} // namespace
} // namespace qn
