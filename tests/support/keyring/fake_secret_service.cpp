/*
 * Serves a small in-memory secret service on the session bus. start() registers the object tree
 * and takes the name; calls at or below the root then reach handleMessage(), which sorts them by
 * path, interface and member. A lookup opens a session, searches for a key and asks for the
 * secrets of the item paths found. The path itself encodes the key, so no table of items is
 * needed. After hold(), searches are parked in m_held until release() answers them from the values
 * stored by then.
 */
#include "tests/support/keyring/fake_secret_service.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace qn::test::fake_secrets {

// One secret as the protocol carries it: (session, parameters, value, content type).
struct Secret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The order of the fields is the wire format, signature (oayays). The reading operator below must
// take them in the same order, inside one structure.
QDBusArgument &operator<<(QDBusArgument &out, const Secret &secret) {
    out.beginStructure();
    out << secret.session << secret.parameters << secret.value << secret.contentType;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, Secret &secret) {
    in.beginStructure();
    in >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    in.endStructure();
    return in;
}

using Secrets = QMap<QDBusObjectPath, Secret>;
using Attributes = QMap<QString, QString>;

} // namespace qn::test::fake_secrets

Q_DECLARE_METATYPE(qn::test::fake_secrets::Secret)
Q_DECLARE_METATYPE(qn::test::fake_secrets::Secrets)

namespace qn::test {

namespace {

using namespace fake_secrets;

const QString kName = QStringLiteral("org.freedesktop.secrets");
const QString kRoot = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kSession = QStringLiteral("/org/freedesktop/secrets/session/plain");
const QString kItems = QStringLiteral("/org/freedesktop/secrets/collection/fake/");

// Object paths allow only ASCII letters, digits and underscores between slashes, so the key's
// UTF-8 bytes are written as hex: the key "a-b" ends the path with 612d62.
QString itemPath(const QString &key) {
    return kItems + QString::fromLatin1(key.toUtf8().toHex());
}

// Undoes itemPath(). The prefix is dropped by its length and not compared, so the path must be one
// that itemPath() made.
QString keyOfItem(const QString &path) {
    return QString::fromUtf8(QByteArray::fromHex(path.mid(kItems.size()).toLatin1()));
}

// A search without arguments or without the attribute gives an empty key, which is then looked up
// like another.
QString searchedKey(const QDBusMessage &search) {
    const auto attributes = qdbus_cast<Attributes>(search.arguments().value(0));
    return attributes.value(QStringLiteral("user"));
}

} // namespace

FakeSecretService::FakeSecretService() {
    // QtDBus can only marshal these types inside a QVariant once they are registered, so this
    // comes before the first reply that carries one.
    qDBusRegisterMetaType<Secret>();
    qDBusRegisterMetaType<Secrets>();
    qDBusRegisterMetaType<Attributes>();
}

FakeSecretService::~FakeSecretService() {
    // Without a completed start() this object owns neither the tree nor the name, and must leave
    // both alone.
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
    bus.unregisterService(kName);
}

std::optional<QString> FakeSecretService::start() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("no session bus (run under dbus-run-session)");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("the session bus does not answer");
    // Never stand in for a keyring that is already there: it could be a person's own.
    if (bus.interface()->isServiceRegistered(kName))
        return QStringLiteral("a secret service already runs on this bus");
    // The objects come before the name: a client that sees the name may call at once. SubPath also
    // brings calls for paths below the root here.
    if (!bus.registerVirtualObject(kRoot, this, QDBusConnection::SubPath))
        return QStringLiteral("the secret service's objects could not be registered");
    if (!bus.registerService(kName)) {
        // m_registered is still false, so the destructor would not undo this; the failed start has
        // to.
        bus.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
        return QStringLiteral("the secret service name could not be taken");
    }
    m_registered = true;
    return std::nullopt;
}

