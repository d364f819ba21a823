/*
 * Turns the reminder settings, the current time and the set of days that already hold an entry
 * into a list of notifications to schedule. One planner builds repeating items and swaps in
 * one-shots where a repeat can't leave out a single day; the other builds one-shots only. Both
 * walk forward day by day from the calendar date of now and compare times by the wall clock. A
 * separate check walks backward to tell whether reminders already shown are out of date. Nothing
 * here keeps state.
 */
#include "app/features/reminders/reminder_planning.h"

#include <QTimeZone>
#include <algorithm>

#include "app/store/day_keys.h"

namespace qn {
namespace {

// A named zone must be passed on as a QTimeZone, because the spec Qt::TimeZone alone doesn't say
// which zone is meant.
QDateTime inZoneOf(const QDateTime &now, const QDate &date, const QTime &time) {
    if (now.timeSpec() == Qt::TimeZone)
        return QDateTime(date, time, now.timeZone());
    return QDateTime(date, time, now.timeSpec());
}

// Relabels the fields as UTC without converting them. UTC has no clock changes, so comparing two
// such values compares only what a clock on the wall shows.
QDateTime wallForm(const QDateTime &t) {
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

bool isWritten(const QSet<QString> &writtenDays, const QDateTime &day) {
    return writtenDays.contains(dayKeyOf(day.date()));
}

} // namespace

QDateTime reminderDay(const QDateTime &now, int j) {
    return inZoneOf(now, now.date().addDays(j), QTime(0, 0));
}

// minutes counts from midnight: 1290 gives 1290 / 60 = 21 and 1290 % 60 = 30, so 21:30.
QDateTime reminderTimeOn(const ReminderSettings &settings, const QDateTime &day) {
    return inZoneOf(day, day.date(), QTime(settings.minutes / 60, settings.minutes % 60));
}

bool isAfterByWallClock(const QDateTime &a, const QDateTime &b) {
    return wallForm(a) > wallForm(b);
}

std::optional<QDateTime> nextOccurrenceOfWeekday(const ReminderSettings &settings,
                                                 const QDateTime &now,
                                                 const ReminderDayTest &dayTest) {
    // Eight days, so today's weekday comes up twice. With only Mondays chosen at 21:00 and now
    // Monday 22:00, day 0 is already past and day 7 gives next Monday.
    for (int j = 0; j <= 7; ++j) {
        const QDateTime day = reminderDay(now, j);
        if (!settings.hasWeekday(day.date().dayOfWeek()) || !dayTest(day))
            continue;
        const QDateTime at = reminderTimeOn(settings, day);
        if (isAfterByWallClock(at, now))
            return at;
    }
    return std::nullopt;
}

ReminderPlan nextOneShotsOfWeekday(const ReminderSettings &settings, const QDateTime &now,
                                   const ReminderDayTest &dayTest) {
    ReminderPlan items;
    // Starts at tomorrow, so today is left out. Fifteen days hold two of every weekday; for
    // today's weekday they are days 7 and 14.
    for (int j = 1; j <= 15 && items.size() < 2; ++j) {
        const QDateTime day = reminderDay(now, j);
        if (!settings.hasWeekday(day.date().dayOfWeek()) || !dayTest(day))
            continue;
        items.push_back({kOneShotReminderIdBase + int(items.size()), reminderTimeOn(settings, day),
                         PlannedRepeat::none});
    }
    return items;
}

ReminderPlan planRepeatingReminders(bool dailyAllowed, const QDateTime &now,
                                    const ReminderSettings &settings,
                                    const QSet<QString> &writtenDays) {
    if (!settings.enabled || settings.weekdays.empty())
        return {};
    const QDateTime today = reminderDay(now, 0);
    const int todayWeekday = today.date().dayOfWeek();
    // True only if today's reminder is still ahead but must stay silent because today is written.
    // A repeat can't miss one day, so one-shots take its place until a later plan can repeat
    // again.
    const bool substituteToday = settings.skipIfWritten && isWritten(writtenDays, today) &&
                                 settings.hasWeekday(todayWeekday) &&
                                 isAfterByWallClock(reminderTimeOn(settings, today), now);
    const auto notSkipped = [&](const QDateTime &day) {
        return !settings.skipIfWritten || !isWritten(writtenDays, day);
    };
    ReminderPlan plan;
    if (settings.weekdays.size() == 7 && dailyAllowed) {
        if (substituteToday)
            return nextOneShotsOfWeekday(settings, now, notSkipped);
        if (const auto at =
                nextOccurrenceOfWeekday(settings, now, [](const QDateTime &) { return true; }))
            plan.push_back({kDailyReminderId, *at, PlannedRepeat::daily});
        return plan;
    }
    std::vector<int> days = settings.weekdays;
    std::sort(days.begin(), days.end());
    for (const int d : days) {
        const auto onDay = [d](const QDateTime &day) { return day.date().dayOfWeek() == d; };
        // At most one weekday equals today's, so the one-shot ids 1100 and 1101 are handed out
        // once per plan. Other weekdays keep weekly ids 1001 to 1007.
        if (substituteToday && d == todayWeekday) {
            const ReminderPlan shots = nextOneShotsOfWeekday(
                settings, now, [&](const QDateTime &day) { return onDay(day) && notSkipped(day); });
            plan.insert(plan.end(), shots.begin(), shots.end());
        } else if (const auto at = nextOccurrenceOfWeekday(settings, now, onDay)) {
            plan.push_back({kReminderIdFirst + d, *at, PlannedRepeat::weekly});
        }
    }
    // The loop went by weekday number, not by date: on a Wednesday, Monday's item was added before
    // Friday's although Friday comes first.
    std::sort(plan.begin(), plan.end(), [](const PlannedReminder &a, const PlannedReminder &b) {
        if (a.at != b.at)
            return a.at < b.at;
        return a.id < b.id;
    });
    return plan;
}

ReminderPlan planOneShotReminders(const QDateTime &now, const ReminderSettings &settings,
                                  const QSet<QString> &writtenDays) {
    if (!settings.enabled || settings.weekdays.empty())
        return {};
    ReminderPlan plan;
    // With a single weekday chosen and today's time past, days 7, 14 and so on up to 98 still give
    // the full 14 items.
    for (int j = 0; j <= 98 && plan.size() < 14; ++j) {
        const QDateTime day = reminderDay(now, j);
        if (!settings.hasWeekday(day.date().dayOfWeek()))
            continue;
        if (settings.skipIfWritten && isWritten(writtenDays, day))
            continue;
        const QDateTime at = reminderTimeOn(settings, day);
        if (isAfterByWallClock(at, now))
            plan.push_back({kOneShotReminderIdBase + int(plan.size()), at, PlannedRepeat::none});
    }
    return plan;
}

bool shouldWithdrawDelivered(const ReminderSettings &settings, const QDateTime &now,
                             const std::vector<QDateTime> &todayCreationTimes) {
    if (!settings.enabled || settings.weekdays.empty())
        return true;
    if (todayCreationTimes.empty())
        return false;
    const auto [earliest, latest] =
        std::minmax_element(todayCreationTimes.begin(), todayCreationTimes.end());
    std::optional<QDateTime> lastDue;
    // Looks for the latest reminder already due, from today back to the same weekday a week ago.
    for (int n = 0; n >= -7; --n) {
        const QDateTime day = reminderDay(now, n);
        if (!settings.hasWeekday(day.date().dayOfWeek()))
            continue;
        const QDateTime at = reminderTimeOn(settings, day);
        if (isAfterByWallClock(at, now))
            continue;
        // Today written before its reminder time: today's reminder never rang.
        if (n == 0 && settings.skipIfWritten && *earliest < at)
            continue;
        lastDue = at;
        break;
    }
    if (!lastDue)
        return true;
    // Withdraw if an entry was made at or after that reminder. For a 21:00 reminder without
    // skipIfWritten, at 22:00 an entry from 21:30 withdraws it, but one from 10:00 leaves it
    // shown.
    return !(*latest < *lastDue);
}

QString plannedRepeatName(PlannedRepeat repeat) {
    switch (repeat) {
    case PlannedRepeat::daily:
        return QStringLiteral("daily");
    case PlannedRepeat::weekly:
        return QStringLiteral("weekly");
    case PlannedRepeat::none:
        break;
    }
    return QStringLiteral("none");
}

QString reminderPlatformName(ReminderPlatform platform) {
    switch (platform) {
    case ReminderPlatform::windows:
        return QStringLiteral("windows");
    case ReminderPlatform::linux_:
        return QStringLiteral("linux");
    case ReminderPlatform::macos:
        break;
    }
    return QStringLiteral("macos");
}

std::optional<ReminderPlatform> reminderPlatformFromName(const QString &name) {
    // Reverses reminderPlatformName by trying each value, so a new platform must be added to this
    // list as well.
    for (const auto p :
         {ReminderPlatform::macos, ReminderPlatform::windows, ReminderPlatform::linux_})
        if (reminderPlatformName(p) == name)
            return p;
    return std::nullopt;
}

} // namespace qn
