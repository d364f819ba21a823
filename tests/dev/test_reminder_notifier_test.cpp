/*
 * Checks a reminder notifier double mainly through the JSON state file it keeps, and a permission
 * service built on top of it. A test makes a Rig, gets a notifier from it, awaits a call and then
 * reads the file again, so the checks see what reached the disk. Time is the Rig's own value and
 * moves only when a test assigns it.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/dev/test_reminder_notifier.h"
#include "app/features/reminders/notification_permission_service.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_sync_mark.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

// The member order matters: stateFile is built from dir. The notifier's clock lambda holds this
// Rig's address, so the Rig must outlive the notifiers it makes.
struct Rig {
    QTemporaryDir dir;
    QString stateFile = dir.filePath("notifications.json");
    // A Monday evening without a clock change ahead: one hour later is 21:00 on the same day,
    // weekday 1.
    QDateTime now{QDate(2026, 3, 2), QTime(20, 0), QTimeZone("Europe/Berlin")};
    std::unique_ptr<TestReminderNotifier> make(ReminderPlatform profile,
                                               NotificationPermissionStatus permission) {
        return std::make_unique<TestReminderNotifier>(stateFile, profile, permission,
                                                      [this] { return now; });
    }
    // Parses the file afresh on each call. If the file can't be opened, the expectation fails and
    // the parse of the empty text then throws.
    nlohmann::json state() const {
        QFile f(stateFile);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return nlohmann::json::parse(f.readAll().toStdString());
    }
};

NotificationRequest at(int id, QDateTime when) {
    NotificationRequest r;
    r.id = id;
    r.payload = QStringLiteral("reminder:") + when.date().toString(Qt::ISODate);
    r.at = when;
    return r;
}

TEST(TestReminderNotifier, theStateFilesPermissionWinsOverTheBuildTimeOne) {
    Rig r;
    QFile f(r.stateFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"permission": "granted"})");
    f.close();
    EXPECT_EQ(r.make(ReminderPlatform::macos, NotificationPermissionStatus::denied)->permission(),
              NotificationPermissionStatus::granted);
    // WriteOnly truncates, so the unreadable text replaces the earlier object entirely and the
    // permission given to the constructor counts again.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not json");
    f.close();
    EXPECT_EQ(r.make(ReminderPlatform::macos, NotificationPermissionStatus::denied)->permission(),
              NotificationPermissionStatus::denied);
}

TEST(TestReminderNotifier, theLinuxProfileKeepsTheScheduleUntilItIsDue) {
    Rig r;
    auto notifier = r.make(ReminderPlatform::linux_, NotificationPermissionStatus::granted);
    EXPECT_FALSE(supportsRepeating(*notifier));
    test::waitFor(notifier->schedule(at(1100, r.now.addSecs(3600))));
    EXPECT_EQ(r.state()["pending"], nlohmann::json::array({1100}));
    EXPECT_TRUE(r.state()["shown"].empty());
    EXPECT_EQ(r.state()["scheduled"][0]["wall"], "2026-03-02T21:00:00.000");
    EXPECT_EQ(r.state()["scheduled"][0]["weekday"], 1);
    // Due: the scheduler shows it through the double.
    r.now = r.now.addSecs(3601);
    // The clock now stands at 21:00:01, one second past the time asked for.
    test::waitFor(notifier->scheduler()->fireDueReminders());
    EXPECT_TRUE(r.state()["pending"].empty());
    EXPECT_EQ(r.state()["shown"][0]["id"], 1100);
    EXPECT_TRUE(notifier->tapShownNotification(1100));
    // The first tap used the shown notification up, so the same id finds nothing.
    EXPECT_FALSE(notifier->tapShownNotification(1100));
}

TEST(TestReminderNotifier, theCallLogKeepsTheNewest200) {
    Rig r;
    auto notifier = r.make(ReminderPlatform::macos, NotificationPermissionStatus::granted);
    // Ids 0 to 200 make 201 entries; the oldest, id 0, drops out and the log runs from 1 to 200.
    for (int i = 0; i < 201; ++i)
        test::waitFor(notifier->cancel(i));
    const auto log = r.state()["log"];
    ASSERT_EQ(log.size(), 200u);
    EXPECT_EQ(log.front()["id"], 1);
    EXPECT_EQ(log.back()["id"], 200);
    EXPECT_EQ(log.back()["action"], "cancel");
}

TEST(NotificationPermission, askedOnceAndRememberedWhateverTheAnswer) {
    Rig r;
    QTemporaryDir prefsDir;
    auto prefs = std::make_shared<PreferenceStore>(prefsDir.filePath("prefs.ini"));
    PendingSettingsSyncMark mark;
    const QString asked(settings_keys::notificationsAsked);
    {
        auto notifier = r.make(ReminderPlatform::macos, NotificationPermissionStatus::notAsked);
        NotificationPermissionService service(
            *notifier, std::make_unique<SettingsStore>(PreferencesAccess(prefs), mark));
        EXPECT_EQ(test::waitFor(service.ensurePermission()), NotificationPermissionStatus::granted);
        EXPECT_EQ(test::waitFor(service.ensurePermission()), NotificationPermissionStatus::granted);
        EXPECT_EQ(r.state()["dev"]["prompts"], 1) << "the prompt comes up once";
        EXPECT_EQ(prefs->read(asked), "true");
    }
    // Refused once (never granted, but asked): denied from then on, and no prompt.
    QFile::remove(r.stateFile);
    // The new double starts without a state file, hence notAsked and no prompts, while the shared
    // preferences still say that the question was asked. The two together read as denied.
    auto refused = r.make(ReminderPlatform::macos, NotificationPermissionStatus::notAsked);
    NotificationPermissionService service(
        *refused, std::make_unique<SettingsStore>(PreferencesAccess(prefs), mark));
    EXPECT_EQ(test::waitFor(service.permissionStatus()), NotificationPermissionStatus::denied);
    EXPECT_EQ(test::waitFor(service.ensurePermission()), NotificationPermissionStatus::denied);
    EXPECT_EQ(refused->reminderDiagnostics()["dev"]["prompts"], 0);
}

} // namespace
} // namespace qn
