#include "app/store/day_keys.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>

#include "app/store/format_error.h"

namespace qn {

QString newUid() {
    static const char digits[] = "0123456789abcdef";
    QString uid;
    uid.reserve(32);
    QRandomGenerator *source = QRandomGenerator::system();
    for (int i = 0; i < 16; ++i) {
        const quint32 byte = source->bounded(256u);
        uid += QLatin1Char(digits[byte >> 4]);
        uid += QLatin1Char(digits[byte & 0xf]);
    }
    return uid;
}

bool isUid(const QString &text) {
    if (text.size() != 32)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

QString dayKeyOf(const QDate &date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString dayKeyOf(const LocalDateTime &t) {
    return dayKeyOf(t.date);
}

QDate parseDayKey(const QString &text) {
    // ASCII digits only: \d in QRegularExpression would also take other scripts' digits.
    // Anchored on the whole text: "$" alone would also match before a final line feed.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2})")));
    const auto match = pattern.match(text);
    if (match.hasMatch()) {
        const int y = match.capturedView(1).toInt();
        const int m = match.capturedView(2).toInt();
        const int d = match.capturedView(3).toInt();
        // QDate refuses what calendar arithmetic would roll over (02-30, month 13, day 00).
        const QDate date(y, m, d);
        if (date.isValid() && date.year() == y && date.month() == m && date.day() == d)
            return date;
    }
    throw FormatError("dia inválido", text);
}

LocalDateTime truncateToSeconds(const LocalDateTime &t) {
    return {t.date, QTime(t.time.hour(), t.time.minute(), t.time.second())};
}

LocalDateTime todayStart() {
    return LocalDateTime(QDate::currentDate());
}

LocalDateTime dayStart(const LocalDateTime &t) {
    return LocalDateTime(t.date);
}

LocalDateTime addDays(const LocalDateTime &t, int n) {
    return LocalDateTime(t.date.addDays(n));
}

std::int64_t daysBetween(const LocalDateTime &a, const LocalDateTime &b) {
    return a.date.daysTo(b.date);
}

std::int64_t entryAtToSql(const LocalDateTime &t) {
    const LocalDateTime whole = truncateToSeconds(t);
    return QDateTime(whole.date, whole.time, Qt::UTC).toSecsSinceEpoch();
}

std::int64_t clampTimeSql(std::int64_t seconds) {
    return std::clamp(seconds, kMinTimeSql, kMaxTimeSql);
}

LocalDateTime entryAtFromSql(std::int64_t stored) {
    const std::int64_t seconds = clampTimeSql(stored);
    // Plain day arithmetic: the same fields QDateTime in UTC would give, without its cost
    // on every row read.
    constexpr std::int64_t kDay = 86400;
    constexpr std::int64_t kUnixEpochJulianDay = 2440588;
    std::int64_t days = seconds / kDay;
    std::int64_t rest = seconds % kDay;
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    return {QDate::fromJulianDay(kUnixEpochJulianDay + days),
            QTime::fromMSecsSinceStartOfDay(int(rest * 1000))};
}

std::int64_t instantToSql(const QDateTime &t) {
    // Floor division: an instant before 1970 still drops its fraction towards the past.
    const qint64 ms = t.toMSecsSinceEpoch();
    std::int64_t seconds = ms / 1000;
    if (ms % 1000 < 0)
        --seconds;
    return clampTimeSql(seconds);
}

// The instant in UTC: it compares equal to the same instant in any zone. A local
// QDateTime would consult the time-zone files on every row, and one with a QTimeZone
// allocates; a Qt::UTC one is a plain value, cheap to make and to destroy.
QDateTime instantFromSql(std::int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(clampTimeSql(seconds), Qt::UTC);
}

} // namespace qn
