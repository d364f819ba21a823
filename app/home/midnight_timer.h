#pragma once

#include <QDateTime>
#include <QTimer>
#include <functional>

namespace qn {

// Milliseconds from now to one second after the next local midnight.
qint64 msUntilAfterMidnight(const QDateTime &now);

// A one-shot timer that fires one second after the next local midnight; arming it
// again cancels the running one.
class MidnightTimer {
public:
    explicit MidnightTimer(std::function<void()> onFire);
    void arm(const QDateTime &now);
    void cancel();
    bool isActive() const { return m_timer.isActive(); }
    int remainingMs() const { return m_timer.remainingTime(); }
    // What the timer was armed with, however long ago.
    int armedMs() const { return m_timer.interval(); }

private:
    QTimer m_timer;
    std::function<void()> m_onFire;
};

} // namespace qn
