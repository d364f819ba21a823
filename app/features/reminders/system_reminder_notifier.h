#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <optional>

#include "app/features/reminders/reminder_notifier.h"
#include "core/error.h"

namespace qn {

// The notification service refused a call or is not on the bus.
QN_ERROR_TYPE(NotificationServiceError, Error);

// Notifications through the desktop's notification service (org.freedesktop.Notifications)
// on the session bus. The service keeps no schedule: a request with a time is for the
// in-process scheduler that wraps this one. Our ids are mapped to the ids the server
// gives; a notification the server closed is no longer shown. The default action (a
// press on the notification) is a tap.
class SystemReminderNotifier final : public QObject, public ReminderNotifier {
    Q_OBJECT
public:
    explicit SystemReminderNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                                    QObject *parent = nullptr);
    ~SystemReminderNotifier() override;

    ReminderPlatform profile() const override { return ReminderPlatform::linux_; }
    QCoro::Task<> init() override;
    QCoro::Task<std::optional<QString>> launchPayload() override;
    Broadcast<std::optional<QString>> &tapStream() override { return m_taps; }
    QCoro::Task<> refreshTimeZone() override;
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<NotificationPermissionStatus> permissionStatus(bool asked) override;
    QCoro::Task<> openNotificationSettings() override;
    QCoro::Task<> show(NotificationRequest request) override;
    QCoro::Task<> schedule(NotificationRequest request) override;
    QCoro::Task<> cancel(int id) override;
    QCoro::Task<std::set<int>> pendingIds() override;
    QCoro::Task<std::vector<DeliveredNotification>> delivered() override;
    QCoro::Task<NotificationService> notificationService() override;

    // The server's id of one of ours while it is shown.
    std::optional<uint> serverIdOf(int id) const;

private slots:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    struct Shown {
        uint serverId = 0;
        QString payload;
    };
    QCoro::Task<QDBusMessage> call(QString method, QList<QVariant> arguments);
    void forget(int id);

    QDBusConnection m_bus;
    Broadcast<std::optional<QString>> m_taps;
    bool m_initialised = false;
    QHash<int, Shown> m_shown;
    QHash<uint, int> m_ours;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
