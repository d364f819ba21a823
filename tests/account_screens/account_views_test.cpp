/*
 * Drives the account widgets of the desktop app and compares what they show with exact English
 * texts and states. Simple text helpers are checked with tables, while the card and avatar run
 * over an account service that signs in against a fake cloud with tokens the test picks. Status
 * changes go through a broadcast stream whose listeners run from the event loop, so a test
 * publishes, drains events, then looks. Delays are ended by calling the timer handlers directly,
 * and sign-in runs are replaced by coroutines that a test can hold open and complete. The dialog
 * tests build on the same fixture as the card, adding a provider that can be switched to
 * unavailable.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "app/account/account_photo_cache.h"
#include "app/account/account_service.h"
#include "app/account/cloud_api_client.h"
#include "app/account/cloud_errors.h"
#include "app/account/shared_result.h"
#include "app/features/account/account_avatar.h"
#include "app/features/account/account_dialogs.h"
#include "app/features/account/sidebar_account_card.h"
#include "app/features/account/sync_status_indicator.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/harbolin_sync/harbolin_sync_localizations.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_text_field.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"
#include "l10n_runtime/localization_scope.h"
#include "tests/account/memory_vault.h"
#include "tests/support/fake_cloud/fake_cloud.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

using namespace std::chrono_literals;

// Passed to syncStatusText as the present, so the ages in the table are exact offsets and do not
// depend on the wall clock.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'767'000'000, Qt::UTC);

// Looks up by language alone, with the rest of the locale left empty. A regional catalogue such as
// Brazilian Portuguese therefore has to be looked up directly.
std::shared_ptr<const HarbolinSyncLocalizations> syncTexts(const char *language = "en") {
    return lookupHarbolinSyncLocalizations(LocaleId{QString::fromLatin1(language), {}});
}

// Leaving out last means no sync has finished yet, which for idle reads "Not synced yet" instead
// of an age.
SyncStatus status(SyncState state, std::optional<QDateTime> last = std::nullopt) {
    SyncStatus s;
    s.state = state;
    s.lastSyncAt = last;
    return s;
}

TEST(SyncStatusTextTest, OneLinePerState) {
    const auto t = syncTexts();
    struct Case {
        SyncStatus status;
        const char *text;
    };
    // Ages are rounded down to the largest whole unit. 59 s is still "just now" and 60 s is 1 min;
    // 59 * 60 + 59 = 3599 s stays at 59 min; 86,399 s is 23 h and one second more makes a day. A
    // last sync 30 s in the future, as after a clock change, also reads "just now" rather than a
    // negative age.
    for (const Case &c : {
             Case{status(SyncState::off), "Off"},
             Case{status(SyncState::signedOut), "Off"},
             Case{status(SyncState::idle), "Not synced yet"},
             Case{status(SyncState::idle, kNow.addSecs(-59)), "Synced just now"},
             Case{status(SyncState::idle, kNow.addSecs(30)), "Synced just now"},
             Case{status(SyncState::idle, kNow.addSecs(-60)), "Synced 1 min ago"},
             Case{status(SyncState::idle, kNow.addSecs(-59 * 60 - 59)), "Synced 59 min ago"},
             Case{status(SyncState::idle, kNow.addSecs(-61 * 60)), "Synced 1 h ago"},
             Case{status(SyncState::idle, kNow.addSecs(-86'399)), "Synced 23 h ago"},
             Case{status(SyncState::idle, kNow.addSecs(-86'400)), "Synced 1 day ago"},
             Case{status(SyncState::idle, kNow.addDays(-3)), "Synced 3 days ago"},
             Case{status(SyncState::syncing), "Syncing…"},
             Case{status(SyncState::offline), "No connection. We will sync when it is back."},
             Case{status(SyncState::needsUpdate), "Update Quillnest to keep syncing."},
             Case{status(SyncState::error), "Sync failed. We will try again."},
             Case{status(SyncState::accountSwitchPending),
                  "Waiting for confirmation: changes from another account"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(syncStatusText(*t, c.status, kNow), QString::fromUtf8(c.text));
    }
}

// The stream is declared before the indicator because the indicator's initializer takes it, and it
// is destroyed after it for the same reason.
struct IndicatorTest : ::testing::Test {
    // The stream's listeners run queued, from the event loop.
    void send(SyncState state) {
        stream.publish(status(state));
        // Without draining the queue here, the checks after send would still see the state from
        // before the publish.
        QCoreApplication::processEvents();
    }
    // Reduces the shown status to its state, so a test can compare it with a SyncState; nullopt
    // means the indicator shows nothing.
    std::optional<SyncState> shown() const {
        return indicator.value().shown ? std::optional(indicator.value().shown->state)
                                       : std::nullopt;
    }
    Broadcast<SyncStatus> stream;
    SyncStatusIndicator indicator{status(SyncState::idle), stream};
};

// Idle arrives before the show delay has run out, so the delay is stopped and valueChanged never
// fires. This keeps quick background syncs from flickering in the sidebar.
TEST_F(IndicatorTest, AShortCycleIsNeverShown) {
    int changes = 0;
    QObject::connect(&indicator, &SyncStatusIndicator::valueChanged, [&] { ++changes; });
    send(SyncState::syncing);
    EXPECT_TRUE(indicator.isShowDelayRunning());
    send(SyncState::idle);
    EXPECT_FALSE(indicator.isShowDelayRunning());
    EXPECT_EQ(shown(), std::nullopt);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(indicator.value().canRefresh);
}

TEST_F(IndicatorTest, SyncingShownStaysForItsHoldThenGoes) {
    send(SyncState::syncing);
    // Calling the handler stands for the timer firing, so the test takes no real time and cannot
    // fail on a slow machine.
    indicator.showDelayElapsed(); // 500 ms into the cycle
    EXPECT_EQ(shown(), SyncState::syncing);
    EXPECT_TRUE(indicator.isHoldRunning());
    send(SyncState::idle); // the cycle ends at 600 ms
    // Idle during the hold does not hide the line yet; it goes when the hold ends, so a sync that
    // finishes right after it appeared can still be read.
    EXPECT_EQ(shown(), SyncState::syncing);
    indicator.holdElapsed(); // 1.5 s
    EXPECT_EQ(shown(), std::nullopt);

    // A long cycle: the hold ends while it runs, then idle hides it at once.
    send(SyncState::syncing);
    indicator.showDelayElapsed();
    indicator.holdElapsed();
    // The end of the hold hides nothing while the cycle is still running. It only lifts the
    // minimum time, which is why the next idle takes effect immediately.
    EXPECT_EQ(shown(), SyncState::syncing);
    send(SyncState::idle);
    EXPECT_EQ(shown(), std::nullopt);
}

TEST_F(IndicatorTest, NotableStatesShowAtOnceAndSignedOutCannotRefresh) {
    send(SyncState::syncing);
    indicator.showDelayElapsed();
    // A notable state neither waits for the show delay nor for the rest of the hold: it replaces
    // "syncing" and stops the hold, so a late hold timer cannot clear it.
    send(SyncState::offline); // during the hold
    EXPECT_EQ(shown(), SyncState::offline);
    EXPECT_FALSE(indicator.isHoldRunning());
    for (SyncState s :
         {SyncState::error, SyncState::needsUpdate, SyncState::accountSwitchPending}) {
        send(s);
        EXPECT_EQ(shown(), s);
    }
    send(SyncState::signedOut);
    EXPECT_EQ(shown(), std::nullopt);
    EXPECT_FALSE(indicator.value().canRefresh);
    indicator.dispose();
    // Error would normally show at once, so finding nothing here proves that dispose ended the
    // subscription.
    send(SyncState::error);
    EXPECT_EQ(shown(), std::nullopt);
}

// The account information dialog's texts stand in every catalogue in that language's
// own words, with the product words in Latin letters.
TEST(AccountInfoTextsTest, EveryLanguageHasItsOwn) {
    const auto en = syncTexts();
    const QString enTitle = en->yourHarbolinAccountTitle();
    const QString enBody = en->accountKeepsJournalSame(QStringLiteral("Quillnest"));
    EXPECT_EQ(enTitle, QStringLiteral("Your Harbolin account"));
    for (const char *language :
         {"de", "en", "eo", "es", "fi", "fr", "it", "ja", "nl", "pl", "pt", "ru", "tr", "uk"}) {
        SCOPED_TRACE(language);
        const auto t = syncTexts(language);
        const QString title = t->yourHarbolinAccountTitle();
        const QString body = t->accountKeepsJournalSame(QStringLiteral("Quillnest"));
        EXPECT_TRUE(title.contains(QStringLiteral("Harbolin")));
        EXPECT_TRUE(body.contains(QStringLiteral("Harbolin")));
        EXPECT_TRUE(body.contains(QStringLiteral("Quillnest")));
        // English is in the list for the product-word checks but would only be compared with
        // itself here.
        if (QByteArray(language) != "en") {
            EXPECT_NE(title, enTitle);
            EXPECT_NE(body, enBody);
        }
    }
    // Guards against the regional catalogue falling back to plain Portuguese. Only the body is
    // compared, so the two titles may be equal.
    const auto brazil =
        lookupHarbolinSyncLocalizations(LocaleId{QStringLiteral("pt"), QStringLiteral("BR")});
    EXPECT_NE(brazil->accountKeepsJournalSame(QStringLiteral("Quillnest")),
              syncTexts("pt")->accountKeepsJournalSame(QStringLiteral("Quillnest")));
}

TEST(AccountInitialTest, FirstCharacterUpperCasedForTheLanguage) {
    struct Case {
        std::optional<QString> name, email;
        const char *language;
        QString initial;
    };
    // Each of the two code points needs a surrogate pair, so the flag is four QChars long; cutting
    // after the first would leave half a symbol.
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA"); // a flag: two code points
    // A plain e followed by a combining accent. The accent must stay with the letter when it is
    // upper-cased, giving E plus U+0301.
    const QString eAcute = QStringLiteral("e\u0301");
    for (const Case &c : {
             Case{QStringLiteral("  ana "), std::nullopt, "en", QStringLiteral("A")},
             Case{QStringLiteral(""), QStringLiteral("zoe@example.org"), "en", QStringLiteral("Z")},
             Case{QStringLiteral("   "), std::nullopt, "en", QString()},
             Case{std::nullopt, std::nullopt, "en", QString()},
             Case{flag + QStringLiteral("Berlin"), std::nullopt, "en", flag},
             Case{eAcute + QStringLiteral("lodie"), std::nullopt, "en", QStringLiteral("E\u0301")},
             Case{QStringLiteral("irem"), std::nullopt, "tr", QStringLiteral("\u0130")},
             Case{QStringLiteral("irem"), std::nullopt, "az", QStringLiteral("\u0130")},
             Case{QStringLiteral("irem"), std::nullopt, "en", QStringLiteral("I")},
         }) {
        SCOPED_TRACE(c.initial.toStdString());
        const AccountSessionSnapshot s{
            {QStringLiteral("id"), c.name, c.email}, std::nullopt, false};
        EXPECT_EQ(accountInitial(s, QString::fromLatin1(c.language)), c.initial);
    }
}

// The order is trimmed name, email, the name as stored, then the first eight characters of the id.
// A blank name is passed over for an email, but without one it is returned untrimmed and still
// comes before the id, so "  " stays "  " while a missing name gives "01234567".
TEST(AccountLabelTest, NameThenEmailThenStoredNameThenId) {
    EXPECT_EQ(accountLabel({QStringLiteral("0123456789"), QStringLiteral(" Ana "),
                            QStringLiteral("a@x.org")}),
              QStringLiteral("Ana"));
    EXPECT_EQ(accountLabel({QStringLiteral("0123456789"), std::nullopt, QStringLiteral("a@x.org")}),
              QStringLiteral("a@x.org"));
    EXPECT_EQ(accountLabel({QStringLiteral("0123456789"), QStringLiteral("  "), std::nullopt}),
              QStringLiteral("  "));
    EXPECT_EQ(accountLabel({QStringLiteral("0123456789"), std::nullopt, std::nullopt}),
              QStringLiteral("01234567"));
}

// Signs in as whoever the identity token names.
struct TokenProvider final : SignInProvider {
    // Reads token and picture when the coroutine runs, so both have to be set before the service
    // is asked to sign in.
    QCoro::Task<ProviderSignInResult> signIn() override {
        co_return ProviderCredential{QStringLiteral("google"), token, picture};
    }
    QString token;
    std::optional<QString> picture;
};

// The card and avatar over a real account service against the fake cloud, under the
// English catalogues.
struct AccountViewsTest : ::testing::Test {
    AccountViewsTest() {
        // The three users cover the label fallbacks: a full profile, a blank name without email,
        // and nothing but an id. The second argument is the token that signs that user in.
        cloud.addUser({QStringLiteral("user-ana-0001"), QStringLiteral("Ana"),
                       QStringLiteral("ana@example.org")},
                      QStringLiteral("id-ana"));
        cloud.addUser({QStringLiteral("user-bea-0002"), QStringLiteral("   "), std::nullopt},
                      QStringLiteral("id-bea"));
        cloud.addUser({QStringLiteral("user-cid-0003"), std::nullopt, std::nullopt},
                      QStringLiteral("id-cid"));
        auto scope = std::make_shared<LocalizationScope>(LocaleId{QStringLiteral("en"), {}});
        scope->set(lookupAppLocalizations(LocaleId{QStringLiteral("en"), {}}));
        scope->set(syncTexts());
        scope->set(lookupDesktopQnLocalizations(LocaleId{QStringLiteral("en"), {}}));
        // The catalogues are installed on root before any test creates a widget, and the tests
        // parent their widgets to root.
        LocalizationScope::install(&root, scope);
        root.resize(300, 80);
        // Constructing the layout with root as parent makes it root's layout, which makeCard
        // relies on when it calls root.layout().
        new QVBoxLayout(&root);
        // Finishes reading the stored session first, so tests begin in a settled, signed-out
        // state.
        test::waitFor(account.loadStoredSession());
    }
    // Signing in again without signing out switches the account, which the fallback and avatar
    // tests use. The ASSERT ends only this helper when it fails; the calling test goes on.
    void signIn(const char *token, std::optional<QString> picture = std::nullopt) {
        provider.token = QString::fromLatin1(token);
        provider.picture = picture;
        ASSERT_EQ(test::waitFor(account.signIn(&provider)).outcome, SignInOutcome::ok);
        QCoreApplication::processEvents();
    }
    void publish(SyncState state) {
        statuses.publish(status(state));
        QCoreApplication::processEvents();
    }
    // root owns the card. Only signIn has a handler, which counts its calls; the empty actions do
    // not keep their entries out of the menu, as the menu checks show.
    SidebarAccountCard *makeCard() {
        auto *card = new SidebarAccountCard({.account = account,
                                             .photos = &photos,
                                             .status = status(SyncState::idle),
                                             .statusStream = statuses,
                                             .actions = {.signIn = [this] { ++signInAsked; },
                                                         .syncNow = {},
                                                         .openAccount = {},
                                                         .openSettings = {},
                                                         .signOut = {},
                                                         .reviewAccountSwitch = {},
                                                         .showUpdateNeeded = {}}},
                                            &root);
        root.layout()->addWidget(card);
        return card;
    }
    // Turns separators into a dash, so one list comparison checks labels, order and grouping
    // together.
    static QStringList labels(const std::vector<DtMenuEntry> &entries) {
        QStringList out;
        for (const DtMenuEntry &e : entries)
            out << (std::holds_alternative<DtMenuSeparator>(e) ? QStringLiteral("—")
                                                               : std::get<DtMenuItem>(e).label);
        return out;
    }

    // Declaration order matters from here on: the client needs the cloud's address, and the
    // service is given the client, vault, providers and photo cache. root comes after the service
    // and the stream, so the widgets under it are destroyed before what they were built on.
    test::FakeCloud cloud;
    QTemporaryDir dir;
    test::MemoryVault vault;
    TokenProvider provider;
    UnconfiguredSignInProvider apple;
    CloudApiClient client{
        {.baseUrl = cloud.baseUrl(), .httpClient = nullptr, .timeout = std::chrono::seconds(5)}};
    AccountPhotoCache photos{[this] { return dir.path(); }};
    AccountService account{
        AccountService::Parts{.client = client,
                              .vault = vault,
                              .google = provider,
                              .apple = apple,
                              .photoCache = &photos,
                              .device = nullptr,
                              .now = [] { return QDateTime::currentDateTimeUtc(); },
                              .interactiveGuard = {}}};
    Broadcast<SyncStatus> statuses;
    QWidget root;
    int signInAsked = 0;
};

TEST_F(AccountViewsTest, TheCardFollowsTheAccountAndTheCalmStatus) {
    SidebarAccountCard *card = makeCard();
    EXPECT_FALSE(card->isSignedInCard());
    EXPECT_EQ(card->title(), QStringLiteral("Sign in"));
    EXPECT_EQ(card->icon(), QnIcons::person);
    EXPECT_TRUE(card->menuEntries().empty());
    // While signed out there is no menu, and activating the card asks for sign-in directly.
    card->activate();
    EXPECT_EQ(signInAsked, 1);

    // The entries present in each signed-in state. States that need a decision or an update put
    // their own entry and a separator in front of them.
    const QStringList always{QStringLiteral("Sync now"), QStringLiteral("Account…"),
                             QStringLiteral("Settings…"), QStringLiteral("—"),
                             QStringLiteral("Sign out on this computer…")};
    signIn("id-ana");
    ASSERT_TRUE(card->isSignedInCard());
    EXPECT_EQ(card->title(), QStringLiteral("Ana"));
    ASSERT_TRUE(card->avatar());
    EXPECT_EQ(card->avatar()->shows(), AccountAvatar::Shows::initial);
    EXPECT_EQ(card->accessibleName(), QStringLiteral("Ana")); // idle shows no line

    struct Case {
        SyncState state;
        QString subtitle;
        QStringList menu;
    };
    const auto t = syncTexts();
    // The cases run on one card, each replacing the state before it. Idle comes last to prove that
    // the line and the extra entries disappear again, and to leave the card blank for the syncing
    // check below.
    for (const Case &c : {
             Case{SyncState::offline, t->noConnectionWe(), always},
             Case{SyncState::error, t->syncFailed(), always},
             Case{SyncState::accountSwitchPending, t->waitingForConfirmationChanges(),
                  QStringList{QStringLiteral("Decide now"), QStringLiteral("—")} + always},
             Case{SyncState::needsUpdate, t->updateQuillnestToKeep(QStringLiteral("Quillnest")),
                  QStringList{QStringLiteral("Update Quillnest"), QStringLiteral("—")} + always},
             Case{SyncState::idle, QString(), always},
         }) {
        SCOPED_TRACE(c.subtitle.toStdString());
        publish(c.state);
        // The accessible name joins title and status line with a comma, as in "Ana, Syncing…", and
        // is the title alone when no line is shown.
        EXPECT_EQ(card->accessibleName(), c.subtitle.isEmpty()
                                              ? QStringLiteral("Ana")
                                              : QStringLiteral("Ana, ") + c.subtitle);
        EXPECT_EQ(labels(card->menuEntries()), c.menu);
    }
    // Syncing shows only once the cycle has run for a while.
    publish(SyncState::syncing);
    EXPECT_EQ(card->accessibleName(), QStringLiteral("Ana"));
    card->statusIndicator()->showDelayElapsed();
    EXPECT_EQ(card->accessibleName(), QStringLiteral("Ana, Syncing…"));

    test::waitFor(account.clearSession());
    QCoreApplication::processEvents();
    EXPECT_FALSE(card->isSignedInCard());
    EXPECT_EQ(card->title(), QStringLiteral("Sign in"));
    EXPECT_TRUE(card->menuEntries().empty());
}

TEST_F(AccountViewsTest, TheCardTitleFallsBackToTheStoredNameThenTheId) {
    SidebarAccountCard *card = makeCard();
    signIn("id-bea");
    // Bea has a blank name and no email, so the title is the three stored spaces and the avatar,
    // lacking an initial, shows the person icon. Cid has only an id, and "user-cid-0003" is cut to
    // its first eight characters.
    EXPECT_EQ(card->title(), QStringLiteral("   "));
    EXPECT_EQ(card->avatar()->shows(), AccountAvatar::Shows::personIcon);
    signIn("id-cid");
    EXPECT_EQ(card->title(), QStringLiteral("user-cid"));
}

// The previous account's picture never shows for the next one, and a hidden picture
// leaves the initial even while it is cached.
TEST_F(AccountViewsTest, TheAvatarShowsOnlyThisAccountsPictureUnlessHidden) {
    // Ana's picture is already on disk; Bea's address answers nothing.
    const QString anaUrl = QStringLiteral("https://photos.example.org/ana.png");
    const QString beaUrl = QStringLiteral("https://127.0.0.1:1/bea.png");
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    // QImage::save does not create missing folders.
    QDir().mkpath(photos.folder());
    // Saving under the name the cache derives from the address makes the picture count as cached,
    // so nothing has to be downloaded.
    ASSERT_TRUE(red.save(photos.fileFor(anaUrl), "PNG"));

    AccountAvatar avatar(account, &photos, 48, &root);
    EXPECT_EQ(avatar.shows(), AccountAvatar::Shows::nothing);
    signIn("id-ana", anaUrl);
    // The picture arrives some time after sign-in, so this polls instead of draining the event
    // queue once.
    ASSERT_TRUE(test::waitUntil([&] { return avatar.shows() == AccountAvatar::Shows::picture; }));

    test::waitFor(account.setPhotoHidden(true));
    QCoreApplication::processEvents();
    EXPECT_EQ(avatar.shows(), AccountAvatar::Shows::initial);
    test::waitFor(account.setPhotoHidden(false));
    QCoreApplication::processEvents();
    EXPECT_EQ(avatar.shows(), AccountAvatar::Shows::picture);

    signIn("id-bea", beaUrl);
    // Bea's picture cannot load, so a picture here could only be the one left over from Ana.
    EXPECT_NE(avatar.shows(), AccountAvatar::Shows::picture);
    EXPECT_FALSE(avatar.photoFile());
}

// A provider that answers what the case needs, and can be told it is not set up.
struct AnsweringProvider final : SignInProvider {
    // The dialogs here get their outcome from the signIn function passed to them, so of this
    // provider it is isAvailable that steers the tests.
    QCoro::Task<ProviderSignInResult> signIn() override { co_return ProviderFailure::failed; }
    bool isAvailable() const override { return available; }
    bool available = true;
};

struct SignInDialogTest : AccountViewsTest {
    // Builds a dialog owned by root whose sign-in is the given function. A test follows it through
    // switchAsked, cancelled and finished.
    SignInDialog *dialog(std::function<QCoro::Task<SignInResult>()> run, bool available = true) {
        provider2.available = available;
        auto *d = new SignInDialog({.provider = provider2,
                                    .signIn = std::move(run),
                                    .confirmSwitch = [this]() -> QCoro::Task<bool> {
                                        // The inner lambda captures nothing and takes the pointer
                                        // as a parameter. A coroutine frame copies its parameters
                                        // but not the captures of its closure, so a capturing
                                        // coroutine lambda could be resumed after its closure is
                                        // gone. The same shape recurs in the tests below.
                                        return [](auto *self) -> QCoro::Task<bool> {
                                            ++self->switchAsked;
                                            co_return true;
                                        }(this);
                                    },
                                    .loopback = true,
                                    .cancelBrowserWait = [this] { ++cancelled; }},
                                   &root);
        d->onFinished = [this](bool ok) { finished = ok; };
        return d;
    }
    AnsweringProvider provider2;
    int switchAsked = 0;
    int cancelled = 0;
    // Empty until the dialog reports its end, which keeps "still open" apart from "closed without
    // signing in".
    std::optional<bool> finished;
};

// None of these outcomes closes the dialog or asks about switching accounts; the user stays where
// another try is possible.
TEST_F(SignInDialogTest, EachOutcomeEndsInItsMessage) {
    const auto t = syncTexts();
    const auto app = lookupAppLocalizations(LocaleId{QStringLiteral("en"), {}});
    struct Case {
        std::function<SignInResult()> result; // throws for a refused keyring
        QString message;
    };
    auto outcome = [](SignInOutcome o) {
        return [o] { return SignInResult{o, std::nullopt, std::nullopt}; };
    };
    for (const Case &c : {
             Case{outcome(SignInOutcome::canceled), t->signInCanceled()},
             Case{outcome(SignInOutcome::offline), t->noConnection()},
             Case{outcome(SignInOutcome::failed), t->couldNotSignIn()},
             Case{outcome(SignInOutcome::notConfigured), t->signingInWithIs(t->google())},
             // No keyring, or a locked one: the session is never kept anywhere else.
             Case{[]() -> SignInResult {
                      // Thrown inside the coroutine, so it reaches the dialog when the task is
                      // awaited and has to be turned into a message there.
                      throw SecureStoreException(4, QStringLiteral("no keyring"));
                  },
                  app->toKeepYouSigned()},
         }) {
        SCOPED_TRACE(c.message.toStdString());
        SignInDialog *d = dialog([c]() -> QCoro::Task<SignInResult> {
            return [](auto c) -> QCoro::Task<SignInResult> { co_return c.result(); }(c);
        });
        d->startSignIn();
        ASSERT_TRUE(test::waitUntil([&] { return !d->isBusy(); }));
        EXPECT_EQ(d->message(), c.message);
        EXPECT_FALSE(finished);
        EXPECT_EQ(switchAsked, 0);
        // Removes the dialog before the next case, which builds its own under the same root.
        delete d;
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(SignInDialogTest, ASignedInAccountIsConfirmedAndTheDialogCloses) {
    SignInDialog *d = dialog([]() -> QCoro::Task<SignInResult> {
        co_return SignInResult{SignInOutcome::ok, AccountUser{QStringLiteral("u"), {}, {}}, {}};
    });
    d->startSignIn();
    // An ok result still passes through confirmSwitch, which agrees here, before onFinished
    // reports true.
    ASSERT_TRUE(test::waitUntil([&] { return finished.has_value(); }));
    EXPECT_TRUE(*finished);
    EXPECT_EQ(switchAsked, 1);
}

TEST_F(SignInDialogTest, ClosingWhileTheBrowserIsOpenCancelsTheWait) {
    // The run stays suspended until the gate is completed, which holds the dialog in its waiting
    // state for as long as the test needs.
    auto gate = std::make_shared<SharedResult<SignInResult>>();
    SignInDialog *d = dialog([gate]() {
        return [](auto gate) -> QCoro::Task<SignInResult> { co_return co_await *gate; }(gate);
    });
    d->startSignIn();
    EXPECT_TRUE(d->isWaitingOnBrowser());
    // The first request only cancels the browser wait. Once the run has ended and its message is
    // shown, a second request closes the dialog with false.
    d->requestClose();
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(finished); // the dialog stays until the run ends
    gate->complete(SignInResult{SignInOutcome::canceled, std::nullopt, std::nullopt});
    ASSERT_TRUE(test::waitUntil([&] { return !d->isBusy(); }));
    EXPECT_EQ(d->message(), syncTexts()->signInCanceled());
    d->requestClose();
    // An empty optional does not equal false, so this also proves that onFinished was called.
    EXPECT_EQ(finished, false);
}

// Without a provider the dialog says so once: no disabled button and no line
// inviting to sign in with it.
TEST_F(SignInDialogTest, AnUnconfiguredProviderIsSaidOnce) {
    SignInDialog *d =
        dialog([]() -> QCoro::Task<SignInResult> { co_return SignInResult{}; }, false);
    EXPECT_TRUE(d->googleButton()->states().testFlag(DtInteractionState::disabled));
    // root is never shown in this test, so isVisible would be false for each widget; isHidden
    // tells whether the widget itself was hidden.
    EXPECT_TRUE(d->googleButton()->isHidden());
    auto *note = d->findChild<QWidget *>(QStringLiteral("sign-in-not-configured"));
    ASSERT_TRUE(note);
    EXPECT_FALSE(note->isHidden());
    auto *invitation = d->findChild<QWidget *>(QStringLiteral("sign-in-apple-note"));
    ASSERT_TRUE(invitation);
    EXPECT_TRUE(invitation->isHidden());

    provider2.available = true;
    SignInDialog *offered = dialog([]() -> QCoro::Task<SignInResult> { co_return SignInResult{}; });
    EXPECT_FALSE(offered->googleButton()->isHidden());
    EXPECT_EQ(offered->googleButton()->effectiveKind(), DtButtonKind::primary);
    EXPECT_FALSE(offered->findChild<QWidget *>(QStringLiteral("sign-in-apple-note"))->isHidden());
    EXPECT_TRUE(
        offered->findChild<QWidget *>(QStringLiteral("sign-in-not-configured"))->isHidden());
}

// The dialog as the window shows it: a × like every dialog, the focus on what it
// offers, and the account-switch question in its place rather than on top of it.
TEST_F(SignInDialogTest, TheShownDialogHasACloseButtonFocusAndGivesWayToTheSwitchQuestion) {
    root.resize(900, 600);
    root.show();
    // Keyboard focus exists only in an active window, so root has to be exposed and activated
    // before focusWidget can be checked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QApplication::setActiveWindow(&root);
    for (bool available : {true, false}) {
        SCOPED_TRACE(available ? "available" : "not configured");
        provider2.available = available;
        auto gate = std::make_shared<SharedResult<bool>>();
        bool asked = false;
        std::optional<bool> answer;
        // Starts the dialog without waiting for it: a QCoro task runs at once up to its first
        // suspension and goes on from the event loop. It writes through pointers to this round's
        // locals, which is why a round waits for answer before it ends.
        auto run = [this, &answer, &asked, gate]() {
            return [](auto *self, std::optional<bool> *answer, bool *asked,
                      std::shared_ptr<SharedResult<bool>> gate) -> QCoro::Task<> {
                *answer = co_await openSignInDialog(
                    &self->root,
                    {.provider = self->provider2,
                     .signIn = []() -> QCoro::Task<SignInResult> {
                         co_return SignInResult{
                             SignInOutcome::ok, AccountUser{QStringLiteral("u"), {}, {}}, {}};
                     },
                     .confirmSwitch =
                         [asked, gate]() {
                             return
                                 [](bool *asked,
                                    std::shared_ptr<SharedResult<bool>> gate) -> QCoro::Task<bool> {
                                     *asked = true;
                                     co_return co_await *gate;
                                 }(asked, gate);
                         },
                     .loopback = false,
                     .cancelBrowserWait = {}});
            }(this, &answer, &asked, gate);
        };
        run();
        QCoreApplication::processEvents();
        auto *frame = root.findChild<DtDialog *>(QStringLiteral("sign-in-frame"));
        ASSERT_TRUE(frame);
        ASSERT_TRUE(frame->closeButton());
        auto *content = frame->findChild<SignInDialog *>();
        ASSERT_TRUE(content);
        // With a provider the focus lands on its button; without one, on the last action button of
        // the frame.
        QWidget *expectedFocus = available ? static_cast<QWidget *>(content->googleButton())
                                           : frame->actionButtons().back();
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == expectedFocus; }));
        if (!available) {
            // Closing with the × resolves openSignInDialog to false. This round never reaches the
            // switch question, so its gate stays unused.
            frame->closeButton()->activate();
            ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
            EXPECT_FALSE(*answer);
            continue;
        }
        content->startSignIn();
        // Once asked is set, confirmSwitch is suspended on the gate, so the frame can be checked
        // while the question is still open.
        ASSERT_TRUE(test::waitUntil([&] { return asked; }));
        EXPECT_FALSE(frame->isVisible()) << "the question opens in the sign-in dialog's place";
        gate->complete(true);
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_TRUE(*answer);
    }
}

TEST_F(AccountViewsTest, DeleteIsEnabledOnlyForTheAccountsEmail) {
    DtDialog *d = buildDeleteAccountDialog(&root, QStringLiteral("ana@example.org"));
    auto *field = d->findChild<DtTextField *>(QStringLiteral("account-delete-email"));
    ASSERT_TRUE(field);
    // The delete action counts as enabled when it has a handler. The actions are read anew on each
    // call because typing changes them.
    auto deleteEnabled = [d] { return bool(d->actions().back().onPressed); };
    EXPECT_FALSE(deleteEnabled());
    // Case and surrounding spaces do not matter, but the whole address has to match. The last
    // entry checks that a wrong address disables the button again after a match.
    for (const auto &[typed, enabled] :
         std::vector<std::pair<QString, bool>>{{QStringLiteral("ana@example"), false},
                                               {QStringLiteral("ANA@Example.org "), true},
                                               {QStringLiteral("bea@example.org"), false}}) {
        field->setText(typed);
        // QLineEdit emits textEdited only for edits by the user, not for text set from code, so
        // the signal is sent by hand.
        field->lineEdit()->textEdited(typed);
        EXPECT_EQ(deleteEnabled(), enabled) << typed.toStdString();
    }
    delete d;
}

} // namespace
} // namespace qn
