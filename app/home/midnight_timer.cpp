#include "app/home/midnight_timer.h"

namespace qn {

qint64 msUntilAfterMidnight(const QDateTime &now) {
    const QDateTime local = now.toLocalTime();
    // The start of tomorrow as a local date, so a daylight-saving day is not 24 hours.
    const QDateTime tomorrow = local.date().addDays(1).startOfDay();
    return std::max<qint64>(0, local.msecsTo(tomorrow)) + 1000;
}

MidnightTimer::MidnightTimer(std::function<void()> onFire)
    : m_onFire(std::move(onFire)) {
    m_timer.setSingleShot(true);
    // A coarse timer may run 5 % late: over a day that is more than an hour.
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_onFire)
            m_onFire();
    });
}

void MidnightTimer::arm(const QDateTime &now) {
    m_timer.stop();
    m_timer.start(static_cast<int>(std::min<qint64>(msUntilAfterMidnight(now), INT_MAX)));
}

void MidnightTimer::cancel() {
    m_timer.stop();
}

} // namespace qn
