#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/account/account_service.h"
#include "app/account/cloud_api_client.h"
#include "app/account/device_descriptor.h"
#include "app/account/keychain_session_vault.h"
#include "app/account/marked_session_vault.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "app/store/day_keys.h"
#include "app/store/journal_database.h"
#include "app/sync/hlc_clock.h"
#include "app/sync/outbox_notifier.h"
#include "app/sync/settings_sync_source.h"
#include "app/sync/sync_service.h"
#include "app/sync/sync_store.h"
#include "tests/support/keyring/secret_service_calls.h"
#include "tests/support/keyring/test_keyring.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

using namespace std::chrono_literals;

// The services as a release build puts them together, on a first start: a fresh
// journal and settings file, no account, no cloud configured.
struct FirstStart {
    QTemporaryDir dir;
    JournalDatabase db{dir.path()};
    SyncStore store{db};
    HlcClock clock{&store};
    OutboxNotifier outbox{store};
    std::shared_ptr<PreferenceStore> prefs =
        std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("settings.ini")));
    SettingsSyncSource settingsSource{PreferencesAccess(prefs)};
    SettingsStore settings{PreferencesAccess(prefs), settingsSource};
    MarkedSessionVault vault{
        std::make_unique<KeychainSessionVault>(QStringLiteral("Quillnest first start"), 3s),
        MarkedSessionVault::Mark{.isSet =
                                     [this] {
                                         return setting_values::decodeBool(settings.readSetting(
                                             QString(settings_keys::accountSessionStored)));
                                     },
                                 .set =
                                     [this](bool stored) {
                                         settings.writeLocalSetting(
                                             QString(settings_keys::accountSessionStored),
                                             setting_values::encodeBool(stored));
                                     }}};
    UnconfiguredSignInProvider google;
    UnconfiguredSignInProvider apple;
    DeviceDescriptor device;
    CloudApiClient client{{.baseUrl = QString(), .httpClient = nullptr, .timeout = 5s}};
    AccountService account{AccountService::Parts{.client = client,
                                                 .vault = vault,
                                                 .google = google,
                                                 .apple = apple,
                                                 .photoCache = nullptr,
                                                 .device = &device,
                                                 .now = {},
                                                 .interactiveGuard = {}}};
    SyncService sync{SyncService::Parts{.database = db,
                                        .store = store,
                                        .clock = clock,
                                        .outbox = outbox,
                                        .account = account,
                                        .client = client,
                                        .vault = vault,
                                        .settings = &settingsSource}};

    ~FirstStart() { db.close(); }
};

// A desktop with no keyring yet answers the first question with "Choose password for
// new keyring" over the window, so starting with no account asks the keyring nothing.
// The device id is made once an account is used; until then the clock has a node of
// its own.
TEST(SyncKeyringTest, StartingWithNoAccountAsksTheKeyringNothing) {
    test::TestKeyring keyring;
    if (const auto skip = keyring.startWithNoKeyring())
        GTEST_SKIP() << "no keyring: " << skip->toStdString();
    test::SecretServiceCalls calls;
    if (const auto skip = calls.start())
        GTEST_SKIP() << "no watch on the keyring: " << skip->toStdString();

    FirstStart app;
    test::waitFor(app.sync.ensureSyncServiceStarted(), 60000);
    ASSERT_TRUE(app.sync.engine().isInitialised());
    EXPECT_EQ(app.sync.engine().status().state, SyncState::signedOut);
    EXPECT_TRUE(isUid(app.clock.node()));
    EXPECT_EQ(test::waitFor(app.store.getMeta(QStringLiteral("hlc_device"))), app.clock.node());
    EXPECT_EQ(calls.othersSoFar().join(u' ').toStdString(), "");
    test::waitFor(app.sync.stop());

    // Using the account is what asks it (here it cannot make a keyring: no prompter).
    try {
        test::waitFor(app.vault.loadDeviceId(), 60000);
    } catch (const SecureStoreException &) {
    }
    EXPECT_FALSE(calls.othersSoFar().isEmpty());
}

} // namespace
} // namespace qn
