#pragma once

#include <QDate>
#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/store/journal_records.h"

namespace qn {

// The tag chooser's view of its query: what the list shows and what Enter does.
struct TagQuery {
    QString term;             // folded, trimmed at both ends
    std::vector<Tag> matches; // in list order
    bool exactMatch = false;  // among all tags, not only the matches
};
TagQuery tagQueryOf(const std::vector<Tag> &tags, const QString &queryText);

// The same over names folded once beforehand, one per tag in list order: the positions
// of the matches, and of the first tag whose folded name is the term.
struct TagMatches {
    bool blank = true; // the query trimmed is empty
    QString term;
    std::vector<int> positions;
    std::optional<int> firstExact;
    bool exactMatch() const { return firstExact.has_value(); }
};
TagMatches tagMatchesOf(const std::vector<QString> &foldedNames, const QString &queryText);

// Enter in the tag field.
struct TagEnterAction {
    enum Kind { nothing, create, select } kind = nothing;
    std::int64_t tagId = 0; // for select
};
TagEnterAction tagEnterActionOf(const std::vector<Tag> &tags, const QString &queryText);
TagEnterAction tagEnterActionOf(const std::vector<Tag> &tags, const TagMatches &matches);

// The day-and-time picker's calendar state; a day after today is never chosen.
struct DayTimeSelection {
    QDate selectedDay;
    QDate shownMonth; // first day of the month shown
    QDate today;

    static DayTimeSelection starting(QDate initial, QDate today);
    void selectDay(QDate day);
};

// What a key does in the picker's calendar.
enum class DayTimeKeyResult { ignored, handled, apply };
struct DayTimeKey {
    int key = 0;
    bool release = false;
    bool commandOrControlOrAlt = false;
};
DayTimeKeyResult handleDayTimeKey(DayTimeSelection &selection, DayTimeKey key);

} // namespace qn
