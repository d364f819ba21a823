/*
 * Decides what the tag field and the picker's calendar do, with no widget involved. Tag names and
 * query are folded alike and compared; the matching positions then give both the list and the
 * action of Enter. The calendar part moves a selection by keys, and each move passes through
 * selectDay(), which holds the day at today or earlier.
 */
#include "app/editor/editor_choosers.h"

#include <Qt>

#include "app/store/text_fold.h"

namespace qn {

// An empty term matches every name but is never an exact match. Of several names that fold alike,
// the first counts as the exact one.
TagMatches tagMatchesOf(const std::vector<QString> &foldedNames, const QString &queryText) {
    TagMatches m;
    const QString trimmed = queryText.trimmed();
    m.blank = trimmed.isEmpty();
    m.term = foldText(trimmed);
    const int count = static_cast<int>(foldedNames.size());
    m.positions.reserve(m.term.isEmpty() ? std::size_t(count) : 0);
    for (int i = 0; i < count; ++i) {
        const QString &folded = foldedNames[std::size_t(i)];
        if (m.term.isEmpty() || folded.contains(m.term))
            m.positions.push_back(i);
        if (!m.firstExact && !m.term.isEmpty() && folded == m.term)
            m.firstExact = i;
    }
    return m;
}

namespace {

std::vector<QString> foldedNamesOf(const std::vector<Tag> &tags) {
    std::vector<QString> folded;
    folded.reserve(tags.size());
    for (const Tag &tag : tags)
        folded.push_back(foldText(tag.name));
    return folded;
}

} // namespace

TagQuery tagQueryOf(const std::vector<Tag> &tags, const QString &queryText) {
    const TagMatches m = tagMatchesOf(foldedNamesOf(tags), queryText);
    TagQuery q;
    q.term = m.term;
    q.exactMatch = m.exactMatch();
    for (const int i : m.positions)
        q.matches.push_back(tags[std::size_t(i)]);
    return q;
}

// An exact match wins, then a sole match; otherwise Enter creates a tag. With folded names work,
// workout and home, "work" selects the first, "worko" the second, and "wo" creates, since two
// match. The tags must be in the order m was built from, as its positions index them.
TagEnterAction tagEnterActionOf(const std::vector<Tag> &tags, const TagMatches &m) {
    if (m.blank)
        return {};
    if (m.positions.empty() || (!m.exactMatch() && m.positions.size() != 1))
        return {TagEnterAction::create, 0};
    const int target = m.exactMatch() ? *m.firstExact : m.positions.front();
    return {TagEnterAction::select, tags[std::size_t(target)].id};
}

TagEnterAction tagEnterActionOf(const std::vector<Tag> &tags, const QString &queryText) {
    return tagEnterActionOf(tags, tagMatchesOf(foldedNamesOf(tags), queryText));
}

DayTimeSelection DayTimeSelection::starting(QDate initial, QDate today) {
    DayTimeSelection s;
    s.today = today;
    s.selectedDay = initial;
    s.shownMonth = QDate(initial.year(), initial.month(), 1);
    return s;
}

// Seven days on from two days before today would be five days after it, so the selection stops at
// today instead.
void DayTimeSelection::selectDay(QDate day) {
    if (day > today)
        day = today;
    selectedDay = day;
    shownMonth = QDate(day.year(), day.month(), 1);
}

namespace {

// Goes by way of the first of the month, then cuts the day to the month's length: 31 March one
// month back is 28 February, or 29 in a leap year.
QDate monthStep(QDate day, int months) {
    const QDate first = QDate(day.year(), day.month(), 1).addMonths(months);
    return QDate(first.year(), first.month(), std::min(day.day(), first.daysInMonth()));
}

} // namespace

// A move cut short at today still counts as handled, so the calendar does not pass the key on.
DayTimeKeyResult handleDayTimeKey(DayTimeSelection &s, DayTimeKey key) {
    if (key.release || key.commandOrControlOrAlt)
        return DayTimeKeyResult::ignored;
    // QDate counts calendar days, so a daylight-saving change never shifts the day.
    switch (key.key) {
    case Qt::Key_Left:
        s.selectDay(s.selectedDay.addDays(-1));
        return DayTimeKeyResult::handled;
    case Qt::Key_Right:
        s.selectDay(s.selectedDay.addDays(1));
        return DayTimeKeyResult::handled;
    case Qt::Key_Up:
        s.selectDay(s.selectedDay.addDays(-7));
        return DayTimeKeyResult::handled;
    case Qt::Key_Down:
        s.selectDay(s.selectedDay.addDays(7));
        return DayTimeKeyResult::handled;
    case Qt::Key_PageUp:
        s.selectDay(monthStep(s.selectedDay, -1));
        return DayTimeKeyResult::handled;
    case Qt::Key_PageDown:
        s.selectDay(monthStep(s.selectedDay, 1));
        return DayTimeKeyResult::handled;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return DayTimeKeyResult::apply;
    default:
        return DayTimeKeyResult::ignored;
    }
}

} // namespace qn
