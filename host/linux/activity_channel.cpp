#include "host/linux/activity_channel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QPointer>
#include <qcoro/qcorodbuspendingcall.h>

namespace qn::host {
namespace {

// A desktop that does not answer within this is taken to have no inhibit service;
// the operation goes on without one.
constexpr int kInhibitTimeoutMs = 1000;

const QString kSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kLogindService = QStringLiteral("org.freedesktop.login1");

} // namespace

// What one activity holds of the desktop; possibly nothing, where the desktop has no
// inhibit service: the activity is still open, and ending it is still answered.
struct ActivityChannel::Inhibition {
    std::optional<uint> screenSaverCookie;
    QDBusUnixFileDescriptor logindLock; // closing the descriptor ends the inhibition
    ~Inhibition() {
        if (!screenSaverCookie)
            return;
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            return;
        QDBusMessage release =
            QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverService, "UnInhibit");
        release << *screenSaverCookie;
        session.send(release);
    }
};

ActivityChannel::ActivityChannel(BinaryMessenger &hostMessenger, QObject *parent)
    : QObject(parent)
    , m_channel(
          std::make_unique<MethodChannel>(hostMessenger, QStringLiteral("quillnest/activity"))) {
    m_channel->setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
}

ActivityChannel::~ActivityChannel() = default;

QCoro::Task<std::unique_ptr<ActivityChannel::Inhibition>> ActivityChannel::inhibit(QString reason) {
    auto inhibition = std::make_unique<Inhibition>();
    // The screen saver keeps the session from idling; logind, where there is none,
    // keeps the computer from idle sleep.
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        QDBusMessage ask = QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverService,
                                                          QStringLiteral("Inhibit"));
        ask << QStringLiteral("Quillnest") << reason;
        const QDBusMessage reply = co_await session.asyncCall(ask, kInhibitTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            inhibition->screenSaverCookie = reply.arguments().first().toUInt();
            co_return inhibition;
        }
    }
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            kLogindService, QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        ask << QStringLiteral("idle:sleep") << QStringLiteral("Quillnest") << reason
            << QStringLiteral("block");
        const QDBusMessage reply = co_await system.asyncCall(ask, kInhibitTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            inhibition->logindLock = reply.arguments().first().value<QDBusUnixFileDescriptor>();
    }
    co_return inhibition;
}

QCoro::Task<EncodableValue> ActivityChannel::handle(MethodCall call) {
    if (call.method == "begin") {
        QString reason = QStringLiteral("Quillnest");
        if (const auto *r = call.arguments.find("reason"); r && r->is<std::string>())
            reason = QString::fromStdString(*r->as<std::string>());
        const qint64 token = m_next++;
        m_activities.emplace(token, nullptr);
        QPointer<ActivityChannel> self(this);
        auto inhibition = co_await inhibit(reason);
        // The channel may have gone meanwhile; the inhibition then ends here.
        if (self) {
            if (auto open = m_activities.find(token); open != m_activities.end())
                open->second = std::move(inhibition);
        }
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
