#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace qn {

class SettingsStore;

// The daily reminder's four settings. Weekdays are 1 (Monday) to 7 (Sunday), in the
// order they were stored; an empty list means that no reminder rings.
struct ReminderSettings {
    bool enabled = false;
    int minutes = 1260;
    std::vector<int> weekdays{1, 2, 3, 4, 5, 6, 7};
    bool skipIfWritten = true;

    bool hasWeekday(int weekday) const;
    friend bool operator==(const ReminderSettings &, const ReminderSettings &) = default;
};

struct ReminderSettingsChange {
    std::optional<std::vector<int>> weekdays;
    std::optional<int> minutes;
    std::optional<bool> enabled;
    std::optional<bool> skipIfWritten;
};

// Bad stored values fall back field by field; a failing store passes its error on.
ReminderSettings loadReminderSettings(SettingsStore &store);
ReminderSettings copyReminderSettings(const ReminderSettings &settings,
                                      const ReminderSettingsChange &change);
// The four keys one after the other; reminder_enabled stays on this computer.
QCoro::Task<> saveReminderSettings(SettingsStore *store, ReminderSettings settings);

// The stored weekday text: numbers 1 to 7 in the order of first appearance.
std::vector<int> parseReminderWeekdays(const std::optional<QString> &text);

} // namespace qn
