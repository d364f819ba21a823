#include "app/harness/dev_extensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/error.h"
#include "core/log.h"
#include "engine/data_folder.h"

namespace qn {

std::optional<DevHarnessConfig> devHarnessConfig() {
#if defined(QN_DEV_CONFIG) && defined(QN_TEST_BUILD)
    return DevHarnessConfig{dataFolderForBuild(true, QN_TEST_DATA_FOLDER)};
#else
    return std::nullopt;
#endif
}

std::optional<QString> DevArgs::text(const QString &key) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

QString DevArgs::text(const QString &key, const QString &fallback) const {
    return text(key).value_or(fallback);
}

std::optional<qint64> DevArgs::number(const QString &key) const {
    const auto value = text(key);
    return value ? parseDevNumber(*value) : std::nullopt;
}

bool DevArgs::truth(const QString &key) const {
    return text(key) == QStringLiteral("true");
}

std::optional<qint64> parseDevNumber(const QString &text) {
    // Decimal only: no blanks, no base prefixes, an optional sign.
    if (text.isEmpty() || text.trimmed() != text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QStringList parsePathList(const QString &text) {
    QStringList paths;
    for (const QString &piece : text.split(u'|')) {
        const QString path = piece.trimmed();
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

DevExtensions &DevExtensions::instance() {
    static DevExtensions extensions;
    return extensions;
}

bool DevExtensions::registerExtension(const QString &name, Handler handler) {
    if (!name.startsWith(QStringLiteral("ext.")) || m_handlers.count(name) || !handler)
        return false;
    m_handlers.emplace(name, std::move(handler));
    return true;
}

QStringList DevExtensions::names() const {
    QStringList out;
    for (const auto &[name, handler] : m_handlers)
        out << name;
    return out;
}

QCoro::Task<DevReply> DevExtensions::call(QString name, DevArgs args) {
    if (!name.startsWith(QStringLiteral("ext.")))
        name = QString::fromLatin1(kPrefix) + name;
    const auto it = m_handlers.find(name);
    if (it == m_handlers.end())
        co_return DevReply::error(QStringLiteral("no such command: ") + name);
    // Held by value: the command outlives this lookup across its waits.
    Handler handler = it->second;
    try {
        DevReply reply = co_await handler(std::move(args));
        co_return reply;
    } catch (const DevCommandError &error) {
        co_return DevReply::error(QString::fromStdString(error.what()));
    } catch (const std::exception &error) {
        logError("prova: o comando falhou: ", error);
        co_return DevReply::error(QString::fromStdString(errorTypeName(error)));
    }
}

namespace {

const QString kOrderKey = QStringLiteral("\u0001order");

QByteArray scalarJson(const QJsonValue &value) {
    // A one-element array is the way to have Qt write a lone value.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

} // namespace

DevObject::DevObject(std::initializer_list<std::pair<QString, QJsonValue>> members) {
    for (const auto &[key, value] : members)
        insert(key, value);
}

DevObject::DevObject(const QJsonObject &ordered) {
    const QJsonObject plain = withoutKeyOrder(ordered);
    for (const QJsonValue &key : ordered.value(kOrderKey).toArray())
        if (plain.contains(key.toString()))
            insert(key.toString(), ordered.value(key.toString()));
    for (auto it = plain.begin(); it != plain.end(); ++it)
        if (!m_order.contains(it.key()))
            insert(it.key(), ordered.value(it.key()));
}

void DevObject::insert(const QString &key, const QJsonValue &value) {
    if (!m_members.contains(key))
        m_order << key;
    m_members.insert(key, value);
}

QJsonObject DevObject::object() const {
    QJsonObject out = m_members;
    out.insert(kOrderKey, QJsonArray::fromStringList(m_order));
    return out;
}

QJsonObject withoutKeyOrder(const QJsonObject &object) {
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == kOrderKey)
            continue;
        if (it.value().isObject()) {
            out.insert(it.key(), withoutKeyOrder(it.value().toObject()));
        } else if (it.value().isArray()) {
            QJsonArray items;
            for (const QJsonValue &item : it.value().toArray())
                items.append(item.isObject() ? QJsonValue(withoutKeyOrder(item.toObject())) : item);
            out.insert(it.key(), items);
        } else {
            out.insert(it.key(), it.value());
        }
    }
    return out;
}

QByteArray encodeOrderedJson(const QJsonValue &value) {
    if (value.isArray()) {
        QByteArray out = "[";
        const QJsonArray items = value.toArray();
        for (qsizetype i = 0; i < items.size(); ++i)
            out += (i ? "," : "") + encodeOrderedJson(items[i]);
        return out + "]";
    }
    if (!value.isObject())
        return scalarJson(value);
    const QJsonObject object = value.toObject();
    QStringList keys;
    for (const QJsonValue &key : object.value(kOrderKey).toArray())
        if (object.contains(key.toString()) && !keys.contains(key.toString()))
            keys << key.toString();
    for (const QString &key : object.keys())
        if (key != kOrderKey && !keys.contains(key))
            keys << key;
    QByteArray out = "{";
    for (qsizetype i = 0; i < keys.size(); ++i)
        out +=
            (i ? "," : "") + scalarJson(keys[i]) + ":" + encodeOrderedJson(object.value(keys[i]));
    return out + "}";
}

QByteArray encodeDevReply(const DevReply &reply) {
    if (reply.ok)
        return "{\"ok\":true,\"result\":" + encodeOrderedJson(reply.result) + "}\n";
    const DevObject error{{"code", QStringLiteral("extension-failed")}, {"message", reply.message}};
    return "{\"ok\":false,\"error\":" + encodeOrderedJson(error.object()) + "}\n";
}

bool decodeDevRequest(const QByteArray &line, QString *name, DevArgs *args) {
    name->clear();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject object = doc.object();
    const QJsonValue command = object.value(QStringLiteral("command"));
    if (!command.isString() || command.toString().isEmpty())
        return false;
    QMap<QString, QString> values;
    const QJsonValue given = object.value(QStringLiteral("args"));
    if (!given.isUndefined() && !given.isNull() && !given.isObject())
        return false;
    const QJsonObject map = given.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it.value().isString())
            return false;
        values.insert(it.key(), it.value().toString());
    }
    *name = command.toString();
    *args = DevArgs(std::move(values));
    return true;
}

namespace {

// The folder exists, is a real folder owned by this user and nobody else may enter it.
bool makePrivateFolder(const QString &folder) {
    QDir().mkpath(folder);
    struct stat info{};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        return false;
    return true;
}

bool peerIsThisUser(QLocalSocket *socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

DevServer::DevServer(DevExtensions &extensions, QObject *parent)
    : QObject(parent)
    , m_extensions(&extensions) {
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            if (!peerIsThisUser(socket)) {
                logText("prova: ", QStringLiteral("ligação de outro utilizador recusada"));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            serve(socket);
        }
    });
}

DevServer::~DevServer() {
    if (m_server.isListening())
        m_server.close();
}

bool DevServer::listen(const QString &socketPath) {
    if (socketPath.isEmpty() || !makePrivateFolder(QFileInfo(socketPath).absolutePath()))
        return false;
    if (QFileInfo::exists(socketPath)) {
        // Someone still answering is a running instance: never take its socket over.
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        if (probe.waitForConnected(200)) {
            probe.disconnectFromServer();
            return false;
        }
        QLocalServer::removeServer(socketPath);
    }
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(socketPath))
        return false;
    ::chmod(QFile::encodeName(socketPath).constData(), 0600);
    m_path = socketPath;
    return true;
}

void DevServer::serve(QLocalSocket *socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine();
            QString name;
            DevArgs args;
            if (!decodeDevRequest(line, &name, &args)) {
                socket->write(encodeDevReply(DevReply::error(QStringLiteral("malformed request"))));
                continue;
            }
            [](DevExtensions *extensions, QPointer<QLocalSocket> target, QString command,
               DevArgs given) -> QCoro::Task<> {
                const DevReply reply =
                    co_await extensions->call(std::move(command), std::move(given));
                if (target && target->state() == QLocalSocket::ConnectedState) {
                    target->write(encodeDevReply(reply));
                    target->flush();
                }
            }(m_extensions, QPointer<QLocalSocket>(socket), name, args);
        }
    });
}

} // namespace qn
