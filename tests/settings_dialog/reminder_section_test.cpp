/*
 * Checks the reminder part of the settings dialog from draft to scheduled notification. The
 * section, the controller and the replanner belong to the fixture and work on one recording
 * notifier, so a save made in the dialog can be followed through the stored keys and the replan
 * count to what was scheduled. The replanner runs on a fixed time, which makes the planned days
 * predictable. Test reminders take a shorter way, straight to the notifier's shown list. The
 * notifier and the tray flag have to be set before the section is opened.
 */
#include <QTimeZone>

#include "app/features/reminders/notification_permission_service.h"
#include "app/features/reminders/reminder_controller.h"
#include "app/features/reminders/reminder_replanner.h"
#include "app/features/reminders/reminder_section.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "app/settings/settings_keys.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_styled_label.h"
#include "desktop_qn/dt_switch.h"
#include "tests/reminders/recording_notifier.h"
#include "tests/settings_dialog/settings_fixture.h"

namespace qn {
namespace {

namespace k = settings_keys;
using test::waitUntil;

class ReminderSection : public test::SettingsWindow {
protected:
    // The parts are functions that read the fixture when they are called, so a test can still
    // change tray or the notifier after this and before opening. The permission service is created
    // on request and owned by whoever asks; the controller and the replanner are only lent.
    void SetUp() override {
        SettingsWindow::SetUp();
        installSettingsSection(SettingsSectionId::reminder,
                               reminderSettingsSection(ReminderSectionParts{
                                   .permission =
                                       [this] {
                                           return std::make_unique<NotificationPermissionService>(
                                               notifier, store());
                                       },
                                   .controller = [this] { return &controller; },
                                   .replanner = [this] { return &replanner; },
                                   .keepsRunningWhenClosed = [this] { return tray; }}));
    }
    void TearDown() override {
        SettingsWindow::TearDown();
        resetInstalledSettingsSections();
    }
    // Gives null if the dialog shows another kind of body. The EXPECT reports that but does not
    // stop the test, so callers check the pointer.
    ReminderSectionView *openReminder() {
        SettingsScreen *screen = open(SettingsSectionId::reminder);
        auto *view = qobject_cast<ReminderSectionView *>(screen->body());
        EXPECT_TRUE(waitUntil([&] { return view && view->isVisible(); }));
        return view;
    }
    // Checks each step for null, so it can be polled in waitUntil() even while the screen or its
    // button does not exist.
    bool updateEnabled() {
        SettingsScreen *screen = shownSettingsScreen(&window);
        return screen && screen->updateButton() && screen->updateButton()->hasOnTap();
    }
    // Finds hidden widgets too, which is why the tests ask for isVisible() as well. The callers
    // use the result directly, so the key must name an existing widget.
    QWidget *child(const char *key) {
        return window.findChild<QWidget *>(QString::fromLatin1(key));
    }

