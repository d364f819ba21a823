/*
 * Runs the permission request, the save and the replan strictly in that order, each awaited before
 * the next.
 */
#include "app/features/reminders/reminder_settings_apply.h"

#include <qcoro/qcorofuture.h>

#include "app/features/reminders/notification_permission_service.h"
#include "app/features/reminders/reminder_controller.h"
#include "core/log.h"

namespace qn {

QCoro::Task<> applyReminderSettings(NotificationPermissionService *permission, SettingsStore *store,
                                    ReminderController *controller, ReminderSettings settings) {
    if (settings.enabled) {
        std::exception_ptr failure;
        // Only an exception is kept here, to be logged below; the answer itself is not looked at,
        // so a refusal goes on to the save as well.
        try {
            co_await permission->ensurePermission();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            logError("lembrete: falha ao pedir a permissão: ", failure);
    }
    co_await saveReminderSettings(store, settings);
    co_await controller->replanManual();
}

} // namespace qn
