#pragma once

#include <qcoro/qcorotask.h>

#include "app/features/reminders/reminder_settings.h"

namespace qn {

class NotificationPermissionService;
class ReminderController;
class SettingsStore;

// What the reminder section does with a saved value: asks for the permission when the
// reminder is turned on (a refusal or a failure still saves), writes the four keys and
// waits for the replan. A failing write stops it there and reaches the caller.
QCoro::Task<> applyReminderSettings(NotificationPermissionService *permission, SettingsStore *store,
                                    ReminderController *controller, ReminderSettings settings);

} // namespace qn
