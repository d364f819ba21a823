#include "tests/support/keyring/secret_service_calls.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStandardPaths>
#include <algorithm>

#include "tests/support/wait.h"

namespace qn::test {

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");

struct Call {
    QString sender;
    QString path;
    QString name; // interface.member
};

// dbus-monitor's profile form: one tab-separated line per message, method calls first
// "mc", then time, serial, sender, destination, path, interface and member.
std::vector<Call> callsIn(const QByteArray &output) {
    std::vector<Call> calls;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (fields.size() < 8 || fields[0] != "mc")
            continue;
        calls.push_back({QString::fromUtf8(fields[3]), QString::fromUtf8(fields[5]),
                         QString::fromUtf8(fields[6] + '.' + fields[7])});
    }
    return calls;
}

} // namespace

SecretServiceCalls::~SecretServiceCalls() {
    if (m_monitor.state() != QProcess::NotRunning) {
        m_monitor.terminate();
        if (!m_monitor.waitForFinished(3000))
            m_monitor.kill();
        m_monitor.waitForFinished(1000);
    }
}

std::optional<QString> SecretServiceCalls::start() {
    const QString monitor = QStandardPaths::findExecutable(QStringLiteral("dbus-monitor"));
    if (monitor.isEmpty())
        return QStringLiteral("dbus-monitor is not installed");
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString owner = bus.interface()->serviceOwner(kSecrets);
    if (owner.isEmpty())
        return QStringLiteral("no secret service runs on this bus");
    // Calls may name the service or its owner's unique name.
    m_monitor.start(monitor, {QStringLiteral("--session"), QStringLiteral("--profile"),
                              QStringLiteral("type='method_call',destination='%1'").arg(kSecrets),
                              QStringLiteral("type='method_call',destination='%1'").arg(owner)});
    if (!m_monitor.waitForStarted(5000))
        return QStringLiteral("dbus-monitor did not start: ") + m_monitor.errorString();
    // The monitor watches from some moment on: pings until it shows one.
    for (int tries = 0; tries < 50; ++tries) {
        if (seeOwnPing(200))
            return std::nullopt;
    }
    return QStringLiteral("dbus-monitor shows nothing: ") +
           QString::fromLocal8Bit(m_monitor.readAllStandardError());
}

bool SecretServiceCalls::seeOwnPing(int timeoutMs) {
    // Each ping names its own path, so the monitor's line for it is known.
    const QString path = QStringLiteral("/quillnest_test_ping_%1").arg(++m_pingsSent);
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.call(QDBusMessage::createMethodCall(kSecrets, path,
                                            QStringLiteral("org.freedesktop.DBus.Peer"),
                                            QStringLiteral("Ping")),
             QDBus::Block, 5000);
    const QString self = bus.baseService();
    return waitUntil(
        [&] {
            m_output += m_monitor.readAllStandardOutput();
            const auto calls = callsIn(m_output);
            return std::any_of(calls.begin(), calls.end(), [&](const Call &call) {
                return call.sender == self && call.path == path;
            });
        },
        timeoutMs);
}

QStringList SecretServiceCalls::othersSoFar() {
    // Whatever reached the service before this ping is shown before it.
    if (!seeOwnPing(20000))
        return {QStringLiteral("(the monitor stopped showing calls)")};
    const QString self = QDBusConnection::sessionBus().baseService();
    QStringList others;
    for (const Call &call : callsIn(m_output)) {
        if (call.sender != self)
            others.append(call.name);
    }
    return others;
}

} // namespace qn::test
