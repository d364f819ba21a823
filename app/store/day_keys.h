#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>

#include "app/store/local_date_time.h"

namespace qn {

// A fresh identifier: 16 bytes of the system's secure random source as 32 lower-case
// hexadecimal digits.
QString newUid();
bool isUid(const QString &text);

// The day key of a date: year-month-day, zero-padded (2025-01-31, 0987-03-05).
QString dayKeyOf(const QDate &date);
QString dayKeyOf(const LocalDateTime &t);
// Strict: ^\d{4}-\d{2}-\d{2}$ naming a real date; otherwise a FormatError "dia inválido".
QDate parseDayKey(const QString &text);

LocalDateTime truncateToSeconds(const LocalDateTime &t);
LocalDateTime todayStart();
LocalDateTime dayStart(const LocalDateTime &t);
// Midnight of the calendar day n days after t's day.
LocalDateTime addDays(const LocalDateTime &t, int n);
// Whole calendar days from a's day to b's day; daylight-saving changes do not count.
std::int64_t daysBetween(const LocalDateTime &a, const LocalDateTime &b);

// Stored times cover the years 1 to 9999 (as if in UTC). A stored value beyond
// them, which no write of ours makes, reads as the nearest bound, so what is
// shown is what a later write stores: never a silent 1970.
inline constexpr std::int64_t kMinTimeSql = -62135596800; // 0001-01-01T00:00:00
inline constexpr std::int64_t kMaxTimeSql = 253402300799; // 9999-12-31T23:59:59
std::int64_t clampTimeSql(std::int64_t seconds);

// entry_at: the wall clock read as if it were UTC, in whole seconds.
std::int64_t entryAtToSql(const LocalDateTime &t);
LocalDateTime entryAtFromSql(std::int64_t seconds);

// created_at / updated_at: instants as whole seconds since the epoch.
std::int64_t instantToSql(const QDateTime &t);
QDateTime instantFromSql(std::int64_t seconds);

} // namespace qn
