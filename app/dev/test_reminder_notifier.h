#pragma once

#include <QDateTime>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/features/reminders/in_process_reminder_scheduler.h"
#include "app/features/reminders/reminder_notifier.h"

namespace qn {

// The reminder back end of a test build: records what would be shown and scheduled
// instead of reaching the desktop, scripts the permission, and writes all it knows to
// a state file an automation driver reads. With the linux profile an in-process
// scheduler over this double keeps the schedule, as on a real Linux desktop.
class TestReminderNotifier final : public ReminderNotifier {
public:
    using Now = std::function<QDateTime()>;

    TestReminderNotifier(QString stateFile, ReminderPlatform profile,
                         NotificationPermissionStatus permission, Now now);
    ~TestReminderNotifier() override;

    // The process's double, for the developer commands; none outside a test build.
    static TestReminderNotifier *instance();

    ReminderPlatform profile() const override { return m_profile; }
    QCoro::Task<> init() override;
    QCoro::Task<std::optional<QString>> launchPayload() override { co_return std::nullopt; }
    Broadcast<std::optional<QString>> &tapStream() override { return m_taps; }
    QCoro::Task<> refreshTimeZone() override;
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<NotificationPermissionStatus> permissionStatus(bool asked) override;
    QCoro::Task<> openNotificationSettings() override;
    QCoro::Task<> show(NotificationRequest request) override;
    QCoro::Task<> schedule(NotificationRequest request) override;
    QCoro::Task<> cancel(int id) override;
    QCoro::Task<> withdrawShown(int id) override;
    QCoro::Task<std::set<int>> pendingIds() override;
    QCoro::Task<std::vector<DeliveredNotification>> delivered() override;

    InProcessReminderScheduler *scheduler() const { return m_scheduler.get(); }
    NotificationPermissionStatus permission() const { return m_permission; }
    void setPermission(NotificationPermissionStatus permission) { m_permission = permission; }
    void markRescheduled() { m_lastReschedule = m_now(); }
    // The scheduled requests (the scheduler's when there is one), in time order.
    std::vector<NotificationRequest> scheduledRequests() const;
    std::optional<NotificationRequest> shownRequest(int id) const;
    // Fires a scheduled one now; false when it is not scheduled.
    QCoro::Task<bool> fireScheduledNow(int id);
    // Taps a shown one as the user would; false when it is not shown.
    bool tapShownNotification(int id);

    nlohmann::ordered_json reminderDiagnostics() const;
    void writeTestNotifierState() const;
    const QString &stateFile() const { return m_stateFile; }

private:
    void logCall(const QString &action, std::optional<int> id,
                 const NotificationRequest *request = nullptr);

    QString m_stateFile;
    ReminderPlatform m_profile;
    NotificationPermissionStatus m_permission;
    Now m_now;
    std::map<int, NotificationRequest> m_scheduled;
    std::vector<std::pair<int, NotificationRequest>> m_shown;
    Broadcast<std::optional<QString>> m_taps;
    std::deque<nlohmann::ordered_json> m_callLog;
    int m_prompts = 0;
    int m_settingsOpened = 0;
    int m_presented = 0;
    int m_timezoneRefreshes = 0;
    std::optional<QDateTime> m_lastReschedule;
    std::unique_ptr<InProcessReminderScheduler> m_scheduler;
};

// The permission of the state file when it names one, else the given one.
NotificationPermissionStatus testNotifierPermission(const QString &stateFile,
                                                    NotificationPermissionStatus buildTime);

} // namespace qn
