#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <string_view>

#include "app/store/local_date_time.h"

namespace qn {

// The two date texts that travel in backups and sync records.

// "2025-01-31T20:15:03.000Z": the instant in UTC, milliseconds always, a sign and six
// year digits outside the years 0 to 9999.
QString toUtcIsoString(const QDateTime &instant);

// "2025-01-31T21:05", with ":ss" only when the seconds are not zero.
QString formatLocalDateTime(const LocalDateTime &at);

// The strict reader of a wall-clock text: a fraction and a zone are accepted and
// ignored, impossible dates give none. Whole seconds.
std::optional<LocalDateTime> parseWallTime(const QString &text);
// The same from UTF-8 bytes.
std::optional<LocalDateTime> parseWallTime(std::string_view utf8);

// An ISO-8601 date or date-time, none on any format error.
struct ParsedDate {
    QDate date;
    QTime time;                       // 00:00 when only a date was given
    std::optional<int> offsetSeconds; // none: no zone designator
    friend bool operator==(const ParsedDate &, const ParsedDate &) = default;
};
std::optional<ParsedDate> parseDateOrNull(const QString &text);

// The instant a text names; a text without zone is taken as UTC.
std::optional<QDateTime> parseInstantText(const QString &text);
// The same from UTF-8 bytes, trimmed first.
std::optional<QDateTime> parseInstantText(std::string_view utf8);

} // namespace qn
