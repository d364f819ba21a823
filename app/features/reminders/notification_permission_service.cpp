/*
 * Combines the stored asked flag with the notifier's own answer and requests permission only when
 * the result is notAsked. The permission request and the opening of the system settings both go
 * through suppressed, which hands them to the lock's wrapper when one was given.
 */
#include "app/features/reminders/notification_permission_service.h"

#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"

namespace qn {

NotificationPermissionService::NotificationPermissionService(
    ReminderNotifier &notifier, std::unique_ptr<SettingsStore> settings,
    LockSuppression suppressLock)
    : m_notifier(notifier)
    , m_settings(std::move(settings))
    , m_suppressLock(std::move(suppressLock)) {}

NotificationPermissionService::~NotificationPermissionService() = default;

QCoro::Task<> NotificationPermissionService::suppressed(std::function<QCoro::Task<>()> prompt) {
    if (m_suppressLock)
        co_await m_suppressLock(std::move(prompt));
    else
        co_await prompt();
}

QCoro::Task<NotificationPermissionStatus> NotificationPermissionService::permissionStatus() {
    // A missing setting reads as an empty string and counts as not asked; only the exact text
    // "true" counts as asked.
    const bool asked =
        m_settings->readSetting(QString(settings_keys::notificationsAsked)).value_or(QString()) ==
        QLatin1String("true");
    co_return co_await m_notifier.permissionStatus(asked);
}

QCoro::Task<NotificationPermissionStatus> NotificationPermissionService::ensurePermission() {
    const NotificationPermissionStatus status = co_await permissionStatus();
    const QString asked(settings_keys::notificationsAsked);
    switch (status) {
    case NotificationPermissionStatus::notAsked: {
        bool granted = false;
        co_await suppressed([this, &granted]() -> QCoro::Task<> {
            // The inner lambda captures nothing: a coroutine's parameters are copied into its
            // frame, while captures stay in the lambda object, which may be gone when the
            // coroutine resumes. granted itself lives in the frame of ensurePermission, which is
            // waiting here.
            return [](auto *self, auto *granted) -> QCoro::Task<> {
                *granted = co_await self->m_notifier.requestPermission();
            }(this, &granted);
        });
        // Written for a yes and a no alike, but not if the prompt throws.
        co_await m_settings->writeSetting(asked, QStringLiteral("true"));
        co_return granted ? NotificationPermissionStatus::granted
                          : NotificationPermissionStatus::denied;
    }
    case NotificationPermissionStatus::granted:
        // A permission granted without a prompt from here is also remembered as asked, so later
        // status checks pass true.
        co_await m_settings->writeSetting(asked, QStringLiteral("true"));
        co_return NotificationPermissionStatus::granted;
    case NotificationPermissionStatus::denied:
        break;
    }
    co_return NotificationPermissionStatus::denied;
}

QCoro::Task<> NotificationPermissionService::openSystemNotificationSettings() {
    co_await suppressed(
        [this]() -> QCoro::Task<> { return m_notifier.openNotificationSettings(); });
}

} // namespace qn
