#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <vector>

#include "app/features/reminders/reminder_planning.h"
#include "core/broadcast.h"

namespace qn {

enum class NotificationPermissionStatus { granted, denied, notAsked };
QString notificationPermissionName(NotificationPermissionStatus status);
std::optional<NotificationPermissionStatus> notificationPermissionFromName(const QString &name);

struct NotificationChannelTexts {
    QString name;
    QString description;
    friend bool operator==(const NotificationChannelTexts &,
                           const NotificationChannelTexts &) = default;
};

struct NotificationRequest {
    int id = 0;
    QString title;
    QString body;
    QString payload;
    NotificationChannelTexts channel;
    // None: shown at once.
    std::optional<QDateTime> at;
    PlannedRepeat repeat = PlannedRepeat::none;
    friend bool operator==(const NotificationRequest &, const NotificationRequest &) = default;
};

struct DeliveredNotification {
    int id = 0;
    std::optional<QString> payload;
    friend bool operator==(const DeliveredNotification &, const DeliveredNotification &) = default;
};

// Whether the desktop can show notifications at all, for the reminder section.
enum class NotificationService { available, missing };

// Process-wide counts of the back end's starts and permission requests.
struct ReminderNotifierCounters {
    int starts = 0;
    int permissionRequests = 0;
};
ReminderNotifierCounters &reminderNotifierCounters();

// How the reminders reach the system's notifications. Every back end turns its own
// failures into a logged line and a neutral answer.
class ReminderNotifier {
public:
    virtual ~ReminderNotifier() = default;

    virtual ReminderPlatform profile() const = 0;
    virtual QCoro::Task<> init() = 0;
    virtual QCoro::Task<std::optional<QString>> launchPayload() = 0;
    virtual Broadcast<std::optional<QString>> &tapStream() = 0;
    virtual QCoro::Task<> refreshTimeZone() = 0;
    virtual QCoro::Task<bool> requestPermission() = 0;
    virtual QCoro::Task<NotificationPermissionStatus> permissionStatus(bool asked) = 0;
    virtual QCoro::Task<> openNotificationSettings() = 0;
    virtual QCoro::Task<> show(NotificationRequest request) = 0;
    virtual QCoro::Task<> schedule(NotificationRequest request) = 0;
    virtual QCoro::Task<> cancel(int id) = 0;
    virtual QCoro::Task<std::set<int>> pendingIds() = 0;
    virtual QCoro::Task<std::vector<DeliveredNotification>> delivered() = 0;
    // Takes a shown notification away and leaves the scheduled ones alone.
    virtual QCoro::Task<> withdrawShown(int id) { co_await cancel(id); }
    virtual QCoro::Task<NotificationService> notificationService() {
        co_return NotificationService::available;
    }
};

bool supportsRepeating(const ReminderNotifier &notifier);
bool dailyRepeatAllowed(const ReminderNotifier &notifier);

} // namespace qn