void FakeSecretService::release(const std::optional<QString> &refusal) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The list is emptied before the replies go out, but m_heldKey stays set through the loop,
    // which compares with it.
    auto held = std::exchange(m_held, {});
    for (const QDBusMessage &search : held) {
        // With "a" held and searches for "a" and "b" parked, a refusal goes to the first only; "b"
        // still gets its item path.
        if (refusal && searchedKey(search) == m_heldKey)
            bus.send(search.createErrorReply(*refusal, QStringLiteral("refused late")));
        else
            bus.send(answerSearch(search));
    }
    // From here on searches are answered at once again.
    m_heldKey.reset();
}

// The reply has two lists, unlocked and locked items. The second is always empty here, and an
// unknown key leaves both empty, which is a normal reply and not an error.
QDBusMessage FakeSecretService::answerSearch(const QDBusMessage &search) const {
    const QString key = searchedKey(search);
    QList<QDBusObjectPath> unlocked;
    if (m_values.contains(key))
        unlocked.append(QDBusObjectPath(itemPath(key)));
    return search.createReply(
        {QVariant::fromValue(unlocked), QVariant::fromValue(QList<QDBusObjectPath>{})});
}

// Items whose key has no value are left out of the map, so the reply may hold fewer secrets than
// were asked for. The session argument is not read: every secret names the one plain session and
// carries its value as unencrypted UTF-8.
QDBusMessage FakeSecretService::answerSecrets(const QDBusMessage &call) {
    const auto items = qdbus_cast<QList<QDBusObjectPath>>(call.arguments().value(0));
    Secrets secrets;
    for (const QDBusObjectPath &item : items) {
        const QString key = keyOfItem(item.path());
        if (!m_values.contains(key))
            continue;
        secrets.insert(item, Secret{QDBusObjectPath(kSession), QByteArray(),
                                    m_values.value(key).toUtf8(), QStringLiteral("text/plain")});
        m_secretsGiven.append(key);
    }
    return call.createReply(QVariant::fromValue(secrets));
}

bool FakeSecretService::handleMessage(const QDBusMessage &message,
                                      const QDBusConnection &connection) {
    // Only method calls expect a reply; false tells QtDBus that the message was not handled.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    QDBusConnection bus = connection;
    const QString member = message.member();
    const QString interface = message.interface();
    const QVariantList args = message.arguments();
    // The service reports no collections. GetAll wants a map of names to values, while the other
    // members get the bare value in a variant, whichever property they name.
    if (message.path() == kRoot && interface == kProperties) {
        const QVariant collections = QVariant::fromValue(QList<QDBusObjectPath>{});
        if (member == u"GetAll")
            bus.send(message.createReply(
                QVariant::fromValue(QVariantMap{{QStringLiteral("Collections"), collections}})));
        else
            bus.send(message.createReply(QVariant::fromValue(QDBusVariant(collections))));
        return true;
    }
    if (message.path() == kRoot && interface == kServiceInterface) {
        if (member == u"OpenSession") {
            // Only the plain session: the client then falls back to it.
            if (args.value(0).toString() != u"plain") {
                bus.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                    QStringLiteral("only plain sessions")));
                return true;
            }
            // The session path given here is the one answerSecrets() puts into every secret.
            bus.send(message.createReply({QVariant::fromValue(QDBusVariant(QString())),
                                          QVariant::fromValue(QDBusObjectPath(kSession))}));
            return true;
        }
        if (member == u"SearchItems") {
            // Logged before the hold is looked at, so searched() also shows the parked calls.
            m_searched.append(searchedKey(message));
            if (m_heldKey) {
                // While a key is held, searches for all keys wait. The stored message keeps the
                // caller and serial that the later reply needs.
                message.setDelayedReply(true);
                m_held.push_back(message);
                return true;
            }
            bus.send(answerSearch(message));
            return true;
        }
        if (member == u"GetSecrets") {
            bus.send(answerSecrets(message));
            return true;
        }
    }
    // An unserved call gets an error at once, so the client does not wait for its timeout, and the
    // warning names the call in the test's output.
    const QString unserved = interface + u'.' + member + QStringLiteral(" on ") + message.path();
    qWarning("fake secret service: not served: %s", qPrintable(unserved));
    bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                      QStringLiteral("the fake does not serve ") + unserved));
    return true;
}

QString FakeSecretService::introspect(const QString &path) const {
    Q_UNUSED(path);
    return {};
}

} // namespace qn::test
