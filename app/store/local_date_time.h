#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <compare>

namespace qn {

// A wall-clock date and time with no zone: what the user picked for an entry.
// It never moves with a time-zone or daylight-saving change, unlike a local QDateTime,
// which would shift a time that falls into a DST gap.
struct LocalDateTime {
    QDate date;
    QTime time{0, 0};

    LocalDateTime() = default;
    LocalDateTime(QDate d, QTime t = QTime(0, 0))
        : date(d)
        , time(t) {}
    LocalDateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
        : date(y, mo, d)
        , time(h, mi, s, ms) {}

    bool isValid() const { return date.isValid() && time.isValid(); }

    // The wall clock of this computer right now.
    static LocalDateTime now() {
        const QDateTime n = QDateTime::currentDateTime();
        return {n.date(), n.time()};
    }
    static LocalDateTime fromLocal(const QDateTime &t) {
        const QDateTime l = t.toLocalTime();
        return {l.date(), l.time()};
    }
    // The instant that shows this wall clock here (for display and system calls only).
    QDateTime toLocal() const { return QDateTime(date, time, Qt::LocalTime); }

    friend bool operator==(const LocalDateTime &a, const LocalDateTime &b) {
        return a.date == b.date && a.time == b.time;
    }
    friend std::strong_ordering operator<=>(const LocalDateTime &a, const LocalDateTime &b) {
        if (a.date != b.date)
            return a.date < b.date ? std::strong_ordering::less : std::strong_ordering::greater;
        if (a.time != b.time)
            return a.time < b.time ? std::strong_ordering::less : std::strong_ordering::greater;
        return std::strong_ordering::equal;
    }
};

} // namespace qn
