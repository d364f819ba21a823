/*
 * Does the arithmetic for a time split into segments, on either clock, with no widget and no
 * stored state. The hour is held as 0 to 23; dtSegmentNumber turns it into the number a segment
 * shows, and dtWithSegment turns such a number back. Stepping and typing work on the shown number
 * within dtSegmentRange and return a new value, leaving the one passed in untouched.
 */
#include "desktop_qn/dt_time_value.h"

namespace qn {

namespace {
QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
// In C++ -1 % 60 is -1; adding n and taking the remainder again gives 59.
int positiveModulo(int a, int n) {
    return ((a % n) + n) % n;
}
} // namespace

QString DtTimeValue::text() const {
    return twoDigits(hour) + QLatin1Char(':') + twoDigits(minute) + QLatin1Char(':') +
           twoDigits(second);
}

QString dtTimeSegmentName(DtTimeSegment segment) {
    switch (segment) {
    case DtTimeSegment::hour:
        return QStringLiteral("hour");
    case DtTimeSegment::minute:
        return QStringLiteral("minute");
    case DtTimeSegment::second:
        return QStringLiteral("second");
    case DtTimeSegment::period:
        return QStringLiteral("period");
    }
    return {};
}

DtSegmentRange dtSegmentRange(DtTimeSegment segment, bool use24Hour) {
    switch (segment) {
    case DtTimeSegment::hour:
        return use24Hour ? DtSegmentRange{0, 23} : DtSegmentRange{1, 12};
    case DtTimeSegment::minute:
    case DtTimeSegment::second:
        return {0, 59};
    case DtTimeSegment::period:
        return {0, 1};
    }
    return {};
}

int dtSegmentNumber(const DtTimeValue &value, DtTimeSegment segment, bool use24Hour) {
    switch (segment) {
    case DtTimeSegment::hour:
        if (use24Hour)
            return value.hour;
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        return value.hour % 12 == 0 ? 12 : value.hour % 12;
    case DtTimeSegment::minute:
        return value.minute;
    case DtTimeSegment::second:
        return value.second;
    case DtTimeSegment::period:
        return value.hour >= 12 ? 1 : 0;
    }
    return 0;
}

// Does not check n, so callers must keep it within dtSegmentRange.
DtTimeValue dtWithSegment(const DtTimeValue &value, DtTimeSegment segment, int n, bool use24Hour) {
    DtTimeValue next = value;
    switch (segment) {
    case DtTimeSegment::hour:
        // The 12-hour clock keeps the half of the day: at 15:00, n = 12 gives 0 + 12, which is
        // noon.
        if (use24Hour)
            next.hour = n;
        else
            next.hour = value.hour >= 12 ? (n % 12) + 12 : n % 12;
        break;
    case DtTimeSegment::minute:
        next.minute = n;
        break;
    case DtTimeSegment::second:
        next.second = n;
        break;
    case DtTimeSegment::period:
        // From 15:00, n = 0 gives 3 and n = 1 gives 15 again.
        next.hour = (value.hour % 12) + 12 * n;
        break;
    }
    return next;
}

DtTimeValue dtStepSegment(const DtTimeValue &value, DtTimeSegment segment, int delta,
                          bool use24Hour) {
    const DtSegmentRange range = dtSegmentRange(segment, use24Hour);
    const int current = dtSegmentNumber(value, segment, use24Hour);
    // Counts from the minimum so that 12 steps up to 1. Nothing carries over: minute 59 becomes 0
    // and the hour stays.
    const int n = range.minimum + positiveModulo(current - range.minimum + delta, range.size());
    return dtWithSegment(value, segment, n, use24Hour);
}

DtTypedDigit dtTypeDigit(const DtTimeValue &value, DtTimeSegment segment, const QString &buffer,
                         int digit, bool use24Hour) {
    const DtSegmentRange range = dtSegmentRange(segment, use24Hour);
    QString text = buffer + QString::number(digit);
    int v = text.toInt();
    // A second digit that overshoots starts a new number: 2 then 5 in a 24-hour hour gives 5, not
    // 25.
    if (text.size() >= 2 && v > range.maximum) {
        text = QString::number(digit);
        v = digit;
    }
    DtTypedDigit result;
    // Also complete when no second digit could fit: 6 in a minute, as 60 > 59, while 5 waits.
    result.complete = text.size() >= 2 || v * 10 > range.maximum;
    // A 0 in a 12-hour hour yields no value but stays in the buffer, so 0 then 9 gives 9.
    if (v >= range.minimum && v <= range.maximum)
        result.value = dtWithSegment(value, segment, v, use24Hour);
    if (!result.complete)
        result.buffer = text;
    return result;
}

std::vector<DtTimeSegment> dtTimeSegments(bool use24Hour, bool showSeconds, bool periodFirst) {
    std::vector<DtTimeSegment> segments{DtTimeSegment::hour, DtTimeSegment::minute};
    if (showSeconds)
        segments.push_back(DtTimeSegment::second);
    if (!use24Hour) {
        if (periodFirst)
            segments.insert(segments.begin(), DtTimeSegment::period);
        else
            segments.push_back(DtTimeSegment::period);
    }
    return segments;
}

} // namespace qn
