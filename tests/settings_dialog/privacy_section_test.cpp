/*
 * Checks that the lock settings a user may change, and what a save does, follow from the lock's
 * state and from the answer of a test authenticator. The fixture registers its own clock,
 * authenticator, lock state and controller, so the section, the controller and the tests share the
 * same objects. A test first calls start() to set the lock and the answer, then opens the section,
 * edits the draft through its form and saves with update(). Results are read from the form, the
 * lock, the stored keys and the toasts. Two tests run through several setups by calling TearDown()
 * and SetUp() themselves.
 */
#include "app/dev/test_authenticator.h"
#include "app/features/lock/app_lock_controller.h"
#include "app/features/lock/privacy_section.h"
#include "app/platform/platform_services.h"
#include "core/service_registry.h"
#include "desktop_qn/dt_select.h"
#include "desktop_qn/dt_styled_label.h"
#include "desktop_qn/dt_switch.h"
#include "tests/settings_dialog/settings_fixture.h"

namespace qn {
namespace {

using test::waitUntil;

// The privacy section over a lock of its own: the registry's lock reads the
// window's settings file and answers through the test authenticator.
class PrivacySection : public test::SettingsWindow {
protected:
    // The base comes first because the section is shown in its window. The registrations are lazy:
    // each factory runs when its service is first asked for, not here.
    void SetUp() override {
        test::SettingsWindow::SetUp();
        auto &r = ServiceRegistry::instance();
        r.withReassignment([&] {
            r.registerLazySingleton<SystemAuthenticator>(
                [] { return std::make_unique<TestAuthenticator>(); });
            r.registerLazySingleton<Clock>([] { return std::make_unique<Clock>(); });
            // Capturing r by reference binds to the registry instance itself, so the factory can
            // run after SetUp() has returned. It also uses this fixture through store(), so it
            // must not run once the fixture is gone.
            r.registerLazySingleton<AppLockState>([&r, this] {
                return std::make_unique<AppLockState>(
                    r.locateService<Clock>(), r.locateService<SystemAuthenticator>(), store());
            });
            // Gets the same authenticator as the lock state, so one setOutcome() call decides the
            // answer for both.
            r.registerLazySingleton<AppLockController>([&r] {
                return std::make_unique<AppLockController>(r.locateService<AppLockState>(),
                                                           r.locateService<Clock>(),
                                                           r.locateService<SystemAuthenticator>());
            });
        });
        installSettingsSection(SettingsSectionId::privacy, privacySettingsSection());
    }
    // The registry is emptied last, because the section works with services that live in it.
    void TearDown() override {
        test::SettingsWindow::TearDown();
        resetInstalledSettingsSections();
        ServiceRegistry::instance().teardown();
    }
    AppLockController &lock() {
        return ServiceRegistry::instance().locateService<AppLockController>();
    }
    // A cast to a reference throws std::bad_cast if another authenticator is registered, so a
    // wrong setup shows up at once.
    TestAuthenticator &auth() {
        return dynamic_cast<TestAuthenticator &>(
            ServiceRegistry::instance().locateService<SystemAuthenticator>());
    }
    // Call before openPrivacy(). The key is written before loadAppLock() so that the load can see
    // it, and the lock is then opened, so a lock that is on does not begin locked. With on set to
    // false nothing is written or removed: the key must already be absent.
    void start(bool on, DevLockOutcome outcome) {
        if (on)
            prefs->write("app_lock_enabled", "true");
        lock().loadAppLock();
        lock().state().setLocked(false);
        auth().setOutcome(outcome);
    }
    // Uses EXPECT because ASSERT cannot stand in a function that returns a value. The screen is
    // returned even if the wait ran out.
    SettingsScreen *openPrivacy() {
        SettingsScreen *screen = open(SettingsSectionId::privacy);
        EXPECT_TRUE(waitUntil([&] {
            auto *view = screen->findChild<PrivacySectionView *>();
            return view && view->isVisible();
        }));
        return screen;
    }
    // Gives the tests the draft directly, so they can make edits that the visible controls would
    // not allow. The section has to be open.
    LockSettingsForm &form(SettingsScreen *screen) {
        return sectionFormAs<LockSettingsValue>(*screen->form(SettingsSectionId::privacy));
    }
    PrivacySectionView *view(SettingsScreen *screen) {
        return screen->findChild<PrivacySectionView *>();
    }
    // Needs a changed draft, since it waits for the button to become active first. It returns when
    // the save has ended, whether saved or failed, and leaves it to the caller to check which.
    void update(SettingsScreen *screen) {
        ASSERT_TRUE(waitUntil(
            [&] { return screen->updateButton() && screen->updateButton()->hasOnTap(); }));
        screen->updateButton()->activate();
        // "Not saving" is also true before the save has begun, so the revision must have passed 0
        // too. It is not compared with an earlier value, which makes this fit for the first save
        // on a screen.
        ASSERT_TRUE(waitUntil([&] {
            return form(screen).formState().status != SettingsSaveStatus::saving &&
                   form(screen).formState().revision > 0;
        }));
    }
};

// What the section lets the user do follows the lock and whether this computer can
// check the password: a computer that cannot can turn the lock off, never on.
TEST_F(PrivacySection, ControlsFollowTheLockAndTheSystemsAvailability) {
    struct Case {
        bool on;
        DevLockOutcome outcome;
        bool switchEnabled, noteShown, timeoutEnabled, lockNowNote;
    };
    // The time and the lock-now note follow the first column, and the note about passwords follows
    // the outcome. The switch is inactive in one case only, the third: lock off and no way to
    // check a password.
    const Case cases[] = {
        {false, DevLockOutcome::pass, true, false, false, false},
        {true, DevLockOutcome::pass, true, false, true, true},
        {false, DevLockOutcome::notConfigured, false, true, false, false},
        {true, DevLockOutcome::notConfigured, true, true, true, true},
    };
    for (const Case &c : cases) {
        // The framework has already run SetUp() once before the body, so each round starts by
        // taking that down. The last round is left for the framework's own TearDown().
        TearDown();
        // start() does not clear the key. Without this, the third case would begin with the "true"
        // written by the second.
        prefs->remove("app_lock_enabled");
        SetUp();
        start(c.on, c.outcome);
        SettingsScreen *screen = openPrivacy();
        ASSERT_TRUE(screen);
        PrivacySectionView *v = view(screen);
        const std::string name =
            std::string(c.on ? "on, " : "off, ") + devLockOutcomeName(c.outcome).toStdString();
        EXPECT_EQ(v->lockSwitch()->value(), c.on) << name;
        EXPECT_EQ(v->lockSwitch()->hasOnTap(), c.switchEnabled) << name;
        EXPECT_EQ(v->note()->isVisible(), c.noteShown) << name;
        EXPECT_EQ(v->timeoutSelect()->hasOnTap(), c.timeoutEnabled) << name;
        EXPECT_EQ(v->findChild<QWidget *>("settings-lock-now-note")->isVisible(), c.lockNowNote)
            << name;
        if (c.noteShown)
            EXPECT_EQ(v->note()->findChild<DtStyledLabel *>()->text(),
                      "This computer can't check your password, so the lock can't be turned on "
                      "here.");
    }
}

TEST_F(PrivacySection, TurningTheLockOnAsksOnceAndWritesItAndTheTimeAfter) {
    start(false, DevLockOutcome::pass);
    SettingsScreen *screen = openPrivacy();
    // Both changes go into one draft, so a single save has to carry them.
    form(screen).edit([](LockSettingsValue v) {
        return v.withEnabled(true).withTimeout(AppLockTimeout::fiveMinutes);
    });
    update(screen);
    EXPECT_EQ(form(screen).formState().status, SettingsSaveStatus::saved);
    // One question to the user covers both the lock and the time.
    EXPECT_EQ(auth().calls(), 1);
    EXPECT_TRUE(lock().state().enabled());
    EXPECT_FALSE(lock().state().locked()) << "turning it on does not lock";
    EXPECT_EQ(stored("app_lock_enabled"), "true");
    EXPECT_EQ(stored("app_lock_timeout"), "fiveMinutes");
    // The toast comes separately from the form's status, so it gets its own wait.
    EXPECT_TRUE(waitUntil([&] { return toastTexts().contains("Settings updated."); }));
}

// A cancelled prompt writes nothing, keeps the draft and says nothing; a computer that
// cannot confirm the user says so.
TEST_F(PrivacySection, ACancelledPromptWritesNothingAndAnUnsecuredComputerIsTold) {
    start(true, DevLockOutcome::cancel);
    SettingsScreen *screen = openPrivacy();
    form(screen).edit([](LockSettingsValue v) {
        return v.withEnabled(false).withTimeout(AppLockTimeout::fiveMinutes);
    });
    update(screen);
    EXPECT_EQ(form(screen).formState().status, SettingsSaveStatus::failed);
    EXPECT_TRUE(lock().state().enabled());
    // start() writes only the key for the lock itself, so an absent value here means the save did
    // not touch the time.
    EXPECT_EQ(stored("app_lock_timeout"), std::nullopt) << "a refused change leaves the time";
    EXPECT_EQ(form(screen).formState().draft,
              (LockSettingsValue{false, AppLockTimeout::fiveMinutes}));
    // Something that must not appear cannot be waited for, so a few rounds of events give a late
    // toast the chance to show before the check.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(toastTexts().isEmpty());
    // Starts the second half from a fresh window and registry. The old screen pointer is not used
    // again before it is set anew.
    TearDown();
    prefs->remove("app_lock_enabled");
    SetUp();
    start(false, DevLockOutcome::notConfigured);
    screen = openPrivacy();
    // Edits the form directly, as the switch is inactive in this state. This tests that the save
    // itself refuses, too.
    form(screen).edit([](LockSettingsValue v) { return v.withEnabled(true); });
    update(screen);
    EXPECT_FALSE(lock().state().enabled());
    EXPECT_EQ(stored("app_lock_enabled"), std::nullopt);
    // Compares the whole list, so this must be the only toast.
    EXPECT_TRUE(waitUntil([&] {
        return toastTexts() ==
               QStringList{"This computer has no way to confirm it's you, so the lock wasn't "
                           "turned on."};
    })) << toastTexts().join("|").toStdString();
}

} // namespace
} // namespace qn
