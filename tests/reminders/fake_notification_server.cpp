/*
 * Answers the desktop notification calls on the session bus and keeps what it was sent, so a test
 * can inspect it. A test calls start first and reads the reason if it fails; from then on Notify
 * and CloseNotification fill the public lists. The test plays the user's part through invokeAction
 * and closeByServer, which only emit signals.
 */
#include "tests/reminders/fake_notification_server.h"

namespace qn::test {

FakeNotificationServer::FakeNotificationServer()
    : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                 QStringLiteral("fake-notification-server"))) {}

FakeNotificationServer::~FakeNotificationServer() {
    m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notification-server"));
}

std::optional<QString> FakeNotificationServer::start() {
    if (!m_connection.isConnected())
        return QStringLiteral("no session bus (run under dbus-run-session)");
    // The object is registered before the service name, so a client that sees the name finds the
    // object already answering.
    if (!m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                     QDBusConnection::ExportAllSlots |
                                         QDBusConnection::ExportAllSignals))
        return QStringLiteral("object not registered");
    if (!m_connection.registerService(QStringLiteral("org.freedesktop.Notifications")))
        return QStringLiteral("the service name is taken");
    return std::nullopt;
}

uint FakeNotificationServer::Notify(const QString &, uint replacesId, const QString &appIcon,
                                    const QString &summary, const QString &body,
                                    const QStringList &actions, const QVariantMap &hints, int) {
    // Zero asks for a new id, counted up from 7: 7, then 8. Another value replaces that
    // notification and keeps its id without using up a new one.
    const uint id = replacesId ? replacesId : m_nextId++;
    notified.push_back({replacesId, summary, body, actions, hints, id, appIcon});
    return id;
}

void FakeNotificationServer::CloseNotification(uint id) {
    closed.push_back(id);
    // In the freedesktop specification reason 3 means closed by a CloseNotification call.
    emit NotificationClosed(id, 3);
}

QStringList FakeNotificationServer::GetCapabilities() {
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version,
                                                     QString &specVersion) {
    vendor = QStringLiteral("quillnest tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}

void FakeNotificationServer::invokeAction(uint id, const QString &action) {
    emit ActionInvoked(id, action);
}

void FakeNotificationServer::closeByServer(uint id) {
    // Reason 2 means dismissed by the user. Nothing is added to closed, which holds only what
    // clients asked to close.
    emit NotificationClosed(id, 2);
}

} // namespace qn::test
