/*
 * Reads the desktop's contrast and animation settings from the settings portal and hands them to
 * the application as one map. The map leaves in two ways: as the reply to "accessibility", and as
 * an "accessibilityChanged" call once the portal signals a change. Nothing is cached, so both ways
 * read the portal anew. The reads are coroutines: the event loop runs on while they wait, and the
 * channel may be destroyed in the meantime.
 */
#include "host/linux/appearance_channel.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QPointer>
#include <cstdio>
#include <qcoro/qcorodbuspendingcall.h>

namespace qn::host {
namespace {

constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
constexpr auto kSettingsInterface = "org.freedesktop.portal.Settings";
// A portal that hangs must not hold up the first frame.
constexpr int kPortalTimeoutMs = 300;

// Asynchronous, with a short time-out: a portal that is slow to start must never
// hold up the event loop (and with it the first frame).
QCoro::Task<std::optional<QVariant>> readPortal(QString ns, QString key) {
    // A missing bus, an error reply and a time-out all end as nullopt, which leaves the caller's
    // default in place.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return std::nullopt;
    QDBusMessage message =
        QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                       QLatin1String(kSettingsInterface), QStringLiteral("Read"));
    message << ns << key;
    QDBusPendingCall pending = bus.asyncCall(message, kPortalTimeoutMs);
    co_await pending;
    // The typed reply also checks the signature: an answer that is not a variant counts as an
    // error.
    QDBusPendingReply<QDBusVariant> reply = pending;
    if (reply.isError())
        co_return std::nullopt;
    QVariant v = reply.value().variant();
    // Read wraps the value in one more variant.
    if (v.canConvert<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    co_return v;
}

} // namespace

AppearanceChannel::AppearanceChannel(BinaryMessenger &hostMessenger, QObject *parent)
    : QObject(parent)
    , m_channel(
          std::make_unique<MethodChannel>(hostMessenger, QStringLiteral("quillnest/appearance"))) {
    m_channel->setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
    // The slot's argument type must be known to the meta-type system before the
    // connect, or the connect fails and no change ever arrives.
    qRegisterMetaType<QDBusVariant>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // When this fails, only the change notices are lost; "accessibility" still reads the portal on
    // request.
    m_watching = bus.isConnected() &&
                 bus.connect(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                             QLatin1String(kSettingsInterface), QStringLiteral("SettingChanged"),
                             this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    if (!m_watching)
        std::fprintf(stderr,
                     "quillnest: accessibility changes of the desktop are not followed (%s)\n",
                     !bus.isConnected()          ? "no session bus"
                     : bus.lastError().isValid() ? qPrintable(bus.lastError().message())
                                                 : "the portal's signal could not be connected");
}

// The reads run one after another, so a portal that hangs can delay the map by up to three
// time-outs, about 900 ms.
QCoro::Task<EncodableValue> AppearanceChannel::displayOptions() const {
    bool contrast = false;
    if (auto v = co_await readPortal(QStringLiteral("org.freedesktop.appearance"),
                                     QStringLiteral("contrast")))
        contrast = v->toUInt() == 1;
    // The GNOME key is asked only when the common one gave no answer or a value other than 1.
    if (!contrast) {
        if (auto v = co_await readPortal(QStringLiteral("org.gnome.desktop.a11y.interface"),
                                         QStringLiteral("high-contrast")))
            contrast = v->toBool();
    }
    bool reduceMotion = false;
    // The desktop stores the opposite sense, so the value is negated. With no answer the result
    // stays false, which means animations stay on.
    if (auto v = co_await readPortal(QStringLiteral("org.gnome.desktop.interface"),
                                     QStringLiteral("enable-animations")))
        reduceMotion = !v->toBool();
    EncodableMap options;
    options.emplace_back(EncodableValue(std::string("increaseContrast")), contrast);
    options.emplace_back(EncodableValue(std::string("reduceMotion")), reduceMotion);
    options.emplace_back(EncodableValue(std::string("differentiateWithoutColor")), false);
    co_return options;
}

QCoro::Task<EncodableValue> AppearanceChannel::handle(MethodCall call) {
    if (call.method == "set") {
        if (!call.arguments.is<std::string>())
            throw MissingPluginException("set needs a text");
        co_return EncodableValue();
    }
    if (call.method == "accessibility")
        co_return co_await displayOptions();
    throw MissingPluginException("not implemented: " + call.method);
}

void AppearanceChannel::onSettingChanged(const QString &ns, const QString &key,
                                         const QDBusVariant &) {
    // These pairs must match the ones displayOptions reads; a setting added only there would be
    // reported on request but its changes would go unannounced.
    const bool relevant = (ns == u"org.freedesktop.appearance" && key == u"contrast") ||
                          (ns == u"org.gnome.desktop.a11y.interface" && key == u"high-contrast") ||
                          (ns == u"org.gnome.desktop.interface" && key == u"enable-animations");
    if (!relevant)
        return;
    // No reply is awaited: the application answers null.
    [](QPointer<AppearanceChannel> self) -> QCoro::Task<> {
        // The pointer is a parameter, not a capture: parameters are kept in the coroutine's frame,
        // while captures would die with the temporary lambda at its first suspension.
        if (!self)
            co_return;
        // The signalled value is not used, because the contrast answer depends on two keys.
        EncodableValue options = co_await self->displayOptions();
        // The wait may have outlived the channel, so the pointer is checked again before m_channel
        // is touched.
        if (!self)
            co_return;
        try {
            co_await self->m_channel->invokeMethod(std::string("accessibilityChanged"),
                                                   std::move(options));
        } catch (const std::exception &) {
        }
    }(this);
}

} // namespace qn::host
