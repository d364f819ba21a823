/*
 * Runs gnome-keyring-daemon as a child process with its folders in a temporary directory. Both
 * ways to start go through launch(), which checks the bus, builds the environment, starts the
 * daemon and waits until the service name is taken; an optional password decides whether a keyring
 * is unlocked. lock() then reaches the daemon over the bus, so it needs a successful start().
 */
#include "tests/support/keyring/test_keyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QStandardPaths>

#include "tests/support/wait.h"

namespace qn::test {

namespace {
const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
}

TestKeyring::~TestKeyring() {
    // The daemon has to end before m_home is destroyed, as its files lie there. It gets three
    // seconds to stop by itself; after a kill the last wait collects the process.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished(1000);
    }
}

std::optional<QString> TestKeyring::start(const QString &password) {
    return launch(password);
}

std::optional<QString> TestKeyring::startWithNoKeyring() {
    // The prompter names taken by this process, which serves nothing under them: a
    // prompt fails at once instead of opening a window on whatever display there is.
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const char *prompter :
         {"org.gnome.keyring.SystemPrompter", "org.gnome.keyring.PrivatePrompter"}) {
        // Without a bus the names are skipped, and launch() reports the missing connection.
        if (bus.isConnected() && !bus.registerService(QString::fromLatin1(prompter)))
            return QStringLiteral("the prompter name %1 is taken").arg(QLatin1String(prompter));
    }
    return launch(std::nullopt);
}

std::optional<QString> TestKeyring::launch(const std::optional<QString> &password) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("no session bus (run under dbus-run-session)");
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (daemon.isEmpty())
        return QStringLiteral("gnome-keyring-daemon is not installed");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("the session bus does not answer");
    // Never touch a keyring that is already there: it could be a person's own.
    if (bus.interface()->isServiceRegistered(kSecrets))
        return QStringLiteral("a secret service already runs on this bus");
    if (!m_home.isValid())
        return QStringLiteral("no temporary folder for the keyring");
    const QString data = m_home.filePath(QStringLiteral("data"));
    const QString runtime = m_home.filePath(QStringLiteral("run"));
    QDir().mkpath(data);
    QDir().mkpath(runtime);
    // The runtime folder must belong to its owner alone (mode 0700), as the XDG rules ask.
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The rest of the environment is inherited. The home, data and runtime folders are replaced so
    // that the daemon neither reads nor writes the user's keyrings, and DISPLAY goes so that it
    // finds no X display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.remove(QStringLiteral("DISPLAY"));
    m_daemon.setProcessEnvironment(env);
    // Errors and normal output share one channel, so the readAll() below can put both into the
    // failure text.
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    // With a password on its input the daemon creates the login keyring, unlocked.
    QStringList arguments{QStringLiteral("--components=secrets"), QStringLiteral("--foreground")};
    if (password)
        arguments.prepend(QStringLiteral("--unlock"));
    m_daemon.start(daemon, arguments);
    if (!m_daemon.waitForStarted(5000))
        return QStringLiteral("gnome-keyring-daemon did not start: ") + m_daemon.errorString();
    // No newline is added: it would become part of the password, which ends where the input ends.
    if (password)
        m_daemon.write(password->toUtf8());
    // Marks the end of the input once the pending bytes are written. Without it the daemon would
    // keep waiting for more of the password.
    m_daemon.closeWriteChannel();
    // A started process is not yet a ready service; the name on the bus shows that it is. The wait
    // also runs the event loop, which lets QProcess deliver the password.
    const bool up =
        waitUntil([&] { return bus.interface()->isServiceRegistered(kSecrets).value(); }, 10000);
    if (!up)
        return QStringLiteral("gnome-keyring-daemon did not take the secret service name: ") +
               QString::fromLocal8Bit(m_daemon.readAll());
    return std::nullopt;
}

// True means that the service replied without an error within five seconds; the contents of the
// reply are not looked at.
bool TestKeyring::lock() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kSecrets, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    call << QVariant::fromValue(QList<QDBusObjectPath>{
        QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace qn::test
