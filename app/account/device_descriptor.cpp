/*
 * Builds the description of this computer that goes into the sign-in request. A label is chosen
 * from the computer's own name, the host name or a platform word, readPrettyHostName() being one
 * source for the first, and deviceJson() writes it out with the platform's wire name. The
 * functions keep no state between calls, but readPrettyHostName() blocks its thread while it waits
 * for D-Bus.
 */
#include "app/account/device_descriptor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QRegularExpression>
#include <array>

namespace qn {

namespace {
// Read in both directions, by devicePlatformName() and devicePlatformByName(), so the two cannot
// disagree; a new platform needs a row here and a larger array size.
constexpr std::array<std::pair<DevicePlatform, const char *>, 5> kPlatformNames = {{
    {DevicePlatform::android, "android"},
    {DevicePlatform::ios, "ios"},
    {DevicePlatform::macos, "macos"},
    {DevicePlatform::windows, "windows"},
    {DevicePlatform::linux_, "linux"},
}};

QString foldBlanks(const QString &text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(text).replace(blanks, QStringLiteral(" ")).trimmed();
}
} // namespace

QString devicePlatformName(DevicePlatform platform) {
    for (const auto &[member, name] : kPlatformNames) {
        if (member == platform)
            return QString::fromLatin1(name);
    }
    // Reached only for a value without a row in the table.
    return {};
}

std::optional<DevicePlatform> devicePlatformByName(const QString &text) {
    for (const auto &[member, name] : kPlatformNames) {
        // Case counts: "linux" matches, "Linux" does not.
        if (text == QLatin1String(name))
            return member;
    }
    return std::nullopt;
}

DevicePlatform runningPlatform() {
#if defined(Q_OS_MACOS)
    return DevicePlatform::macos;
#elif defined(Q_OS_WIN)
    return DevicePlatform::windows;
#else
    // Any system other than macOS and Windows is reported as Linux.
    return DevicePlatform::linux_;
#endif
}

QString cutDeviceName(const QString &name) {
    constexpr qsizetype kMax = 80;
    if (name.size() <= kMax)
        return name;
    // If index 79 holds the first half of a pair, the cut moves to 79 units; a pair at 78 and 79
    // stays whole. Trimming afterwards may shorten the name further, so 80 is a ceiling.
    qsizetype end = kMax;
    // Never split a surrogate pair: a code point that does not fit whole is left out.
    if (name.at(end - 1).isHighSurrogate())
        --end;
    return name.left(end).trimmed();
}

// Each source is tried only if the one before folds to nothing. With no computer name,
// "study-pc_2.local" loses its suffix and becomes "study pc 2"; a host name of "---" leaves
// nothing and falls through to the platform word.
QString deviceLabel(const std::optional<QString> &computerName, const QString &hostName,
                    DevicePlatform platform) {
    QString name = foldBlanks(computerName.value_or(QString()));
    if (name.isEmpty()) {
        QString host = hostName.trimmed();
        // The 6 removed below is the length of ".local".
        if (host.endsWith(QLatin1String(".local"), Qt::CaseInsensitive))
            host.chop(6);
        static const QRegularExpression dashes(QStringLiteral("[-_]+"));
        name = foldBlanks(host.replace(dashes, QStringLiteral(" ")));
    }
    if (name.isEmpty()) {
        switch (platform) {
        case DevicePlatform::macos:
            name = QStringLiteral("Mac");
            break;
        case DevicePlatform::windows:
            name = QStringLiteral("Windows PC");
            break;
        default:
            name = QStringLiteral("Linux");
            break;
        }
    }
    return cutDeviceName(name);
}

// ordered_json keeps insertion order, so the order of these statements is the order of the keys
// sent.
nlohmann::ordered_json deviceJson(const DeviceDescriptor &device, const QString &deviceId) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = deviceId.toStdString();
    json["app_id"] = device.appId.toStdString();
    json["platform"] = devicePlatformName(device.platform).toStdString();
    // Cut again because the name field can be filled without deviceLabel(); a name already within
    // the limit passes unchanged.
    json["name"] = cutDeviceName(device.name).toStdString();
    json["app_version"] = device.appVersion.toStdString();
    return json;
}

std::optional<QString> readPrettyHostName(int timeoutMs) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
    const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
    // A missing service and an expired limit both arrive as an error message, not as a reply.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Properties.Get wraps its value in a D-Bus variant, hence the two steps of unwrapping. A
    // value of another type turns into an empty string and so into none.
    const QString name =
        reply.arguments().first().value<QDBusVariant>().variant().toString().trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace qn
