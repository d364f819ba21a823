/*
 * Writes and reads the two date texts, wall-clock times and instants. Each reader first tries a
 * scan at fixed positions and runs a regular expression only when the text has another form. The
 * byte overloads scan the raw UTF-8 and decode it only for that slower path, which the QString
 * overloads carry out. Wall-clock texts keep their fields as written, while instants pass through
 * parseDateOrNull and are moved to UTC by their offset.
 */
#include "app/store/record_times.h"

#include <QRegularExpression>
#include <QTimeZone>

#include "core/utf8_text.h"

namespace qn {
namespace {

// Pads but never cuts: 7 at width 2 gives 07, and 123 stays 123. The value must not be negative,
// or the zeros would land before the minus sign.
QString padded(qint64 value, int width) {
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

QString yearText(int year) {
    if (year >= 0 && year <= 9999)
        return padded(year, 4);
    // The sign is written apart and only the absolute value is padded: -5 gives -000005 and 12025
    // gives +012025. Widening before abs keeps the smallest int from overflowing.
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
           padded(std::abs(qint64(year)), 6);
}

// Groups 1 to 6 of both patterns: year, month, day, and the optional time of day.
struct DateFields {
    int year, month, day, hour, minute, second;
};

// Checks what the patterns leave open. They take any two digits, so 2025-02-30 or an hour of 24
// matches there and is turned down here, as is a second of 60.
std::optional<DateFields> dateFieldsOf(const QRegularExpressionMatch &m) {
    // A group that took no part in the match is empty and counts as 0, so a bare date becomes
    // midnight.
    const auto optional = [&m](int group) {
        return m.captured(group).isEmpty() ? 0 : m.captured(group).toInt();
    };
    const DateFields f{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                       optional(4),           optional(5),           optional(6)};
    if (!QDate::isValid(f.year, f.month, f.day) || f.hour > 23 || f.minute > 59 || f.second > 59)
        return std::nullopt;
    return f;
}

// The two forms the program writes, read field by field: most of what a backup or a sync
// record holds, and the pattern costs more than the rest of reading an entry. Only texts
// the patterns take, with the values they give; anything else is left to them.
char16_t unitAt(const QString &text, qsizetype at) {
    return text[at].unicode();
}
char16_t unitAt(std::string_view text, qsizetype at) {
    // Going through unsigned char keeps a byte of 0x80 or more from turning negative; it becomes a
    // unit that is neither a digit nor a separator.
    return char16_t(static_cast<unsigned char>(text[size_t(at)]));
}
template <class Text> int digitAt(const Text &text, qsizetype at) {
    const char16_t c = unitAt(text, at);
    return c >= u'0' && c <= u'9' ? int(c - u'0') : -1;
}
// The caller must have checked the size, as nothing here tests the end of the text. After a
// failure value holds the digits read so far and has to be dropped.
template <class Text> bool digitsAt(const Text &text, qsizetype at, int count, int &value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        const int d = digitAt(text, at + i);
        if (d < 0)
            return false;
        value = value * 10 + d;
    }
    return true;
}
template <class Text> bool charAt(const Text &text, qsizetype at, char16_t c) {
    return unitAt(text, at) == c;
}

// "2025-01-31T21:05" or "2025-01-31T21:05:09".
template <class Text>
std::optional<std::optional<LocalDateTime>> writtenWallTime(const Text &text, qsizetype size) {
    // The outer optional tells whether the text has this form, the inner one whether its date
    // exists. 2025-02-30T10:00 has the form but no such day, so the caller gets a final none and
    // skips the pattern.
    if (size != 16 && size != 19)
        return std::nullopt;
    DateFields f{};
    if (!digitsAt(text, 0, 4, f.year) || !charAt(text, 4, u'-') || !digitsAt(text, 5, 2, f.month) ||
        !charAt(text, 7, u'-') || !digitsAt(text, 8, 2, f.day) || !charAt(text, 10, u'T') ||
        !digitsAt(text, 11, 2, f.hour) || !charAt(text, 13, u':') ||
        !digitsAt(text, 14, 2, f.minute))
        return std::nullopt;
    if (size == 19 && (!charAt(text, 16, u':') || !digitsAt(text, 17, 2, f.second)))
        return std::nullopt;
    if (!QDate::isValid(f.year, f.month, f.day) || f.hour > 23 || f.minute > 59 || f.second > 59)
        return std::optional<LocalDateTime>();
    return LocalDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

// "2025-01-31T20:15:03.000Z".
template <class Text>
std::optional<std::optional<QDateTime>> writtenInstant(const Text &text, qsizetype size) {
    // Same two-level result as writtenWallTime. Testing the length first keeps the fixed
    // positions, up to 23, inside the text.
    if (size != 24)
        return std::nullopt;
    DateFields f{};
    int msec = 0;
    if (!digitsAt(text, 0, 4, f.year) || !charAt(text, 4, u'-') || !digitsAt(text, 5, 2, f.month) ||
        !charAt(text, 7, u'-') || !digitsAt(text, 8, 2, f.day) || !charAt(text, 10, u'T') ||
        !digitsAt(text, 11, 2, f.hour) || !charAt(text, 13, u':') ||
        !digitsAt(text, 14, 2, f.minute) || !charAt(text, 16, u':') ||
        !digitsAt(text, 17, 2, f.second) || !charAt(text, 19, u'.') ||
        !digitsAt(text, 20, 3, msec) || !charAt(text, 23, u'Z'))
        return std::nullopt;
    if (!QDate::isValid(f.year, f.month, f.day) || f.hour > 23 || f.minute > 59 || f.second > 59)
        return std::optional<QDateTime>();
    const QDateTime utc(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second, msec),
                        QTimeZone::utc());
    if (!utc.isValid())
        return std::optional<QDateTime>();
    return std::optional<QDateTime>(utc);
}

} // namespace

QString toUtcIsoString(const QDateTime &instant) {
    // Converted first, because the fields written below must be those of UTC: 21:15 at +01:00 is
    // written as 20:15.
    const QDateTime utc = instant.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return yearText(d.year()) + QLatin1Char('-') + padded(d.month(), 2) + QLatin1Char('-') +
           padded(d.day(), 2) + QLatin1Char('T') + padded(t.hour(), 2) + QLatin1Char(':') +
           padded(t.minute(), 2) + QLatin1Char(':') + padded(t.second(), 2) + QLatin1Char('.') +
           padded(t.msec(), 3) + QLatin1Char('Z');
}

QString formatLocalDateTime(const LocalDateTime &at) {
    QString text = padded(at.date.year(), 4) + QLatin1Char('-') + padded(at.date.month(), 2) +
                   QLatin1Char('-') + padded(at.date.day(), 2) + QLatin1Char('T') +
                   padded(at.time.hour(), 2) + QLatin1Char(':') + padded(at.time.minute(), 2);
    // Milliseconds are dropped, so 21:05:00.500 ends in T21:05 just as 21:05:00 does.
    if (at.time.second() != 0)
        text += QLatin1Char(':') + padded(at.time.second(), 2);
    return text;
}

std::optional<LocalDateTime> parseWallTime(const QString &text) {
    if (const auto written = writtenWallTime(text, text.size()))
        return *written;
    // [0-9], not \\d: other scripts' digits are no dates here.
    static const QRegularExpression pattern(
        QStringLiteral("\\A([0-9]{4})-([0-9]{2})-([0-9]{2})(?:[T "
                       "]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:\\.[0-9]+)?)?)?"
                       "(?:Z|[+-][0-9]{2}(?::?[0-9]{2})?)?\\z"));
    // The scan saw the text untrimmed, so a written form with spaces around it fails there by its
    // size or characters and is read here.
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const std::optional<DateFields> f = dateFieldsOf(m);
    if (!f)
        return std::nullopt;
    return LocalDateTime(f->year, f->month, f->day, f->hour, f->minute, f->second);
}

std::optional<ParsedDate> parseDateOrNull(const QString &text) {
    // Separators may be missing, but a zone is taken only after a time: 20250131T2105+0100 matches
    // and 2025-01-31Z does not.
    static const QRegularExpression pattern(
        QStringLiteral("\\A([+-][0-9]{6}|[0-9]{4})-?([0-9]{2})-?([0-9]{2})"
                       "(?:[Tt ]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
                       " ?([Zz]|[+-][0-9]{2}(?::?[0-9]{2})?)?)?\\z"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const std::optional<DateFields> f = dateFieldsOf(m);
    if (!f)
        return std::nullopt;
    // Only the first three digits count, cut and not rounded: .5 gives 500 ms and .123987 gives
    // 123 ms.
    const int msec = m.captured(7).isEmpty()
                         ? 0
                         : m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    ParsedDate parsed{QDate(f->year, f->month, f->day), QTime(f->hour, f->minute, f->second, msec),
                      std::nullopt};
    const QString zone = m.captured(8);
    if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) {
        parsed.offsetSeconds = 0;
    } else if (!zone.isEmpty()) {
        const int sign = zone[0] == QLatin1Char('-') ? -1 : 1;
        // Without the colon both spellings read alike: +05:30 and +0530 give 5 hours and 30
        // minutes, 19800 seconds, while -03 has no minutes and gives -10800.
        const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        parsed.offsetSeconds = sign * (hours * 3600 + minutes * 60);
    }
    return parsed;
}

std::optional<LocalDateTime> parseWallTime(std::string_view utf8) {
    if (const auto written = writtenWallTime(utf8, qsizetype(utf8.size())))
        return *written;
    return parseWallTime(textFromUtf8(QByteArrayView(utf8.data(), qsizetype(utf8.size()))));
}

std::optional<QDateTime> parseInstantText(std::string_view utf8) {
    if (const auto written = writtenInstant(utf8, qsizetype(utf8.size())))
        return *written;
    // Trimmed here because the QString overload does not trim.
    return parseInstantText(
        textFromUtf8(QByteArrayView(utf8.data(), qsizetype(utf8.size()))).trimmed());
}

std::optional<QDateTime> parseInstantText(const QString &text) {
    if (const auto written = writtenInstant(text, text.size()))
        return *written;
    const std::optional<ParsedDate> parsed = parseDateOrNull(text);
    if (!parsed)
        return std::nullopt;
    QDateTime utc(parsed->date, parsed->time, QTimeZone::utc());
    // The offset is how far the written clock runs ahead of UTC, so it is subtracted: 21:05+01:00
    // carries 3600 and gives 20:05 UTC.
    if (parsed->offsetSeconds)
        utc = utc.addSecs(-*parsed->offsetSeconds);
    if (!utc.isValid())
        return std::nullopt;
    return utc;
}

} // namespace qn
