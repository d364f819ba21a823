/*
 * Runs the sign-out flow and the account page of the settings over a real engine, store and photo
 * sync, with a fake cloud as the server. Scripted prompts take the place of the dialogs: they
 * answer from a queue and record the questions, so a test can compare the conversation with what
 * became of the session, the tables and the photo files. The page's tests extend the same fixture
 * with a widget tree and a language, and look its widgets up by object name. Being offline is
 * played by faults on the fake's HTTP server.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QVBoxLayout>
#include <deque>

#include "app/features/account/account_flows.h"
#include "app/features/account/account_section.h"
#include "app/features/account/sync_status_indicator.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/harbolin_sync/harbolin_sync_localizations.h"
#include "app/photo_sync/photo_blob_client.h"
#include "app/photo_sync/photo_blob_sync.h"
#include "app/photo_sync/sync_sign_out.h"
#include "app/photos/photo_file_store.h"
#include "app/store/local_date_time.h"
#include "app/theme/palette_builders.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_text_block.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"
#include "l10n_runtime/localization_scope.h"
#include "tests/support/fake_cloud/fake_blobs.h"
#include "tests/sync/sync_device.h"

namespace qn {
namespace {

using test::Fault;

const QString kUser = QStringLiteral("user-1");
// The id this device reports. The page's fixture also puts it in the server's device list, which
// is how the page can tell its own row.
const QString kDevice = QStringLiteral("0123456789abcdef0123456789abcdef");
// A fixed time for the rows written, so that they do not depend on the day the tests run.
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
        // The question is noted before an answer is picked, so asked keeps the order of the
        // conversation even when the flow stops here.
        asked << QStringLiteral("unsent %1").arg(count);
        named = cannotSync;
        std::optional<UnsentChoice> choice;
        // An empty queue gives the same answer as a queued nullopt. A flow that asks more often
        // than scripted therefore ends as if the dialog had been closed, instead of looping.
        if (!choices.empty()) {
            choice = choices.front();
            choices.pop_front();
        }
        // Runs while the flow is still waiting for the answer, so a test can change the outside
        // world with the question open.
        if (beforeAnswer)
            beforeAnswer();
        co_return choice;
    }
    QCoro::Task<bool> confirmLosingUnsent(std::int64_t count) override {
        asked << QStringLiteral("lose %1?").arg(count);
        co_return loseThem;
    }
    // These three questions are answered with no and are not noted in asked, so a comparison of
    // asked would not reveal them.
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

// The fixture for one signed-in device with photos. Its constructor wires the engine, the sign-out
// and the flows by hand, since they need parts that exist only once the members below are built.
struct AccountFlowsTest : ::testing::Test {
    AccountFlowsTest() {
        cloud.addUser({kUser, QStringLiteral("Ana"), std::nullopt}, QStringLiteral("id-ana"));
        // The device's engine is made here because it has to know this fixture's wipe and
        // photoSync, which SyncDevice does not have.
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
                                  // The coroutine is a lambda without captures that gets the
                                  // fixture as an argument. Arguments are copied into the
                                  // coroutine's frame, while captures stay in the lambda object,
                                  // which can be gone by the time the coroutine resumes. Keep this
                                  // form when adding a callback that awaits.
                                  return [](auto *self) -> QCoro::Task<std::int64_t> {
                                      const int n = co_await self->photoSync.countUnsentPhotos();
                                      co_return n;
                                  }(this);
                              }});
        // Built after the engine, because it takes *d.engine by reference; flows in turn refers to
        // *signOut and so comes last. Replacing the engine later would leave both with a dangling
        // reference.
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
    // Writes an entry at a fixed local time and returns its id, which addPhoto() takes. waitFor()
    // runs the insert to its end, so the entry is in the table on return.
    std::int64_t addEntry(const QString &title, const QString &content = {}) {
        EntryDraft draft;
        draft.entryAt = LocalDateTime(2025, 1, 31, 21, 30);
        draft.title = title;
        draft.content = content;
        return test::waitFor(d.entries.insertEntry(draft, kNow));
    }
    // Writes the photo's row, then its file under the name stored in the row. The uid is one
    // character repeated 32 times, so 'a' gives a file name of 32 times a with .jpg, which a test
    // can build again to look for the file. Use another character for a second photo.
    void addPhoto(std::int64_t entryId, char c) {
        const QString uid(32, QLatin1Char(c));
        const Photo p = test::waitFor(
            d.photos.insertPhoto(entryId, {uid, uid + QStringLiteral(".jpg"), 4, 4}, kNow, 0));
        QFile f(files.photoFile(p.fileName));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(2'000, char(c)));
    }
    // The table name goes into the SQL as it is, so pass a plain name from the schema.
    std::int64_t count(const char *table) {
        const QString sql = QStringLiteral("SELECT count(*) AS n FROM ") + QLatin1String(table);
        return test::waitFor(
            d.db.run([sql](db::Connection &c) { return c.queryOne(sql)->integer("n"); }));
    }
    void goOffline() {
        // Drops GET and POST calls under the sync and blob paths. Other paths, such as the device
        // list, still answer; clearFaults() brings the connection back.
        for (const QString &method : {QStringLiteral("GET"), QStringLiteral("POST")})
            cloud.http().injectFault(method, QStringLiteral("/v1/(sync|blobs)/.*"), Fault::drop(),
                                     1000);
    }
    // Two entries and a photo written while offline: four unsent changes, the photo's
    // file among them.
    void unsentEntriesAndPhoto() {
        // The device starts while the server still answers; the connection goes before the first
        // write, so nothing written here gets out. The sum is 2 entries + 1 photo row + 1 photo
        // file = 4.
        d.start();
        goOffline();
        addEntry(QStringLiteral("one"));
        addPhoto(addEntry(QStringLiteral("two")), 'a');
    }

    // Members are built from top to bottom and several take a reference to one above: blobs and d
    // to cloud, blobClient to d, photoSync to blobClient and files. Keep that order when adding
    // one.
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
    // Empties the journal for a sign-out: the rows through the database, the photo files through
    // the function given here. The settings callbacks are left empty, so no synced settings take
    // part in these tests.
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

// A closed dialog must leave the session, the rows, the photo and the owner noted in the journal
// as they were, and the user gets no notice.
TEST_F(AccountFlowsTest, ClosingTheUnsentChangesDialogChangesNothing) {
    unsentEntriesAndPhoto();
    prompts.choices = {std::nullopt};
    EXPECT_FALSE(test::waitFor(flows->signOutFlow(&prompts), 60000));
    EXPECT_EQ(prompts.asked,
              (QStringList{QStringLiteral("sign out?"), QStringLiteral("unsent 4")}));
    EXPECT_TRUE(d.account.currentSession());
    EXPECT_EQ(count("entry_model"), 2);
    EXPECT_EQ(count("photo_model"), 1);
    EXPECT_EQ(test::waitFor(d.store.getMeta(QStringLiteral("owner_user_id"))), kUser);
    EXPECT_TRUE(prompts.notices.empty());
}

// The first retry runs offline and ends in the same question with the same count. The second one
// finds the server again and sends the backlog, so no third question follows and the sign-out goes
// through.
TEST_F(AccountFlowsTest, RetrySendsAgainAndSignsOutOnceNothingIsLeft) {
    unsentEntriesAndPhoto();
    prompts.choices = {UnsentChoice::retry, UnsentChoice::retry};
    // Back online while the second question is open: that retry sends everything.
    int questions = 0;
    // The count rises before the comparison, so the faults go at the second question and the first
    // retry still fails.
    prompts.beforeAnswer = [&] {
        if (++questions == 2)
            cloud.http().clearFaults();
    };
    EXPECT_TRUE(test::waitFor(flows->signOutFlow(&prompts), 60000));
    EXPECT_EQ(prompts.asked, (QStringList{QStringLiteral("sign out?"), QStringLiteral("unsent 4"),
                                          QStringLiteral("unsent 4")}));
    // Three synced rows and one blob are the four changes named in the question.
    EXPECT_EQ(cloud.state().sync[kUser].current().size(), 3u); // two entries, one photo
    EXPECT_EQ(blobs.blobs.size(), 1u);
    EXPECT_FALSE(d.account.currentSession());
    // The journal is empty on this device although its content is on the server: signing out
    // clears the local copy.
    EXPECT_EQ(count("entry_model"), 0);
    EXPECT_EQ(prompts.notices, (std::vector<AccountNotice>{AccountNotice::signedOut}));
}

TEST_F(AccountFlowsTest, DiscardAsksOnceMoreBeforeTheChangesAreLost) {
    // The order of the rounds matters. Refusing comes first and has to leave the backlog whole, so
    // the second round finds the same four changes without writing them again.
    for (bool lose : {false, true}) {
        SCOPED_TRACE(lose);
        // Also sets loseThem back to true, so the round's own value has to be assigned after this.
        prompts = {};
        if (!lose)
            unsentEntriesAndPhoto();
        prompts.choices = {UnsentChoice::discard};
        prompts.loseThem = lose;
        EXPECT_EQ(test::waitFor(flows->signOutFlow(&prompts), 60000), lose);
        EXPECT_EQ(prompts.asked.last(), QStringLiteral("lose 4?"));
        EXPECT_EQ(d.account.currentSession().has_value(), !lose);
        EXPECT_EQ(count("entry_model"), lose ? 0 : 2);
        // The wipe has to take the file as well as the row; after a refusal the file must still be
        // there.
        EXPECT_EQ(QFile::exists(files.photoFile(QString(32, QLatin1Char('a')) + ".jpg")), !lose);
    }
}

// What the editor still holds is written by the check, before anything is counted:
// it is one of the unsent changes, never written into the emptied journal afterwards.
TEST_F(AccountFlowsTest, TheChecksRunBeforeTheUnsentChangesAreCounted) {
    d.start();
    goOffline();
    addEntry(QStringLiteral("written before"));
    // The number returned identifies the check for removeCheck(). The inner lambda takes the
    // fixture as an argument for the reason given at the engine's unsentPhotos.
    const int check = actions.addCheck([this]() -> QCoro::Task<bool> {
        return [](auto *self) -> QCoro::Task<bool> {
            self->addEntry(QStringLiteral("typed just now"));
            co_return true;
        }(this);
    });
    prompts.choices = {std::nullopt};
    EXPECT_FALSE(test::waitFor(flows->signOutFlow(&prompts), 60000));
    // One entry from before plus the one the check writes. A count taken ahead of the check would
    // say 1.
    EXPECT_EQ(prompts.asked.last(), QStringLiteral("unsent 2"));

    // A check that fails stops the flow before anything is counted or signed out.
    actions.removeCheck(check);
    // This lambda captures nothing, so it can be the coroutine itself without the inner one.
    actions.addCheck([]() -> QCoro::Task<bool> { co_return false; });
    prompts = {};
    EXPECT_FALSE(test::waitFor(flows->signOutFlow(&prompts), 60000));
    EXPECT_EQ(prompts.asked, (QStringList{QStringLiteral("sign out?")}));
    EXPECT_EQ(prompts.notices, (std::vector<AccountNotice>{AccountNotice::checkFailed}));
    EXPECT_TRUE(d.account.currentSession());
    // Still the two entries from the first round: the removed check did not run again, which would
    // have made three.
    EXPECT_EQ(count("entry_model"), 2);
}

// An entry too large to send is named in the dialog with its reason.
TEST_F(AccountFlowsTest, TheDialogNamesTheEntryThatCannotSync) {
    d.start();
    // U+65E5 takes 3 bytes in UTF-8, so 22,000 of them are 66,000 bytes although the text looks
    // much shorter when counted in characters.
    addEntry(QStringLiteral("  a very long day "), QString(22'000, QChar(0x65E5)));
    // A sync pass is made before the dialog, so the entry has already been tried when the flow
    // asks.
    d.sync();
    prompts.choices = {std::nullopt};
    EXPECT_FALSE(test::waitFor(flows->signOutFlow(&prompts), 60000));
    EXPECT_EQ(prompts.asked.last(), QStringLiteral("unsent 1"));
    // The title is shown without its outer spaces, and the reason is the code, not a text for the
    // user.
    EXPECT_EQ(prompts.named, (std::vector<UnsendableEntry>{{QStringLiteral("a very long day"),
                                                            QStringLiteral("payload_too_large")}}));
}

// One item of the server's device list. app decides whether the page shows it and seen where it
// stands; the version and the creation date are the same throughout.
nlohmann::ordered_json device(const char *id, const char *app, const char *platform,
                              const char *name, const char *seen) {
    return {{"id", id},
            {"app_id", app},
            {"platform", platform},
            {"name", name},
            {"app_version", "0.1.0"},
            {"created_at", "2026-01-01T00:00:00Z"},
            {"last_seen_at", seen}};
}

// The account page of the settings over the real account and engine, in English.
struct AccountSectionTest : AccountFlowsTest {
    AccountSectionTest() {
        // The page finds its texts through the scope installed on a widget above it, so the three
        // sets are in place before open() adds a view.
        auto scope = std::make_shared<LocalizationScope>(LocaleId{QStringLiteral("en"), {}});
        scope->set(lookupAppLocalizations(LocaleId{QStringLiteral("en"), {}}));
        scope->set(lookupHarbolinSyncLocalizations(LocaleId{QStringLiteral("en"), {}}));
        scope->set(lookupDesktopQnLocalizations(LocaleId{QStringLiteral("en"), {}}));
        LocalizationScope::install(&root, scope);
        // The layout attaches itself to root. open() and several tests reach it through
        // root.layout(), which would be null without this line.
        new QVBoxLayout(&root);
        // The list is out of order on purpose: last seen on the 3rd, 1st, 2nd and 4th of January,
        // the last one by another app. Sorted by time alone, this device would come last among the
        // three that belong here.
        auto &devices = cloud.state().devices[kUser];
        devices.push_back(
            device("laptop-2", "quillnest", "windows", "Study laptop", "2026-01-03T10:00:00Z"));
        devices.push_back(device(kDevice.toLatin1().constData(), "quillnest", "linux", "This one",
                                 "2026-01-01T10:00:00Z"));
        devices.push_back(device("phone-1", "quillnest", "ios", "Phone", "2026-01-02T10:00:00Z"));
        devices.push_back(device("other-app", "harbolin_notes", "android", "Notes phone",
                                 "2026-01-04T10:00:00Z"));
    }
    // Returns a view that root owns, after one round of events. The device list can still be on
    // its way then; tests that need it wait for devices().
    AccountSectionView *open() {
        auto *view = new AccountSectionView({.account = d.account,
                                             .flows = *flows,
                                             .engine = *d.engine,
                                             .google = d.google,
                                             .loopback = nullptr},
                                            &root);
        root.layout()->addWidget(view);
        QCoreApplication::processEvents();
        return view;
    }
    // Finds a child by its object name and type; null means that there is none, which many checks
    // here use as the sign that something is not shown.
    template <class T> T *keyed(QWidget *view, const QString &key) {
        return view->findChild<T *>(key);
    }
    // Puts a status straight into the engine's stream, so the page can be shown states that would
    // be hard to reach by real syncing. The second round of events serves work that the first one
    // may have posted.
    void publish(SyncStatus status) {
        d.engine->statusStream().publish(status);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // As a member of the derived fixture it is destroyed before those of the base, so the views go
    // before the account, flows and engine they refer to.
    QWidget root;
};

TEST_F(AccountSectionTest, SignedOutInvitesToSignIn) {
    // Must happen before start(), which would otherwise find the stored session and sign in.
    d.vault.stored.reset();
    d.start();
    AccountSectionView *view = open();
    EXPECT_TRUE(keyed<DtButton>(view, QStringLiteral("settings-account-sign-in")));
    EXPECT_FALSE(keyed<QWidget>(view, QStringLiteral("settings-account-devices")));
    // No list at all, as opposed to an empty one: without an account there are no devices to show.
    EXPECT_FALSE(view->devices());
    // The intro is in caption size, as every other section's intro.
    auto *intro = keyed<QWidget>(view, QStringLiteral("settings-account-intro"));
    ASSERT_TRUE(intro);
    const QFont caption = captionStyle(intro).font;
    // Guards the next comparison: if caption and body had the same pixel size, it would pass
    // whatever style the intro used.
    ASSERT_NE(QFontInfo(caption).pixelSize(), QFontInfo(bodyStyle(intro).font).pixelSize());
    EXPECT_EQ(QFontInfo(intro->font()).pixelSize(), QFontInfo(caption).pixelSize());
}

// The settings dialog builds a section's body with no parent, outside any language,
// places it and then renders it: the page shows then.
TEST_F(AccountSectionTest, ABodyBuiltOutsideTheDialogShowsOnceRendered) {
    d.vault.stored.reset();
    d.start();
    auto *view = new AccountSectionView({.account = d.account,
                                         .flows = *flows,
                                         .engine = *d.engine,
                                         .google = d.google,
                                         .loopback = nullptr});
    EXPECT_FALSE(keyed<DtButton>(view, QStringLiteral("settings-account-sign-in")));
    // Adding the view to the layout gives it root as its parent, so root now owns it and its
    // language can be found.
    root.layout()->addWidget(view);
    view->render();
    EXPECT_TRUE(keyed<DtButton>(view, QStringLiteral("settings-account-sign-in")));
}

// Rendered before it stands in a language (the dialog's layer takes its scope later):
// the page is drawn as soon as the section is placed, not at the next status change.
TEST_F(AccountSectionTest, ABodyRenderedBeforeItHasALanguageShowsOncePlaced) {
    d.vault.stored.reset();
    d.start();
    auto *view = new AccountSectionView({.account = d.account,
                                         .flows = *flows,
                                         .engine = *d.engine,
                                         .google = d.google,
                                         .loopback = nullptr});
    view->render();
    // A render without a language draws nothing, but must not count as done: the page has to draw
    // itself later, with no second call of render().
    EXPECT_FALSE(keyed<DtButton>(view, QStringLiteral("settings-account-sign-in")));
    root.layout()->addWidget(view);
    QCoreApplication::processEvents();
    EXPECT_TRUE(keyed<DtButton>(view, QStringLiteral("settings-account-sign-in")));
}

TEST_F(AccountSectionTest, SignedInShowsTheStatusAndThisAppsDevicesThisOneFirst) {
    d.start();
    AccountSectionView *view = open();
    // The device list comes from the server, so it is there only after some turns of the event
    // loop.
    ASSERT_TRUE(test::waitUntil([&] { return view->devices().has_value(); }));
    QCoreApplication::processEvents();
    QStringList ids;
    for (const AccountDevice &dev : *view->devices())
        ids << dev.id;
    // The current one first, even though the others were seen later; then the newest.
    EXPECT_EQ(ids, (QStringList{kDevice, QStringLiteral("laptop-2"), QStringLiteral("phone-1")}));
    // This device has a row but no button to revoke it; the other ones of this app have both, and
    // a device of another app has no row at all.
    EXPECT_TRUE(keyed<QWidget>(view, QStringLiteral("settings-account-device-") + kDevice));
    EXPECT_FALSE(keyed<QWidget>(view, QStringLiteral("settings-account-revoke-") + kDevice));
    EXPECT_TRUE(keyed<DtButton>(view, QStringLiteral("settings-account-revoke-phone-1")));
    EXPECT_FALSE(keyed<QWidget>(view, QStringLiteral("settings-account-device-other-app")));

    // The expected status text is built with the page's own function. The loop thus checks that
    // the right status reaches the label, not how it is worded.
    const auto sync = lookupHarbolinSyncLocalizations(LocaleId{QStringLiteral("en"), {}});
    struct Case {
        SyncState state;
        std::int64_t pending;
        bool syncNowEnabled;
        bool resolve;
    };
    // A waiting account switch replaces Sync now with the button that resolves it. A needed update
    // keeps Sync now in view but disabled, while an error or being offline leaves it usable so
    // that the user can try again.
    for (const Case &c : {
             Case{SyncState::idle, 0, true, false},
             Case{SyncState::idle, 2, true, false},
             Case{SyncState::offline, 1, true, false},
             Case{SyncState::error, 0, true, false},
             Case{SyncState::needsUpdate, 0, false, false},
             Case{SyncState::accountSwitchPending, 3, false, true},
         }) {
        SCOPED_TRACE(int(c.state));
        SyncStatus status;
        status.state = c.state;
        status.pending = c.pending;
        status.lastSyncAt = QDateTime::currentDateTimeUtc();
        publish(status);
        // Looked up again in each round, since a new status may have replaced the widgets of the
        // one before.
        auto *text = keyed<DtTextBlock>(view, QStringLiteral("settings-account-status"));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), syncStatusText(*sync, status));
        auto *syncNow = keyed<DtButton>(view, QStringLiteral("settings-account-sync-now"));
        EXPECT_EQ(keyed<DtButton>(view, QStringLiteral("settings-account-resolve")) != nullptr,
                  c.resolve);
        if (!c.resolve) {
            ASSERT_TRUE(syncNow);
            EXPECT_EQ(!syncNow->states().testFlag(DtInteractionState::disabled), c.syncNowEnabled);
        } else {
            EXPECT_FALSE(syncNow);
        }
    }
}

// In German the failed status is long; the page still fits a narrow dialog, the status
// wrapping beside Sync now instead of pushing the page past the edge.
TEST_F(AccountSectionTest, ALongStatusWrapsInsteadOfWideningThePage) {
    d.start();
    // A window of its own, because root already carries the English scope.
    QWidget german;
    auto scope = std::make_shared<LocalizationScope>(LocaleId{QStringLiteral("de"), {}});
    scope->set(lookupAppLocalizations(LocaleId{QStringLiteral("de"), {}}));
    scope->set(lookupHarbolinSyncLocalizations(LocaleId{QStringLiteral("de"), {}}));
    scope->set(lookupDesktopQnLocalizations(LocaleId{QStringLiteral("de"), {}}));
    LocalizationScope::install(&german, scope);
    new QVBoxLayout(&german);
    auto *view = new AccountSectionView({.account = d.account,
                                         .flows = *flows,
                                         .engine = *d.engine,
                                         .google = d.google,
                                         .loopback = nullptr},
                                        &german);
    german.layout()->addWidget(view);
    ASSERT_TRUE(test::waitUntil([&] { return view->devices().has_value(); }));
    SyncStatus status;
    status.state = SyncState::error;
    status.error = SyncError{QStringLiteral("internal"), std::nullopt, std::nullopt};
    d.engine->statusStream().publish(status);
    QCoreApplication::processEvents();
    german.resize(520, 900);
    // The widget is shown so that its layout gives the children their final sizes; the geometry
    // checks below read those.
    german.show();
    QCoreApplication::processEvents();
    auto *text = keyed<DtTextBlock>(view, QStringLiteral("settings-account-status"));
    auto *syncNow = keyed<DtButton>(view, QStringLiteral("settings-account-sync-now"));
    ASSERT_TRUE(text && syncNow);
    EXPECT_TRUE(text->text().startsWith(QStringLiteral("Synchronisierung")))
        << text->text().toStdString();
    // The layout must be able to shrink to the dialog's width; a status that could not wrap would
    // raise this minimum.
    EXPECT_LE(view->minimumSizeHint().width(), 520);
    // The button's right edge in the window's coordinates, which must not lie beyond the window.
    EXPECT_LE(syncNow->mapTo(&german, QPoint(syncNow->width(), 0)).x(), german.width());
    // The bound is one and a half lines: with a line of 16 pixels the label must be over 24, which
    // one line misses and two lines, at 32, pass.
    EXPECT_GT(text->height(), QFontMetrics(text->font()).height() * 3 / 2) << "it wraps";
}

// The page counts the same backlog as the sign-out question: two entries and a photo
// written offline are four changes on both, the photo's file among them.
TEST_F(AccountSectionTest, ThePageCountsTheChangesAsTheSignOutQuestionDoes) {
    unsentEntriesAndPhoto();
    AccountSectionView *view = open();
    ASSERT_TRUE(test::waitUntil([&] { return view->unsent() == 4; }, 60000));
    QCoreApplication::processEvents();
    // Collects the texts afresh on each call, so the same function serves before and after the
    // status changes.
    const auto descriptions = [&] {
        QStringList texts;
        for (auto *label : view->findChildren<QLabel *>())
            if (label->text().contains(QStringLiteral("to send")))
                texts << label->text();
        return texts;
    };
    EXPECT_EQ(descriptions(), QStringList{QStringLiteral("4 changes to send")});
    prompts.choices = {std::nullopt};
    EXPECT_FALSE(test::waitFor(flows->signOutFlow(&prompts), 60000));
    EXPECT_EQ(prompts.asked.last(), QStringLiteral("unsent 4"));

    // A waiting account switch shows its own line, not the count.
    SyncStatus status;
    status.state = SyncState::accountSwitchPending;
    // The same count is set on purpose, so the line is missing because of the state and not for
    // want of pending changes.
    status.pending = 4;
    publish(status);
    EXPECT_TRUE(descriptions().isEmpty());
}

// An entry that cannot be sent is named on the page, with why, until it can.
TEST_F(AccountSectionTest, TheEntryThatCannotSyncIsNamed) {
    d.start();
    addEntry(QStringLiteral("Long day"), QString(22'000, QChar(0x65E5)));
    d.sync();
    AccountSectionView *view = open();
    ASSERT_TRUE(test::waitUntil([&] { return !view->unsendable().empty(); }));
    QCoreApplication::processEvents();
    auto *lines = keyed<QWidget>(view, QStringLiteral("settings-account-cannot-sync"));
    ASSERT_TRUE(lines);
    // Without a name, findChild() gives the first text block in the group; one entry is blocked
    // here, so that is its line.
    auto *line = lines->findChild<DtTextBlock *>();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(),
              QStringLiteral("“Long day” is too long to sync. Shorten it so it can be sent."));
}

TEST_F(AccountSectionTest, AFailedDeviceListOffersToTryAgain) {
    d.start();
    // Set before the page opens, so its first request fails. The fault is used up by then: the
    // retry below succeeds without clearing it.
    cloud.http().injectFault(QStringLiteral("GET"), QStringLiteral("/v1/me/devices"),
                             Fault::status(500));
    AccountSectionView *view = open();
    ASSERT_TRUE(test::waitUntil([&] { return view->devicesFailed(); }));
    QCoreApplication::processEvents();
    auto *retry = keyed<DtButton>(view, QStringLiteral("settings-account-devices-retry"));
    ASSERT_TRUE(retry);
    retry->activate();
    ASSERT_TRUE(test::waitUntil([&] { return view->devices().has_value(); }));
    EXPECT_FALSE(view->devicesFailed());
    // Three of the four devices on the server; the one of another app is left out after a retry as
    // well.
    EXPECT_EQ(view->devices()->size(), 3u);
}

// The badge is a tag on the row's surface, not a pill like the row's buttons: nothing of
// it reaches its edges (no fill, no outline, in any palette), unlike a secondary button.
TEST_F(AccountSectionTest, TheThisComputerBadgeIsATagNotAButton) {
    d.start();
    // Walks along the four edges and compares each pixel with the top left corner. A filled shape
    // with rounded ends shows the background in the corner but its fill in the middle of an edge,
    // which gives false.
    const auto frameIsPlain = [](const QImage &image) {
        const QColor corner = image.pixelColor(0, 0);
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, 0) != corner ||
                image.pixelColor(x, image.height() - 1) != corner)
                return false;
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(0, y) != corner ||
                image.pixelColor(image.width() - 1, y) != corner)
                return false;
        return true;
    };
    for (const ThemePalette *palette :
         {&standardLightPalette(), &standardDarkPalette(), &highContrastPalette()}) {
        SCOPED_TRACE(palette->isDark()       ? "dark"
                     : palette->highContrast ? "high contrast"
                                             : "light");
        // Each palette gets a scope of its own between root and the view, so the page is built
        // anew in that theme.
        auto *themed = new QnScope(&root);
        themed->setThemePalette(*palette);
        new QVBoxLayout(themed);
        root.layout()->addWidget(themed);
        auto *view = new AccountSectionView({.account = d.account,
                                             .flows = *flows,
                                             .engine = *d.engine,
                                             .google = d.google,
                                             .loopback = nullptr},
                                            themed);
        themed->layout()->addWidget(view);
        ASSERT_TRUE(test::waitUntil([&] { return view->devices().has_value(); }));
        QCoreApplication::processEvents();
        auto *badge = keyed<QWidget>(view, QStringLiteral("settings-account-this-device"));
        ASSERT_TRUE(badge);
        // At its preferred size the widget has no spare room around it, so the image's edges are
        // the badge's own.
        badge->resize(badge->sizeHint());
        const QImage image = badge->grab().toImage();
        EXPECT_TRUE(frameIsPlain(image));
        // Something is drawn inside it all the same: the dot and the words.
        bool inked = false;
        // Scans the middle row from the left until a pixel differs from the corner. Without this
        // an empty badge would pass the check of its edges too.
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = image.pixelColor(x, image.height() / 2) != image.pixelColor(0, 0);
        EXPECT_TRUE(inked);
        // The row's buttons do reach their edges, so the two look apart.
        auto *button = keyed<DtButton>(view, QStringLiteral("settings-account-revoke-phone-1"));
        ASSERT_TRUE(button);
        // The button is measured the same way, and its failing frameIsPlain() shows that the
        // function can tell the two apart.
        button->resize(button->sizeHint());
        EXPECT_FALSE(frameIsPlain(button->grab().toImage()));
        // Takes the view with it and leaves root's layout, so the next palette starts without the
        // page of this one.
        delete themed;
    }
}

// The text to type is the e-mail address, else the name, else a short form of the id:
// "0123abcd-ef" gives "0123abcd". A name of spaces or an empty address counts as missing, so there
// is something to type for a user without either.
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
    // Capitals and the space at the end are forgiven, but the text has to be complete: an address
    // that merely begins right is refused.
    EXPECT_TRUE(AccountFlows::deleteConfirmationMatches(QStringLiteral("ANA@Example.org "),
                                                        QStringLiteral("ana@example.org")));
    EXPECT_FALSE(AccountFlows::deleteConfirmationMatches(QStringLiteral("ana@example"),
                                                         QStringLiteral("ana@example.org")));
}

} // namespace
} // namespace qn
