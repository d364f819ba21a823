#pragma once

#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "app/features/reminders/reminder_notifier.h"

namespace qn {

// The scheduling of the linux profile: the desktop's notification service shows
// notifications but keeps no schedule, so a timer of this process fires them while
// the program runs. A reminder more than 30 minutes late (a suspended computer) is
// dropped: the next replan plans again.
class InProcessReminderScheduler final : public ReminderNotifier {
public:
    using Now = std::function<QDateTime()>;

    InProcessReminderScheduler(ReminderNotifier &wrapped, Now now);
    // Owns what it wraps.
    InProcessReminderScheduler(std::unique_ptr<ReminderNotifier> wrapped, Now now);
    ~InProcessReminderScheduler() override;

    ReminderPlatform profile() const override { return ReminderPlatform::linux_; }
    QCoro::Task<> init() override;
    QCoro::Task<std::optional<QString>> launchPayload() override;
    Broadcast<std::optional<QString>> &tapStream() override { return m_wrapped->tapStream(); }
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

    QCoro::Task<> fireDueReminders();
    const std::map<int, NotificationRequest> &scheduled() const { return m_scheduled; }
    ReminderNotifier &wrapped() { return *m_wrapped; }
    bool timerArmed() const { return m_timer.isActive(); }

private:
    void armNextDue();

    std::unique_ptr<ReminderNotifier> m_owned;
    ReminderNotifier *m_wrapped;
    Now m_now;
    std::map<int, NotificationRequest> m_scheduled;
    QTimer m_timer;
    bool m_initialised = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
