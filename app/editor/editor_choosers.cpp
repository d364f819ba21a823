#include "app/editor/editor_choosers.h"

#include <Qt>

#include "app/store/text_fold.h"

namespace qn {

TagQuery tagQueryOf(const std::vector<Tag> &tags, const QString &queryText) {
    TagQuery q;
    q.term = foldText(queryText.trimmed());
    for (const Tag &tag : tags) {
        const QString folded = foldText(tag.name);
        if (q.term.isEmpty() || folded.contains(q.term))
            q.matches.push_back(tag);
        if (!q.term.isEmpty() && folded == q.term)
            q.exactMatch = true;
    }
    return q;
}

TagEnterAction tagEnterActionOf(const std::vector<Tag> &tags, const QString &queryText) {
    if (queryText.trimmed().isEmpty())
        return {};
    const TagQuery q = tagQueryOf(tags, queryText);
    if (q.matches.empty() || (!q.exactMatch && q.matches.size() != 1))
        return {TagEnterAction::create, 0};
    if (!q.exactMatch)
        return {TagEnterAction::select, q.matches.front().id};
    for (const Tag &tag : tags)
        if (foldText(tag.name) == q.term)
            return {TagEnterAction::select, tag.id};
    return {};
}

DayTimeSelection DayTimeSelection::starting(QDate initial, QDate today) {
    DayTimeSelection s;
    s.today = today;
    s.selectedDay = initial;
    s.shownMonth = QDate(initial.year(), initial.month(), 1);
    return s;
}

void DayTimeSelection::selectDay(QDate day) {
    if (day > today)
        day = today;
    selectedDay = day;
    shownMonth = QDate(day.year(), day.month(), 1);
}

namespace {

QDate monthStep(QDate day, int months) {
    const QDate first = QDate(day.year(), day.month(), 1).addMonths(months);
    return QDate(first.year(), first.month(), std::min(day.day(), first.daysInMonth()));
}

} // namespace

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
