/*
 * Builds the lock's state and controller over a settings file in a temporary directory, with a
 * clock and an authenticator the test controls. Settings that start-up should see are written
 * first, then start() creates and loads both objects; until then state and controller are null.
 */
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "app/dev/test_authenticator.h"
#include "app/features/lock/app_lock_controller.h"
#include "app/features/lock/app_lock_state.h"
#include "app/platform/platform_services.h"
#include "app/settings/preferences_access.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_sync_mark.h"

namespace qn::test {

// A clock the test moves by hand.
class ManualClock final : public Clock {
public:
    QDateTime now() const override { return m_now; }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    // A fixed start, so that results don't depend on the day of the run.
    QDateTime m_now = QDateTime(QDate(2026, 5, 4), QTime(10, 0));
};

// The lock over a settings file of its own, with the test authenticator.
struct LockFixture {
    explicit LockFixture(DevLockOutcome outcome = DevLockOutcome::pass)
        : authenticator(outcome) {}

    // Opens the same file as writeSetting and readSetting, so a test can prepare what the state
    // loads and look up what it stored.
    std::unique_ptr<SettingsStore> settings() {
        return std::make_unique<SettingsStore>(
            PreferencesAccess(std::make_shared<PreferenceStore>(dir.filePath("prefs.ini"))), mark);
    }
    void writeSetting(const QString &key, const QString &value) {
        PreferencesAccess(std::make_shared<PreferenceStore>(dir.filePath("prefs.ini")))
            .writePreference(key, value);
    }
    std::optional<QString> readSetting(const QString &key) {
        return PreferencesAccess(std::make_shared<PreferenceStore>(dir.filePath("prefs.ini")))
            .readPreference(key);
    }
    // Builds the state and the controller and loads them as start-up does.
    void start() {
        state = std::make_unique<AppLockState>(clock, authenticator, settings());
        controller = std::make_unique<AppLockController>(*state, clock, authenticator);
        controller->loadAppLock();
        controller->startAppLock();
    }

    // Members are destroyed in reverse order: the controller goes before the state it was built
    // on, and both before the clock and the authenticator.
    QTemporaryDir dir;
    PendingSettingsSyncMark mark;
    ManualClock clock;
    TestAuthenticator authenticator;
    std::unique_ptr<AppLockState> state;
    std::unique_ptr<AppLockController> controller;
};

} // namespace qn::test
