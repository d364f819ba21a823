#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLocalServer>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

#include "core/enum_names.h"

namespace qn {

// The build-time developer configuration; present only in a developer build.
struct DevHarnessConfig {
    QString dataFolder;
};
std::optional<DevHarnessConfig> devHarnessConfig();

// A command's arguments: text keys to text values, read leniently: a value that does
// not parse counts as missing.
class DevArgs {
public:
    DevArgs() = default;
    explicit DevArgs(QMap<QString, QString> values)
        : m_values(std::move(values)) {}

    std::optional<QString> text(const QString &key) const;
    QString text(const QString &key, const QString &fallback) const;
    std::optional<qint64> number(const QString &key) const;
    // True only for the exact text "true".
    bool truth(const QString &key) const;
    template <class E, std::size_t N>
    std::optional<E> member(const QString &key, const std::array<const char *, N> &names) const {
        const auto value = text(key);
        return value ? enumFromName<E>(names, *value, false) : std::nullopt;
    }
    const QMap<QString, QString> &values() const { return m_values; }

private:
    QMap<QString, QString> m_values;
};

// A decimal integer, or none when the whole text is not one.
std::optional<qint64> parseDevNumber(const QString &text);
// Paths joined by "|": each trimmed, empty ones dropped.
QStringList parsePathList(const QString &text);

// A reply's JSON object that keeps its keys in the order they were given: the order
// rides along in a hidden member, which the reply's encoder follows and leaves out.
class DevObject {
public:
    DevObject() = default;
    DevObject(std::initializer_list<std::pair<QString, QJsonValue>> members);
    // An object made by another DevObject, its members in their order.
    explicit DevObject(const QJsonObject &ordered);
    QStringList keys() const { return m_order; }
    void insert(const QString &key, const QJsonValue &value);
    QJsonObject object() const;
    operator QJsonObject() const { return object(); }
    operator QJsonValue() const { return object(); }

private:
    QJsonObject m_members;
    QStringList m_order;
};

// The object without the hidden order members, at every depth.
QJsonObject withoutKeyOrder(const QJsonObject &object);
// Compact JSON text with every object's keys in their given order (the others
// after them, sorted).
QByteArray encodeOrderedJson(const QJsonValue &value);

// A command that cannot run: the error reply's message.
class DevCommandError : public std::runtime_error {
public:
    explicit DevCommandError(const QString &message)
        : std::runtime_error(message.toStdString()) {}
};

// A JSON reply, or an error reply with its message.
struct DevReply {
    bool ok = true;
    QJsonObject result;
    QString message;
    // The result as a plain object, for reading it.
    QJsonObject plain() const { return withoutKeyOrder(result); }

    static DevReply json(QJsonObject map) { return DevReply{true, std::move(map), {}}; }
    static DevReply json(std::initializer_list<std::pair<QString, QJsonValue>> members) {
        return json(DevObject(members).object());
    }
    static DevReply error(QString message) { return DevReply{false, {}, std::move(message)}; }
};

// The named commands of a developer build. Each name is registered once; a handler
// that throws gives an error reply and the application goes on.
class DevExtensions {
public:
    using Handler = std::function<QCoro::Task<DevReply>(DevArgs args)>;
    static constexpr const char *kPrefix = "ext.quillnest.dev.";

    static DevExtensions &instance();

    // False for a name without "ext." or one already registered.
    bool registerExtension(const QString &name, Handler handler);
    // Registers kPrefix + command.
    bool registerCommand(const QString &command, Handler handler) {
        return registerExtension(QString::fromLatin1(kPrefix) + command, std::move(handler));
    }
    bool has(const QString &name) const { return m_handlers.count(name) > 0; }
    QStringList names() const;

    // Runs the command named (with or without kPrefix); an unknown name, a handler's
    // exception and a DevCommandError all become error replies.
    QCoro::Task<DevReply> call(QString name, DevArgs args);

private:
    std::map<QString, Handler> m_handlers;
};

// Wire form of a reply: {"ok": true, "result": {...}} or {"ok": false, "error":
// {"code": ..., "message": ...}}, one line of compact JSON.
QByteArray encodeDevReply(const DevReply &reply);
// Wire form of a request: {"command": name, "args": {key: text}}; false when the
// line is no such object (then name is empty).
bool decodeDevRequest(const QByteArray &line, QString *name, DevArgs *args);

// The local channel of a developer build: a socket in a folder of the user's
// runtime folder (folder 0700, socket 0600) that only the same user may connect to.
// One JSON request a line, one JSON reply a line.
class DevServer : public QObject {
    Q_OBJECT
public:
    explicit DevServer(DevExtensions &extensions, QObject *parent = nullptr);
    ~DevServer() override;

    // A socket left by a process that is gone is replaced; one that still answers
    // belongs to a running instance and is left alone (false).
    bool listen(const QString &socketPath);
    QString socketPath() const { return m_path; }

private:
    void serve(class QLocalSocket *socket);
    DevExtensions *m_extensions;
    QLocalServer m_server;
    QString m_path;
};

} // namespace qn
