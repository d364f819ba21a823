#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

namespace qn::test {

// The method calls that reach the secret service on the test's bus, seen through
// dbus-monitor. The test's own calls (its Qt connection) are left out: what is left
// is what the code under test asked, through the keyring library's own connection.
class SecretServiceCalls {
public:
    SecretServiceCalls() = default;
    ~SecretServiceCalls();
    SecretServiceCalls(const SecretServiceCalls &) = delete;
    SecretServiceCalls &operator=(const SecretServiceCalls &) = delete;

    // Once the secret service runs; gives why it could not watch.
    std::optional<QString> start();
    // Every call of the others so far, as "interface.member": a call of the test's own
    // goes after them and is waited for, so none made before is missed.
    QStringList othersSoFar();

private:
    bool seeOwnPing(int timeoutMs);

    QProcess m_monitor;
    QByteArray m_output;
    int m_pingsSent = 0;
};

} // namespace qn::test
