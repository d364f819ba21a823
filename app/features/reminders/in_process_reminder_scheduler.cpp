/*
 * Holds requests that have a time in a map by id and lets one single-shot timer wake the process
 * for the earliest, while the wrapped notifier does the showing. schedule, cancel and the end of a
 * firing pass arm the timer again so that it follows the map. cancel, pendingIds and
 * fireDueReminders copy m_alive before they await, because the object can be destroyed while they
 * are suspended.
 */
#include "app/features/reminders/in_process_reminder_scheduler.h"

#include <algorithm>
#include <limits>

#include "core/log.h"

namespace qn {
namespace {

constexpr qint64 kLateLimitMs = 30LL * 60 * 1000;

} // namespace

InProcessReminderScheduler::InProcessReminderScheduler(ReminderNotifier &wrapped, Now now)
    : m_wrapped(&wrapped)
    , m_now(std::move(now)) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { fireDueReminders(); });
}

InProcessReminderScheduler::InProcessReminderScheduler(std::unique_ptr<ReminderNotifier> wrapped,
                                                       Now now)
    : InProcessReminderScheduler(*wrapped, std::move(now)) {
    // Moving the pointer leaves the notifier where it is, so the m_wrapped set by the delegated
    // constructor stays valid. wrapped must not be null, as it is dereferenced there.
    m_owned = std::move(wrapped);
}

InProcessReminderScheduler::~InProcessReminderScheduler() {
    *m_alive = false;
}

QCoro::Task<> InProcessReminderScheduler::init() {
    if (m_initialised)
        co_return;
    // Set before the await, so overlapping calls start the wrapped notifier only once; the later
    // caller returns without waiting for that start.
    m_initialised = true;
    co_await m_wrapped->init();
}

QCoro::Task<std::optional<QString>> InProcessReminderScheduler::launchPayload() {
    co_return std::nullopt;
}

QCoro::Task<> InProcessReminderScheduler::refreshTimeZone() {
    co_await m_wrapped->refreshTimeZone();
}

// The wrapped notifier shows what this one rings, so whether notifications are allowed
// is its answer: a desktop without a notification service allows none.
QCoro::Task<bool> InProcessReminderScheduler::requestPermission() {
    co_return co_await m_wrapped->requestPermission();
}

QCoro::Task<NotificationPermissionStatus> InProcessReminderScheduler::permissionStatus(bool asked) {
    co_return co_await m_wrapped->permissionStatus(asked);
}

QCoro::Task<> InProcessReminderScheduler::openNotificationSettings() {
    co_return;
}

QCoro::Task<> InProcessReminderScheduler::show(NotificationRequest request) {
    co_await init();
    co_await m_wrapped->show(std::move(request));
}

QCoro::Task<> InProcessReminderScheduler::schedule(NotificationRequest request) {
    // A request without a time never enters the map, which is why armNextDue and fireDueReminders
    // can dereference at unchecked.
    if (!request.at) {
        co_await show(std::move(request));
        co_return;
    }
    const int id = request.id;
    // A request with an id already in the map replaces the earlier one.
    m_scheduled[id] = std::move(request);
    armNextDue();
}

QCoro::Task<> InProcessReminderScheduler::cancel(int id) {
    m_scheduled.erase(id);
    const auto alive = m_alive;
    co_await m_wrapped->withdrawShown(id);
    if (*alive)
        armNextDue();
}

QCoro::Task<std::set<int>> InProcessReminderScheduler::pendingIds() {
    const auto alive = m_alive;
    // Fires first, so reminders already due at this call are not reported as pending.
    co_await fireDueReminders();
    std::set<int> ids;
    if (!*alive)
        co_return ids;
    for (const auto &[id, request] : m_scheduled)
        ids.insert(id);
    co_return ids;
}

QCoro::Task<std::vector<DeliveredNotification>> InProcessReminderScheduler::delivered() {
    co_return co_await m_wrapped->delivered();
}

QCoro::Task<NotificationService> InProcessReminderScheduler::notificationService() {
    co_return co_await m_wrapped->notificationService();
}

void InProcessReminderScheduler::armNextDue() {
    m_timer.stop();
    if (m_scheduled.empty())
        return;
    QDateTime earliest;
    for (const auto &[id, request] : m_scheduled)
        if (!earliest.isValid() || *request.at < earliest)
            earliest = *request.at;
    // An overdue time gives 0 and fires on the next event loop turn. QTimer takes an int: 30 days
    // are 2,592,000,000 ms, above the limit of 2,147,483,647, so the timer wakes after about 24.8
    // days, finds nothing due and is armed for the rest.
    const qint64 delay =
        std::clamp<qint64>(m_now().msecsTo(earliest), 0, std::numeric_limits<int>::max());
    m_timer.start(int(delay));
}

QCoro::Task<> InProcessReminderScheduler::fireDueReminders() {
    // One reading serves the whole pass, so a slow show cannot push a later reminder over the late
    // limit.
    const QDateTime now = m_now();
    std::vector<NotificationRequest> due;
    // Due requests leave the map before the first await, so another pass that starts meanwhile
    // cannot ring them again.
    for (auto it = m_scheduled.begin(); it != m_scheduled.end();) {
        if (!(*it->second.at > now)) {
            due.push_back(std::move(it->second));
            it = m_scheduled.erase(it);
        } else {
            ++it;
        }
    }
    // The map runs in id order; reminders ring by time, and the id only breaks ties.
    std::sort(due.begin(), due.end(),
              [](const NotificationRequest &a, const NotificationRequest &b) {
                  if (*a.at != *b.at)
                      return *a.at < *b.at;
                  return a.id < b.id;
              });
    const auto alive = m_alive;
    for (NotificationRequest &request : due) {
        // Exactly 30 minutes late still rings.
        if (request.at->msecsTo(now) > kLateLimitMs)
            continue;
        const int id = request.id;
        // A failure is logged for its own reminder and the rest of the list still rings.
        try {
            co_await show(std::move(request));
        } catch (...) {
            logError(QStringLiteral("lembrete: falha ao mostrar %1: ").arg(id).toStdString(),
                     std::current_exception());
        }
        if (!*alive)
            co_return;
    }
    armNextDue();
}

} // namespace qn
