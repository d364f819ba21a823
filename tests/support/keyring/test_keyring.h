#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace qn::test {

// A real GNOME Keyring on the test's own session bus (the DBUS tests run under
// dbus-run-session), with a fresh keyring folder and a login keyring unlocked
// with a known password. start() gives why it could not, for GTEST_SKIP.
class TestKeyring {
public:
    TestKeyring() = default;
    ~TestKeyring();
    TestKeyring(const TestKeyring &) = delete;
    TestKeyring &operator=(const TestKeyring &) = delete;

    std::optional<QString> start(const QString &password = QStringLiteral("quillnest-test"));
    // As a desktop where no keyring exists yet: the first write would have to create
    // one, which needs a prompt, and no prompter answers on this bus.
    std::optional<QString> startWithNoKeyring();
    // Locks the login collection, as a screen lock would.
    bool lock();

private:
    std::optional<QString> launch(const std::optional<QString> &password);

    QTemporaryDir m_home;
    QProcess m_daemon;
};

} // namespace qn::test
