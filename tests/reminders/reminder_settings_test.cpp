/*
 * Checks how reminder settings are read from and written to a preferences file in a temporary
 * directory. Raw text is put under the keys to see what loading makes of it. Saving is checked
 * through the stored text, the keys marked for sync and a load back.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/features/reminders/reminder_settings.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_sync_mark.h"
#include "tests/support/wait.h"

namespace qn {
namespace {

namespace k = settings_keys;

// Member order matters: prefs needs the path from dir, and store is built from prefs and mark.
struct Store {
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs =
        std::make_shared<PreferenceStore>(dir.filePath("prefs.ini"));
    PendingSettingsSyncMark mark;
    SettingsStore store{PreferencesAccess(prefs), mark};
    // Writes straight to the preferences, past SettingsStore, so malformed text can be stored.
    void put(QLatin1StringView key, const QString &value) { prefs->write(QString(key), value); }
};

TEST(ReminderSettings, nothingStoredGivesTheDefaults) {
    Store s;
    const ReminderSettings r = loadReminderSettings(s.store);
    EXPECT_EQ(r, (ReminderSettings{false, 1260, {1, 2, 3, 4, 5, 6, 7}, true}));
}

TEST(ReminderSettings, badValuesFallBackFieldByField) {
    struct Case {
        QString minutes;
        int expected;
    };
    // Minutes run from 0 to 1439, which is 23:59. 1440 is the first value out of range and falls
    // back to 1260.
    for (const Case &c : {Case{"1439", 1439}, Case{"1440", 1260}, Case{"-1", 1260},
                          Case{"nine", 1260}, Case{"", 1260}, Case{"0", 0}}) {
        Store s;
        s.put(k::reminderMinutes, c.minutes);
        s.put(k::reminderWeekdays, " 3, 1,9,x,3");
        s.put(k::reminderEnabled, "TRUE");
        s.put(k::reminderSkipIfWritten, "yes");
        const ReminderSettings r = loadReminderSettings(s.store);
        EXPECT_EQ(r.minutes, c.expected) << c.minutes.toStdString();
        // From " 3, 1,9,x,3" the spaces are trimmed, 9 is no weekday, x no number and the second 3
        // a duplicate. The stored order is kept; sorting happens on saving.
        EXPECT_EQ(r.weekdays, (std::vector<int>{3, 1}));
        EXPECT_FALSE(r.enabled);
        // Not a fallback, since the default is true: "yes" reads as false, just as "TRUE" does
        // above.
        EXPECT_FALSE(r.skipIfWritten);
    }
    Store empty;
    empty.put(k::reminderWeekdays, "");
    EXPECT_TRUE(loadReminderSettings(empty.store).weekdays.empty());
}

TEST(ReminderSettings, savingWritesTheFourKeysWithSortedDays) {
    Store s;
    const ReminderSettings r{true, 480, {5, 1, 3}, false};
    test::waitFor(saveReminderSettings(&s.store, r));
    EXPECT_EQ(s.prefs->read(QString(k::reminderWeekdays)), "1,3,5");
    EXPECT_EQ(s.prefs->read(QString(k::reminderEnabled)), "true");
    EXPECT_EQ(s.prefs->read(QString(k::reminderMinutes)), "480");
    EXPECT_EQ(s.prefs->read(QString(k::reminderSkipIfWritten)), "false");
    // Only the synced three are reported to settings sync.
    EXPECT_EQ(s.mark.pendingKeys(),
              (QStringList{"reminder_minutes", "reminder_weekdays", "reminder_skip_if_written"}));
    const ReminderSettings back = loadReminderSettings(s.store);
    EXPECT_EQ(back.weekdays, (std::vector<int>{1, 3, 5}));
    // Fields left unset in a change keep their old value, so minutes stays 480.
    ReminderSettingsChange off;
    off.enabled = false;
    EXPECT_FALSE(copyReminderSettings(back, off).enabled);
    EXPECT_EQ(copyReminderSettings(back, off).minutes, 480);
}

} // namespace
} // namespace qn
