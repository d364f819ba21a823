#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace qn::test {

// A notification server of our own on the test's private session bus, on a connection
// of its own: it records Notify and CloseNotification and can send ActionInvoked.
class FakeNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notified {
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint givenId = 0;
        QString appIcon;
    };

    FakeNotificationServer();
    ~FakeNotificationServer() override;

    // Takes the service name; gives why it could not.
    std::optional<QString> start();
    void invokeAction(uint id, const QString &action);
    void closeByServer(uint id);

    std::vector<Notified> notified;
    std::vector<uint> closed;

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

signals:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_connection;
    uint m_nextId = 7;
};

} // namespace qn::test
