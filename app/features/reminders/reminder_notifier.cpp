/*
 * Translates permission statuses to names and back, holds the process-wide counters and answers
 * questions about repeating reminders.
 */
#include "app/features/reminders/reminder_notifier.h"

namespace qn {

QString notificationPermissionName(NotificationPermissionStatus status) {
    switch (status) {
    case NotificationPermissionStatus::granted:
        return QStringLiteral("granted");
    case NotificationPermissionStatus::denied:
        return QStringLiteral("denied");
    case NotificationPermissionStatus::notAsked:
        break;
    }
    return QStringLiteral("notAsked");
}

std::optional<NotificationPermissionStatus> notificationPermissionFromName(const QString &name) {
    // Searches through the forward mapping, so both directions share one set of names. A new
    // status must join this list, or its name reads back as nothing.
    for (const auto s :
         {NotificationPermissionStatus::granted, NotificationPermissionStatus::denied,
          NotificationPermissionStatus::notAsked})
        if (notificationPermissionName(s) == name)
            return s;
    return std::nullopt;
}

ReminderNotifierCounters &reminderNotifierCounters() {
    static ReminderNotifierCounters counters;
    return counters;
}

bool supportsRepeating(const ReminderNotifier &notifier) {
    return notifier.profile() == ReminderPlatform::macos;
}

// The answer is no for every notifier, including one for which supportsRepeating is true.
bool dailyRepeatAllowed(const ReminderNotifier &) {
    return false;
}

} // namespace qn
