/*
 * Shows reminders by calling the desktop's notification service over D-Bus and turns its signals
 * back into taps. Requests go through call(), which reports a failure as an exception; the public
 * methods catch it and log it or answer "missing". Two maps tie the sides together: m_shown leads
 * from our id to the server's id and payload, m_ours leads back from the server's id. They have to
 * change together, because the signals carry only server ids.
 */
#include "app/features/reminders/system_reminder_notifier.h"

#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QVariantMap>
#include <qcoro/qcorodbuspendingcall.h>

#include "core/log.h"

namespace qn {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
// A server that does not answer within this time counts as missing.
constexpr int kCallTimeoutMs = 5000;

// Builds the start of a log line: the prefix, the id and a colon, so id 7 ends in "7: ".
std::string withId(const char *prefix, int id) {
    return QStringLiteral("%1%2: ").arg(QString::fromUtf8(prefix)).arg(id).toStdString();
}

} // namespace

SystemReminderNotifier::SystemReminderNotifier(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus)) {}

// A show() still waiting for its reply holds a copy of this shared flag and reads it before
// touching members again.
SystemReminderNotifier::~SystemReminderNotifier() {
    *m_alive = false;
}

// Throws NotificationServiceError both without a bus connection and for an answer that is not a
// normal reply, a timeout included; callers need to handle just that one type. The parameters are
// values because the coroutine may outlive the caller's arguments.
QCoro::Task<QDBusMessage> SystemReminderNotifier::call(QString method, QList<QVariant> arguments) {
    if (!m_bus.isConnected())
        throw NotificationServiceError("no session bus");
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = m_bus.asyncCall(message, kCallTimeoutMs);
    co_await pending;
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw NotificationServiceError(reply.errorName().toStdString());
    co_return reply;
}

QCoro::Task<> SystemReminderNotifier::init() {
    if (m_initialised)
        co_return;
    // show() and requestPermission() both come through here, so the flag lets the signals be
    // connected and the start be counted once per object.
    m_initialised = true;
    ++reminderNotifierCounters().starts;
    // Any sender: the service may start, stop and come back under a new unique name.
    const bool invoked =
        m_bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(uint, QString)));
    const bool closed =
        m_bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(onNotificationClosed(uint, uint)));
    if (!invoked || !closed)
        logError("lembrete: falha ao iniciar o plugin: ",
                 NotificationServiceError("signals not connected"));
}

QCoro::Task<std::optional<QString>> SystemReminderNotifier::launchPayload() {
    // The desktop does not start programs for a pressed notification.
    co_return std::nullopt;
}

QCoro::Task<> SystemReminderNotifier::refreshTimeZone() {
    // Times are the system's local time, read afresh by every plan.
    co_return;
}

QCoro::Task<NotificationService> SystemReminderNotifier::notificationService() {
    try {
        // Only the fact that an answer came matters; its contents are ignored.
        co_await call(QStringLiteral("GetServerInformation"), {});
        co_return NotificationService::available;
    } catch (const std::exception &) {
        co_return NotificationService::missing;
    }
}

QCoro::Task<bool> SystemReminderNotifier::requestPermission() {
    ++reminderNotifierCounters().permissionRequests;
    // Signals are connected before the service is probed, so they are in place even when the
    // service starts later.
    co_await init();
    // The desktop asks nobody: notifications are allowed wherever a service runs.
    const NotificationService service = co_await notificationService();
    co_return service == NotificationService::available;
}

QCoro::Task<NotificationPermissionStatus> SystemReminderNotifier::permissionStatus(bool) {
    const NotificationService service = co_await notificationService();
    co_return service == NotificationService::available ? NotificationPermissionStatus::granted
                                                        : NotificationPermissionStatus::denied;
}

QCoro::Task<> SystemReminderNotifier::openNotificationSettings() {
    // No desktop-wide page of notification settings exists to open.
    co_return;
}

