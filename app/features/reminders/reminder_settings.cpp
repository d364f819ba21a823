/*
 * Turns the reminder's stored texts into settings and back. Loading repairs one field at a time,
 * so a bad value in one leaves the others as stored; copyReminderSettings makes a changed copy,
 * and saveReminderSettings writes the result key by key.
 */
#include "app/features/reminders/reminder_settings.h"

#include <algorithm>
#include <set>

#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"

namespace qn {

bool ReminderSettings::hasWeekday(int weekday) const {
    return std::find(weekdays.begin(), weekdays.end(), weekday) != weekdays.end();
}

// A missing text gives all seven days, but a text without a usable number gives an empty list. For
// example "3, 9,x,3,1" gives {3, 1}: 9 is out of range, x is no number and the second 3 is a
// duplicate.
std::vector<int> parseReminderWeekdays(const std::optional<QString> &text) {
    if (!text)
        return {1, 2, 3, 4, 5, 6, 7};
    std::vector<int> days;
    for (const QString &piece : text->split(QLatin1Char(','))) {
        bool ok = false;
        const int day = piece.trimmed().toInt(&ok, 10);
        if (!ok || day < 1 || day > 7)
            continue;
        if (std::find(days.begin(), days.end(), day) == days.end())
            days.push_back(day);
    }
    return days;
}

ReminderSettings loadReminderSettings(SettingsStore &store) {
    const auto enabled = store.readSetting(QString(settings_keys::reminderEnabled));
    const auto minutes = store.readSetting(QString(settings_keys::reminderMinutes));
    const auto weekdays = store.readSetting(QString(settings_keys::reminderWeekdays));
    const auto skip = store.readSetting(QString(settings_keys::reminderSkipIfWritten));
    ReminderSettings s;
    s.enabled = enabled.value_or(QString()) == QLatin1String("true");
    bool ok = false;
    const int m = minutes.value_or(QString()).toInt(&ok, 10);
    // Minutes of the day, 0 to 1439. "0" stays midnight; "1440", a missing value or other text
    // becomes 1260, which is 21 * 60, or 21:00.
    s.minutes = ok && m >= 0 && m < 1440 ? m : 1260;
    s.weekdays = parseReminderWeekdays(weekdays);
    // Unlike the enabled flag, a missing value counts as true here; a stored value other than
    // "true" is false.
    s.skipIfWritten = !skip || *skip == QLatin1String("true");
    return s;
}

ReminderSettings copyReminderSettings(const ReminderSettings &settings,
                                      const ReminderSettingsChange &change) {
    ReminderSettings s = settings;
    // An unset field keeps the old value; a set but empty list does replace the weekdays.
    if (change.weekdays)
        s.weekdays = *change.weekdays;
    if (change.minutes)
        s.minutes = *change.minutes;
    if (change.enabled)
        s.enabled = *change.enabled;
    if (change.skipIfWritten)
        s.skipIfWritten = *change.skipIfWritten;
    return s;
}

// The settings are taken by value so that they outlive the caller's copy while a write is
// suspended. The store is a bare pointer and must live until the task ends.
QCoro::Task<> saveReminderSettings(SettingsStore *store, ReminderSettings settings) {
    using namespace setting_values;
    co_await store->writeSetting(QString(settings_keys::reminderEnabled),
                                 encodeBool(settings.enabled));
    co_await store->writeSetting(QString(settings_keys::reminderMinutes),
                                 QString::number(settings.minutes));
    // The set sorts the days, so {3, 1} is handed on as 1, 3.
    const std::set<int> days(settings.weekdays.begin(), settings.weekdays.end());
    co_await store->writeSetting(QString(settings_keys::reminderWeekdays), encodeWeekdays(days));
    co_await store->writeSetting(QString(settings_keys::reminderSkipIfWritten),
                                 encodeBool(settings.skipIfWritten));
}

} // namespace qn
