#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "app/store/local_date_time.h"
#include "app/store/qn_mood.h"
#include "core/time_format.h"

namespace qn {

// What formatting an entry as plain text needs from its view: the core catalogue's date
// line (day and time inserted once each), the interface locale, the user's time format
// and the current time.
struct EntryTextFormatter {
    std::function<QString(const QString &day, const QString &time)> entryDateLine;
    QString localeName = QStringLiteral("en");
    TimeFormat timeFormat = TimeFormat::full;
    QDateTime now;
};

// "MMMEd" in the current year, "yMMMEd" otherwise, in the formatter's locale.
QString formatEntryDay(const EntryTextFormatter &formatter, const LocalDateTime &at);
// "HH:mm" or "hh:mm a" in the formatter's locale.
QString formatEntryTime(const EntryTextFormatter &formatter, const LocalDateTime &at);

// Title and date line, then the question and the content, each block apart by a blank
// line; the empty text when title and content are both empty.
QString formatEntryText(const EntryTextFormatter &formatter, const QString &content,
                        const LocalDateTime &at, const std::optional<QString> &question,
                        const QString &title);

// The component catalogue's five mood names, by mood index (awful … great).
using MoodNames = std::array<QString, 5>;
inline QString moodLabel(const MoodNames &names, QnMood mood) {
    return names[size_t(moodIndex(mood))];
}

} // namespace qn