    bool tray = false;
    // Must stay above the replanner and the controller: both take its address, and in this order
    // it is built before them and destroyed after them.
    test::RecordingNotifier notifier;
    // The time stands at Monday, 2 March 2026, 10:00 in Berlin. With no written days and no
    // creation times, the plan rests on the saved settings and this time alone. The settings are
    // loaded from the store when asked for, so a run after a save sees the new values.
    ReminderReplanner replanner{ReminderReplanner::Parts{
        .notifier = &notifier,
        .now =
            [] { return QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone("Europe/Berlin")); },
        .settings = [this] { return loadReminderSettings(*store()); },
        .texts = [] { return ReminderTexts{lookupQuillnestCoreLocalizations(LocaleId{"en", {}})}; },
        .writtenDays = [](QString, QString) -> QCoro::Task<QSet<QString>> { co_return {}; },
        .creationTimesOfDay = [](QString) -> QCoro::Task<std::vector<QDateTime>> {
            co_return {};
        }}};
    // Shares the notifier and the replanner with the section, so a run the controller asks for is
    // counted by the same replanner the test looks at.
    ReminderController controller{
        ReminderController::Parts{.notifier = &notifier,
                                  .replanner = &replanner,
                                  .now = [] { return QDateTime::currentDateTime(); },
                                  .showMainWindow = {},
                                  .watchSyncedKeys = {},
                                  .lock = {},
                                  .scheduler = {}}};
};

TEST_F(ReminderSection, aDraftWithoutDaysCannotBeSavedAndASaveAsksReplansAndStores) {
    ReminderSectionView *view = openReminder();
    ASSERT_TRUE(view);
    // Sunday first, as the week starts on Sunday here; every day chosen by default.
    EXPECT_EQ(reminderChipOrder(false), (std::vector<int>{7, 1, 2, 3, 4, 5, 6}));
    // dayChip() takes the number of the weekday, Monday being 1 and Sunday 7, and not the position
    // on screen: chip 1 is "Mon" although Sunday stands first.
    for (int day = 1; day <= 7; ++day)
        EXPECT_TRUE(view->dayChip(day)->isSelected()) << day;
    EXPECT_EQ(view->dayChip(1)->label(), QStringLiteral("Mon"));
    EXPECT_FALSE(view->enabledSwitch()->value());
    // No tray: the reminder rings only while Quillnest is open.
    EXPECT_TRUE(child("settings-reminder-system-note")->isVisible());
    EXPECT_FALSE(child("settings-reminder-denied")->isVisible());

    // Activating a chip toggles it, so one pass over seven selected chips leaves none.
    for (int day = 1; day <= 7; ++day)
        view->dayChip(day)->activate();
    ASSERT_TRUE(waitUntil([&] { return child("settings-reminder-no-day")->isVisible(); }));
    // The draft differs from what is stored, yet it cannot be saved while no day is chosen.
    EXPECT_FALSE(updateEnabled());

    // Leaves Monday as the only day, which makes the draft valid again and gives the stored value
    // "1" below.
    view->dayChip(1)->activate();
    view->enabledSwitch()->activate();
    ASSERT_TRUE(waitUntil([&] { return updateEnabled(); }));
    EXPECT_FALSE(child("settings-reminder-no-day")->isVisible());
    shownSettingsScreen(&window)->updateButton()->activate();
    ASSERT_TRUE(waitUntil([&] { return stored(QString(k::reminderWeekdays)) == "1"; }));
    // The replan follows the write, so it is waited for separately. A count of exactly 1 means
    // that one save leads to one run.
    ASSERT_TRUE(waitUntil([&] { return replanner.runCount() == 1; }));
    EXPECT_EQ(stored(QString(k::reminderEnabled)), "true");
    EXPECT_EQ(stored(QString(k::notificationsAsked)), "true");
    // at() throws if no replan was counted under this reason, so a missing entry fails the test as
    // well.
    EXPECT_EQ(controller.replanReasonCounts().at("manual"), 1);
    // Mondays only, from the next one on: 14 one-shot reminders.
    EXPECT_EQ(notifier.scheduled.size(), 14u);
    EXPECT_EQ(notifier.scheduled.begin()->second.at->date().dayOfWeek(), 1);
}

TEST_F(ReminderSection, withoutANotificationServiceTheSectionSaysSo) {
    // Set before the section opens, so it is already in place when the section first looks at the
    // permission.
    notifier.service = NotificationService::missing;
    tray = true;
    ReminderSectionView *view = openReminder();
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return child("settings-reminder-denied")->isVisible(); }));
    // All labels are gathered first, so the checks depend on the full texts and not on the order
    // of the labels.
    const auto labels = child("settings-reminder-denied")->findChildren<QLabel *>();
    QStringList texts;
    for (QLabel *label : labels)
        texts << label->text();
    EXPECT_TRUE(texts.contains("Notifications are off"));
    EXPECT_TRUE(texts.contains(
        "This desktop has no notification service running, so Quillnest can't show reminders."));
    // Nothing to open on this desktop.
    EXPECT_FALSE(child("settings-reminder-open-settings")->isVisible());
    // With a tray the program keeps running: no "only while open" note.
    EXPECT_FALSE(child("settings-reminder-system-note")->isVisible());
    // The test reminder asks, is refused, and shows nothing.
    test::waitFor(view->sendTestReminder());
    EXPECT_TRUE(notifier.shown.empty());
    EXPECT_FALSE(toastTexts().contains("The test reminder was sent."));
}

TEST_F(ReminderSection, theTestReminderIsShownAndConfirmed) {
    ReminderSectionView *view = openReminder();
    ASSERT_TRUE(view);
    view->testButton()->activate();
    // The toast confirms the sending, so the notifier's records can be read after it without
    // another wait.
    ASSERT_TRUE(waitUntil([&] { return toastTexts().contains("The test reminder was sent."); }));
    // An ASSERT, because the at() calls below would throw if the reminder were missing.
    ASSERT_EQ(notifier.shown.count(kTestReminderId), 1u);
    EXPECT_EQ(notifier.shown.at(kTestReminderId).payload, QStringLiteral("reminder:test"));
    EXPECT_EQ(notifier.shown.at(kTestReminderId).title,
              QStringLiteral("This is how Quillnest reminds you"));
    // Already allowed: no prompt, and the permission counts as asked.
    EXPECT_EQ(notifier.permissionRequests, 0);
    EXPECT_EQ(stored(QString(k::notificationsAsked)), "true");
}

} // namespace
} // namespace qn
