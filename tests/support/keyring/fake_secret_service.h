#pragma once

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qn::test {

// A Secret Service of our own on the test's private session bus, for what a real
// keyring cannot be made to do on cue: answer late. It speaks as much of the
// protocol as a password lookup needs (a plain session, item search, secrets) and
// keeps the values in memory under their "user" attribute, which is QtKeychain's key.
// While holding, searches wait for release(); the held one for heldKey then gets
// the given answer, the others their normal one.
class FakeSecretService final : public QDBusVirtualObject {
    Q_OBJECT
public:
    FakeSecretService();
    ~FakeSecretService() override;

    // Takes the service name; gives why it could not.
    std::optional<QString> start();

    void setValue(const QString &key, const QString &value) { m_values[key] = value; }
    void hold(const QString &key) { m_heldKey = key; }
    // The held search for the held key is answered with its value, or refused with
    // this error name when one is given.
    void release(const std::optional<QString> &refusal);
    int heldSearches() const { return int(m_held.size()); }
    // The keys searched for and those whose secret was handed out, in order.
    const QStringList &searched() const { return m_searched; }
    const QStringList &secretsGiven() const { return m_secretsGiven; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;
    QString introspect(const QString &path) const override;

private:
    QDBusMessage answerSearch(const QDBusMessage &search) const;
    QDBusMessage answerSecrets(const QDBusMessage &call);

    QMap<QString, QString> m_values;
    std::optional<QString> m_heldKey;
    std::vector<QDBusMessage> m_held;
    QStringList m_searched;
    QStringList m_secretsGiven;
    bool m_registered = false;
};

} // namespace qn::test
