#include "host/linux/activity_channel.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <unistd.h>

namespace qn::host {

struct ActivityChannel::Inhibition {
    std::optional<uint> screenSaverCookie;
    QDBusUnixFileDescriptor logindLock; // closing the descriptor ends the inhibition
    ~Inhibition() {
        if (screenSaverCookie) {
            QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"),
                                 QStringLiteral("/org/freedesktop/ScreenSaver"),
                                 QStringLiteral("org.freedesktop.ScreenSaver"),
                                 QDBusConnection::sessionBus());
            if (saver.isValid())
                saver.call(QStringLiteral("UnInhibit"), *screenSaverCookie);
        }
    }
};

ActivityChannel::ActivityChannel(BinaryMessenger &hostMessenger, QObject *parent)
    : QObject(parent)
    , m_channel(
          std::make_unique<MethodChannel>(hostMessenger, QStringLiteral("quillnest/activity"))) {
    m_channel->setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
}

ActivityChannel::~ActivityChannel() = default;

std::unique_ptr<ActivityChannel::Inhibition> ActivityChannel::inhibit(const QString &reason) {
    auto inhibition = std::make_unique<Inhibition>();
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"),
                             QStringLiteral("/org/freedesktop/ScreenSaver"),
                             QStringLiteral("org.freedesktop.ScreenSaver"), session);
        if (saver.isValid()) {
            saver.setTimeout(1000);
            QDBusReply<uint> cookie =
                saver.call(QStringLiteral("Inhibit"), QStringLiteral("Quillnest"), reason);
            if (cookie.isValid()) {
                inhibition->screenSaverCookie = cookie.value();
                return inhibition;
            }
        }
    }
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        QDBusInterface logind(QStringLiteral("org.freedesktop.login1"),
                              QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager"), system);
        if (logind.isValid()) {
            logind.setTimeout(1000);
            QDBusReply<QDBusUnixFileDescriptor> fd =
                logind.call(QStringLiteral("Inhibit"), QStringLiteral("idle:sleep"),
                            QStringLiteral("Quillnest"), reason, QStringLiteral("block"));
            if (fd.isValid()) {
                inhibition->logindLock = fd.value();
                return inhibition;
            }
        }
    }
    return nullptr;
}

QCoro::Task<EncodableValue> ActivityChannel::handle(MethodCall call) {
    if (call.method == "begin") {
        QString reason = QStringLiteral("Quillnest");
        if (const auto *r = call.arguments.find("reason"); r && r->is<std::string>())
            reason = QString::fromStdString(*r->as<std::string>());
        auto inhibition = inhibit(reason);
        if (!inhibition)
            throw PlatformException("unavailable", "no idle inhibition service on this desktop");
        const qint64 token = m_next++;
        m_activities.emplace(token, std::move(inhibition));
        co_return std::int64_t{token};
    }
    if (call.method == "end") {
        if (const auto *t = call.arguments.find("token")) {
            if (auto token = t->asInteger())
                m_activities.erase(*token);
        }
        co_return EncodableValue();
    }
    throw MissingPluginException("not implemented: " + call.method);
}

} // namespace qn::host
