#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace qn {

// The application's lifecycle as the lock sees it.
enum class AppLifecycleState { detached, resumed, inactive, hidden, paused };
QString appLifecycleStateName(AppLifecycleState state);
std::optional<AppLifecycleState> appLifecycleStateFromName(const QString &name);

// The process's lifecycle: follows Qt's application state (active is resumed,
// inactive, hidden, suspended is paused) and takes deliveries as the platform
// makes them. Lives for the process.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    static AppLifecycle &instance();

    // None until the platform told anything.
    std::optional<AppLifecycleState> current() const { return m_current; }
    // A change as the platform delivers it; the same state twice tells once.
    void deliver(AppLifecycleState state);

signals:
    void changed(qn::AppLifecycleState state);

private:
    AppLifecycle();
    std::optional<AppLifecycleState> m_current;
};

} // namespace qn
