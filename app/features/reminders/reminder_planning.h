#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "app/features/reminders/reminder_settings.h"

namespace qn {

enum class PlannedRepeat { none, daily, weekly };
enum class ReminderPlatform { macos, windows, linux_ };

inline constexpr int kReminderIdFirst = 1000;
inline constexpr int kReminderIdLast = 1999;
inline constexpr int kDailyReminderId = 1000;
inline constexpr int kOneShotReminderIdBase = 1100;
inline constexpr int kTestReminderId = 1900;

// One notification that should exist. at is a time of now's zone, whole minutes; a
// weekly item's at is its first occurrence.
struct PlannedReminder {
    int id = 0;
    QDateTime at;
    PlannedRepeat repeat = PlannedRepeat::none;
    friend bool operator==(const PlannedReminder &a, const PlannedReminder &b) {
        return a.id == b.id && a.at == b.at && a.at.time() == b.at.time() &&
               a.at.date() == b.at.date() && a.repeat == b.repeat;
    }
};
using ReminderPlan = std::vector<PlannedReminder>;

// The plan is computed from the local wall clock: now carries the zone (the system's
// local time, or a given zone) that every planned time is built in.
using ReminderDayTest = std::function<bool(const QDateTime &day)>;

// Day j of now: the calendar day j days on, at midnight of now's zone.
QDateTime reminderDay(const QDateTime &now, int j);
QDateTime reminderTimeOn(const ReminderSettings &settings, const QDateTime &day);
// a is after b by the wall clock: both read as the same fields in UTC.
bool isAfterByWallClock(const QDateTime &a, const QDateTime &b);

std::optional<QDateTime> nextOccurrenceOfWeekday(const ReminderSettings &settings,
                                                 const QDateTime &now,
                                                 const ReminderDayTest &dayTest);
ReminderPlan nextOneShotsOfWeekday(const ReminderSettings &settings, const QDateTime &now,
                                   const ReminderDayTest &dayTest);
ReminderPlan planRepeatingReminders(bool dailyAllowed, const QDateTime &now,
                                    const ReminderSettings &settings,
                                    const QSet<QString> &writtenDays);
ReminderPlan planOneShotReminders(const QDateTime &now, const ReminderSettings &settings,
                                  const QSet<QString> &writtenDays);
// Are reminders already shown out of date? todayCreationTimes: the creation instants of
// today's entries.
bool shouldWithdrawDelivered(const ReminderSettings &settings, const QDateTime &now,
                             const std::vector<QDateTime> &todayCreationTimes);

QString plannedRepeatName(PlannedRepeat repeat);
QString reminderPlatformName(ReminderPlatform platform);
std::optional<ReminderPlatform> reminderPlatformFromName(const QString &name);

} // namespace qn
