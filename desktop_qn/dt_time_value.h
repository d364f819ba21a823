#pragma once

#include "desktop_qn/dt_button_kind.h"

#include <QString>
#include <optional>
#include <vector>

namespace qn {

// A time of day.
struct DtTimeValue {
    int hour = 0;   // 0 to 23
    int minute = 0; // 0 to 59
    int second = 0; // 0 to 59
    friend bool operator==(const DtTimeValue &, const DtTimeValue &) = default;
    // "07:05:00".
    QString text() const;
};

// The member's name ("hour").
QString dtTimeSegmentName(DtTimeSegment segment);

struct DtSegmentRange {
    int minimum = 0;
    int maximum = 0;
    int size() const { return maximum - minimum + 1; }
};

// Hour 1 to 12 on the 12-hour clock, 0 to 23 otherwise; minute and second
// 0 to 59; period 0 (AM) to 1 (PM).
DtSegmentRange dtSegmentRange(DtTimeSegment segment, bool use24Hour);
// The segment's number: the 12-hour hour is hour mod 12 with 0 shown as 12;
// the period is 1 from noon on.
int dtSegmentNumber(const DtTimeValue &value, DtTimeSegment segment, bool use24Hour);
// The value with the segment set to n. The 12-hour hour keeps the period.
DtTimeValue dtWithSegment(const DtTimeValue &value, DtTimeSegment segment, int n, bool use24Hour);
// The segment stepped by delta, wrapping around its range.
DtTimeValue dtStepSegment(const DtTimeValue &value, DtTimeSegment segment, int delta,
                          bool use24Hour);

// One digit typed into a segment.
struct DtTypedDigit {
    // The new value when the typed number lies within the segment's range.
    std::optional<DtTimeValue> value;
    // The text typed so far; cleared when the segment is complete.
    QString buffer;
    // No further digit could follow: focus moves on.
    bool complete = false;
};
// buffer is what was typed into this segment before ("" when it belongs to
// another segment).
DtTypedDigit dtTypeDigit(const DtTimeValue &value, DtTimeSegment segment, const QString &buffer,
                         int digit, bool use24Hour);

// Segments in display order: hour, minute, second when shown; on the 12-hour
// clock the period after them, or before them when periodFirst.
std::vector<DtTimeSegment> dtTimeSegments(bool use24Hour, bool showSeconds, bool periodFirst);

} // namespace qn
