/*
 * Imitates a notification service in memory and mirrors its state to a JSON file. Requests enter
 * through schedule, reach the shown list through show, and leave it by a tap, a cancel or a
 * withdrawal. The profile decides who holds the schedule: the in-process scheduler for linux_,
 * m_scheduled otherwise. logCall also rewrites the file, so a change made before it is saved along
 * with the log entry. The next start reads the permission back from that file.
 */
#include "app/dev/test_reminder_notifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

#include "core/error.h"
#include "core/log.h"

namespace qn {
namespace {

QN_ERROR_TYPE(TestNotifierStateError, Error);

// Bounds the state file too, since each rewrite includes the whole log; the oldest entries go
// first.
constexpr std::size_t kCallLogLimit = 200;

// Returns a reference to the static pointer, so the same call serves to read and to set it.
TestReminderNotifier *&processDouble() {
    static TestReminderNotifier *instance = nullptr;
    return instance;
}

std::string text(const QString &s) {
    return s.toStdString();
}

// Cuts the time to the minute and leaves out the zone: 09:30:45.123 is written as 09:30:00.000. No
// time becomes a JSON null.
nlohmann::ordered_json wallOf(const std::optional<QDateTime> &at) {
    if (!at)
        return nullptr;
    const QDateTime wall(at->date(), QTime(at->time().hour(), at->time().minute()));
    return text(wall.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
}

} // namespace

// The file wins over buildTime, so a permission granted in one run still holds in the next. An
// unreadable file, broken JSON, a missing key or an unknown name all fall back to buildTime.
NotificationPermissionStatus testNotifierPermission(const QString &stateFile,
                                                    NotificationPermissionStatus buildTime) {
    QFile file(stateFile);
    if (!file.open(QIODevice::ReadOnly))
        return buildTime;
    try {
        const auto doc = nlohmann::json::parse(file.readAll().toStdString());
        if (!doc.is_object() || !doc.contains("permission") || !doc["permission"].is_string())
            return buildTime;
        const auto named = notificationPermissionFromName(
            QString::fromStdString(doc["permission"].get<std::string>()));
        return named.value_or(buildTime);
    } catch (const std::exception &) {
        return buildTime;
    }
}

TestReminderNotifier::TestReminderNotifier(QString stateFile, ReminderPlatform profile,
                                           NotificationPermissionStatus permission, Now now)
    : m_stateFile(std::move(stateFile))
    , m_profile(profile)
    , m_permission(testNotifierPermission(m_stateFile, permission))
    , m_now(std::move(now)) {
    if (m_profile == ReminderPlatform::linux_)
        m_scheduler = std::make_unique<InProcessReminderScheduler>(*this, m_now);
    processDouble() = this;
}

TestReminderNotifier::~TestReminderNotifier() {
    // The check keeps a newer instance registered when an older one is destroyed after it.
    if (processDouble() == this)
        processDouble() = nullptr;
}

TestReminderNotifier *TestReminderNotifier::instance() {
    return processDouble();
}

QCoro::Task<> TestReminderNotifier::init() {
    // Gives the driver a state file before the first notification call.
    writeTestNotifierState();
    co_return;
}

QCoro::Task<> TestReminderNotifier::refreshTimeZone() {
    // Nothing is written here; the new values reach the file with the next state write.
    ++m_timezoneRefreshes;
    m_lastReschedule = m_now();
    co_return;
}

QCoro::Task<bool> TestReminderNotifier::requestPermission() {
    ++m_prompts;
    // Only notAsked turns into granted. A denied permission stays denied and the call answers
    // false, yet it still counts as a prompt.
    if (m_permission == NotificationPermissionStatus::notAsked)
        m_permission = NotificationPermissionStatus::granted;
    logCall(QStringLiteral("request"), 0);
    co_return m_permission == NotificationPermissionStatus::granted;
}

QCoro::Task<NotificationPermissionStatus> TestReminderNotifier::permissionStatus(bool asked) {
    // Once the caller says it has asked, notAsked is reported as denied. m_permission itself does
    // not change, so a later requestPermission can still grant it.
    if (m_permission == NotificationPermissionStatus::notAsked && asked)
        co_return NotificationPermissionStatus::denied;
    co_return m_permission;
}

QCoro::Task<> TestReminderNotifier::openNotificationSettings() {
    ++m_settingsOpened;
    logCall(QStringLiteral("openSettings"), 0);
    co_return;
}

QCoro::Task<> TestReminderNotifier::show(NotificationRequest request) {
    const int id = request.id;
    // Keeps ids unique in m_shown: showing an id again replaces the old entry and moves it to the
    // end.
    std::erase_if(m_shown, [id](const auto &s) { return s.first == id; });
    m_shown.emplace_back(id, request);
    ++m_presented;
    logCall(QStringLiteral("show"), id, &request);
    co_return;
}

QCoro::Task<> TestReminderNotifier::schedule(NotificationRequest request) {
    // Logged first because the branches below move the request away, and the entry needs its time
    // and repeat.
    logCall(QStringLiteral("schedule"), request.id, &request);
    // A request without a time is shown at once and never enters the schedule, so the log holds a
    // "schedule" and then a "show" entry for it.
    if (!request.at) {
        co_await show(std::move(request));
        co_return;
    }
    if (m_scheduler) {
        co_await m_scheduler->schedule(std::move(request));
        // The write inside logCall came before the schedule changed, so the file needs another
        // one.
        writeTestNotifierState();
        co_return;
    }
    m_scheduled[request.id] = std::move(request);
    writeTestNotifierState();
}

QCoro::Task<> TestReminderNotifier::cancel(int id) {
    logCall(QStringLiteral("cancel"), id);
    if (m_scheduler) {
        co_await m_scheduler->cancel(id);
        co_return;
    }
    // Takes away both the waiting request and the one already shown, whereas withdrawShown leaves
    // the schedule alone.
    m_scheduled.erase(id);
    std::erase_if(m_shown, [id](const auto &s) { return s.first == id; });
    writeTestNotifierState();
}

QCoro::Task<> TestReminderNotifier::withdrawShown(int id) {
    const auto removed = std::erase_if(m_shown, [id](const auto &s) { return s.first == id; });
    // An id that is not shown causes no write, and a withdrawal is not logged in either case.
    if (removed)
        writeTestNotifierState();
    co_return;
}

QCoro::Task<std::set<int>> TestReminderNotifier::pendingIds() {
    if (m_scheduler)
        co_return co_await m_scheduler->pendingIds();
    std::set<int> ids;
    for (const auto &[id, r] : m_scheduled)
        ids.insert(id);
    co_return ids;
}

QCoro::Task<std::vector<DeliveredNotification>> TestReminderNotifier::delivered() {
    std::vector<DeliveredNotification> list;
    for (const auto &[id, r] : m_shown)
        list.push_back({id, r.payload});
    co_return list;
}

std::vector<NotificationRequest> TestReminderNotifier::scheduledRequests() const {
    const auto &map = m_scheduler ? m_scheduler->scheduled() : m_scheduled;
    std::vector<NotificationRequest> list;
    for (const auto &[id, r] : map)
        list.push_back(r);
    std::sort(list.begin(), list.end(),
              [](const NotificationRequest &a, const NotificationRequest &b) {
                  // Both times can be dereferenced because schedule() sends requests without one
                  // to show(). Equal times are ordered by id: 7 and 3, both at 09:00, come out as
                  // 3, 7.
                  if (*a.at != *b.at)
                      return *a.at < *b.at;
                  return a.id < b.id;
              });
    return list;
}

std::optional<NotificationRequest> TestReminderNotifier::shownRequest(int id) const {
    for (const auto &[shownId, r] : m_shown)
        if (shownId == id)
            return r;
    return std::nullopt;
}

QCoro::Task<bool> TestReminderNotifier::fireScheduledNow(int id) {
    std::optional<NotificationRequest> found;
    // Looks through copies from whichever holder is in use, so found stays valid after the removal
    // below.
    for (const NotificationRequest &r : scheduledRequests())
        if (r.id == id)
            found = r;
    if (!found)
        co_return false;
    // Goes straight to the scheduler, so no "cancel" entry is logged. Without a scheduler a
    // repeating request stays in m_scheduled and can be fired again.
    if (m_scheduler)
        co_await m_scheduler->cancel(id);
    else if (found->repeat == PlannedRepeat::none)
        m_scheduled.erase(id);
    co_await show(*found);
    co_return true;
}

bool TestReminderNotifier::tapShownNotification(int id) {
    const std::optional<NotificationRequest> shown = shownRequest(id);
    if (!shown)
        return false;
    // Removal and logging come before the publish, so a listener already finds the notification
    // gone, in memory and in the state handed to the file. shown is a copy, so its payload
    // outlives the erase.
    std::erase_if(m_shown, [id](const auto &s) { return s.first == id; });
    logCall(QStringLiteral("tap"), id, &*shown);
    m_taps.publish(shown->payload);
    return true;
}

void TestReminderNotifier::logCall(const QString &action, std::optional<int> id,
                                   const NotificationRequest *request) {
    nlohmann::ordered_json entry;
    entry["action"] = text(action);
    entry["id"] = id ? nlohmann::ordered_json(*id) : nlohmann::ordered_json(nullptr);
    if (request) {
        entry["at"] = wallOf(request->at);
        entry["repeat"] = text(plannedRepeatName(request->repeat));
    }
    m_callLog.push_back(std::move(entry));
    while (m_callLog.size() > kCallLogLimit)
        m_callLog.pop_front();
    writeTestNotifierState();
}

nlohmann::ordered_json TestReminderNotifier::reminderDiagnostics() const {
    const auto requestObject = [this](const NotificationRequest &r) {
        nlohmann::ordered_json o;
        o["id"] = r.id;
        o["payload"] = text(r.payload);
        o["wall"] = wallOf(r.at);
        o["weekday"] = r.at ? nlohmann::ordered_json(r.at->date().dayOfWeek())
                            : nlohmann::ordered_json(nullptr);
        o["repeat"] = text(plannedRepeatName(r.repeat));
        // Title and body are given only by length; the payload is written in full.
        o["titleLength"] = r.title.size();
        o["bodyLength"] = r.body.size();
        if (m_profile == ReminderPlatform::macos && r.at) {
            nlohmann::ordered_json c;
            c["hour"] = r.at->time().hour();
            c["minute"] = r.at->time().minute();
            if (r.repeat == PlannedRepeat::weekly) {
                // Qt counts Monday as 1 and Sunday as 7; this turns it into Sunday 1 to Saturday
                // 7. Monday gives 1 % 7 + 1 = 2, Sunday 7 % 7 + 1 = 1.
                c["weekday"] = r.at->date().dayOfWeek() % 7 + 1;
                c["repeats"] = true;
            } else {
                // Anything but weekly carries its full date, and repeats is true here for a repeat
                // other than none.
                c["year"] = r.at->date().year();
                c["month"] = r.at->date().month();
                c["day"] = r.at->date().day();
                c["repeats"] = r.repeat != PlannedRepeat::none;
            }
            o["components"] = c;
        }
        return o;
    };
    nlohmann::ordered_json d;
    d["profile"] = text(reminderPlatformName(m_profile));
    d["supportsRepeating"] = m_profile == ReminderPlatform::macos;
    d["permission"] = text(notificationPermissionName(m_permission));
    const ReminderNotifierCounters &counters = reminderNotifierCounters();
    d["plugin"] = {{"starts", counters.starts},
                   {"permissionRequests", counters.permissionRequests}};
    d["dev"] = {{"prompts", m_prompts},
                {"settingsOpened", m_settingsOpened},
                {"presented", m_presented},
                {"timezoneRefreshes", m_timezoneRefreshes}};
    d["lastReschedule"] =
        m_lastReschedule
            ? nlohmann::ordered_json(text(m_lastReschedule->toString(Qt::ISODateWithMs)))
            : nlohmann::ordered_json(nullptr);
    const std::vector<NotificationRequest> scheduled = scheduledRequests();
    d["pending"] = nlohmann::ordered_json::array();
    d["scheduled"] = nlohmann::ordered_json::array();
    // Both arrays come from one sorted list, so an id in "pending" has its request at the same
    // index of "scheduled".
    for (const NotificationRequest &r : scheduled) {
        d["pending"].push_back(r.id);
        d["scheduled"].push_back(requestObject(r));
    }
    d["shown"] = nlohmann::ordered_json::array();
    for (const auto &[id, r] : m_shown)
        d["shown"].push_back(requestObject(r));
    d["log"] = nlohmann::ordered_json::array();
    for (const auto &entry : m_callLog)
        d["log"].push_back(entry);
    return d;
}

// A failure is logged and not thrown, so notifier calls go on working from memory when the file
// cannot be written.
void TestReminderNotifier::writeTestNotifierState() const {
    try {
        QDir().mkpath(QFileInfo(m_stateFile).absolutePath());
        // QSaveFile writes to a temporary file and puts it in place on commit, so the driver reads
        // either the old state or the new one, never half. A failed write also makes commit()
        // return false, which is why the result of write() is not tested.
        QSaveFile file(m_stateFile);
        if (!file.open(QIODevice::WriteOnly))
            throw TestNotifierStateError(file.errorString().toStdString());
        const std::string body = reminderDiagnostics().dump(2);
        file.write(body.data(), qint64(body.size()));
        if (!file.commit())
            throw TestNotifierStateError(file.errorString().toStdString());
    } catch (const std::exception &e) {
        logError("lembrete de prova: o arquivo não foi gravado: ", e);
    }
}

} // namespace qn
