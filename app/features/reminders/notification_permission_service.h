#pragma once

#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "app/features/reminders/reminder_notifier.h"

namespace qn {

class SettingsStore;

// The rules of the notification permission: asked once, remembered in
// notifications_asked, prompts run with the app lock suppressed.
class NotificationPermissionService {
public:
    // Runs a system prompt with the app lock held off; without a lock, just runs it.
    using LockSuppression = std::function<QCoro::Task<>(std::function<QCoro::Task<>()>)>;

    NotificationPermissionService(ReminderNotifier &notifier,
                                  std::unique_ptr<SettingsStore> settings,
                                  LockSuppression suppressLock = {});
    ~NotificationPermissionService();

    QCoro::Task<NotificationPermissionStatus> permissionStatus();
    QCoro::Task<NotificationPermissionStatus> ensurePermission();
    QCoro::Task<> openSystemNotificationSettings();

private:
    QCoro::Task<> suppressed(std::function<QCoro::Task<>()> prompt);

    ReminderNotifier &m_notifier;
    std::unique_ptr<SettingsStore> m_settings;
    LockSuppression m_suppressLock;
};

} // namespace qn