QCoro::Task<> SystemReminderNotifier::show(NotificationRequest request) {
    const auto alive = m_alive;
    co_await init();
    const int id = request.id;
    try {
        // Showing an id again replaces its notification in place. If id 7 is on screen as server
        // id 42, 42 is sent; 0 tells the server to create a new one.
        const uint replaces = m_shown.contains(id) ? m_shown.value(id).serverId : 0;
        // The desktop takes the notification's icon, name and settings from the
        // installed desktop entry, which is named as the program names itself; the
        // icon in the theme has the same name.
        const QString entry = QGuiApplication::desktopFileName();
        QVariantMap hints;
        if (!entry.isEmpty())
            hints.insert(QStringLiteral("desktop-entry"), entry);
        // The notification specification wants urgency as a byte, so a plain int would have the
        // wrong D-Bus type; 1 is normal urgency.
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
        // Actions are a flat list of pairs, key then label. The key "default" is the one a press
        // on the notification itself sends back.
        const QStringList actions{kDefaultAction, request.title};
        // The last argument, -1, leaves the display time to the server. The argument types form
        // the D-Bus signature, so the replaced id has to stay a uint.
        const QDBusMessage reply = co_await call(QStringLiteral("Notify"),
                                                 {QStringLiteral("Quillnest"), replaces, entry,
                                                  request.title, request.body, actions, hints, -1});
        // The notifier may have been destroyed during the wait. Past this point members are used,
        // so the local copy of the flag decides.
        if (!*alive)
            co_return;
        const uint serverId = reply.arguments().value(0).toUInt();
        // The server may answer with another id than the one to be replaced. If 42 comes back as
        // 43, the entry for 42 goes; otherwise a late close signal for 42 would make id 7 count as
        // closed.
        if (replaces && replaces != serverId)
            m_ours.remove(replaces);
        m_shown.insert(id, Shown{serverId, request.payload});
        m_ours.insert(serverId, id);
    } catch (const std::exception &e) {
        logError(withId("lembrete: falha ao mostrar ", id), e);
    }
}

QCoro::Task<> SystemReminderNotifier::schedule(NotificationRequest request) {
    // Without a time the request is shown at once; with one it is only logged as failed, and
    // nothing is shown.
    if (!request.at) {
        co_await show(std::move(request));
        co_return;
    }
    logError(withId("lembrete: falha ao agendar ", request.id),
             NotificationServiceError("the service keeps no schedule"));
}

QCoro::Task<> SystemReminderNotifier::cancel(int id) {
    const auto it = m_shown.constFind(id);
    if (it == m_shown.cend())
        co_return;
    const uint serverId = it->serverId;
    // Forgotten before the call, so the close signal that follows finds nothing to do, and the id
    // counts as gone even if the call fails. The server id is copied first because this
    // invalidates the iterator.
    forget(id);
    try {
        co_await call(QStringLiteral("CloseNotification"), {serverId});
    } catch (const std::exception &e) {
        logError(withId("lembrete: falha ao cancelar ", id), e);
    }
}

QCoro::Task<std::set<int>> SystemReminderNotifier::pendingIds() {
    co_return std::set<int>{};
}

QCoro::Task<std::vector<DeliveredNotification>> SystemReminderNotifier::delivered() {
    std::vector<DeliveredNotification> list;
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it)
        list.push_back({it.key(), it->payload});
    // QHash iterates in no fixed order; sorting by id makes the list repeatable.
    std::sort(
        list.begin(), list.end(),
        [](const DeliveredNotification &a, const DeliveredNotification &b) { return a.id < b.id; });
    co_return list;
}

std::optional<uint> SystemReminderNotifier::serverIdOf(int id) const {
    const auto it = m_shown.constFind(id);
    return it == m_shown.cend() ? std::nullopt : std::optional<uint>(it->serverId);
}

void SystemReminderNotifier::forget(int id) {
    const auto it = m_shown.find(id);
    if (it == m_shown.end())
        return;
    // The reverse entry goes first, since erasing from m_shown invalidates the iterator that holds
    // the server id.
    m_ours.remove(it->serverId);
    m_shown.erase(it);
}

void SystemReminderNotifier::onActionInvoked(uint serverId, const QString &actionKey) {
    const auto it = m_ours.constFind(serverId);
    // The signals are matched for any sender and may concern another program's notification, so
    // ids missing from m_ours are dropped, as are other action keys.
    if (it == m_ours.cend() || actionKey != kDefaultAction)
        return;
    m_taps.publish(m_shown.value(*it).payload);
}

void SystemReminderNotifier::onNotificationClosed(uint serverId, uint) {
    const auto it = m_ours.constFind(serverId);
    // Dropping both entries makes the next show() of this id create a new notification instead of
    // replacing a closed one.
    if (it != m_ours.cend())
        forget(*it);
}

} // namespace qn
