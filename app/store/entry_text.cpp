#include "app/store/entry_text.h"

#include "app/store/day_keys.h"
#include "l10n_runtime/date_format.h"

namespace qn {
namespace {

// The wall clock as a UTC value, so that no zone shifts its fields.
QDateTime wallClock(const LocalDateTime &at) {
    return QDateTime(at.date, at.time, Qt::UTC);
}

} // namespace

// Through the app's own date runtime, so the copied text shows the date as the
// views do (Esperanto from the app's own data, Gregorian with Latin digits).
QString formatEntryDay(const EntryTextFormatter &f, const LocalDateTime &at) {
    if (!at.isValid())
        return dayKeyOf(at);
    const bool thisYear =
        f.now.isValid() && LocalDateTime::fromLocal(f.now).date.year() == at.date.year();
    const QString day = formatDateSkeleton(
        wallClock(at), thisYear ? QStringLiteral("MMMEd") : QStringLiteral("yMMMEd"), f.localeName);
    return day.isEmpty() ? dayKeyOf(at) : day;
}

QString formatEntryTime(const EntryTextFormatter &f, const LocalDateTime &at) {
    return formatDatePattern(wallClock(at),
                             f.timeFormat == TimeFormat::full ? QStringLiteral("HH:mm")
                                                              : QStringLiteral("hh:mm a"),
                             f.localeName);
}

QString formatEntryText(const EntryTextFormatter &f, const QString &content,
                        const LocalDateTime &at, const std::optional<QString> &question,
                        const QString &title) {
    const QString t = title.trimmed();
    const QString q = question.value_or(QString()).trimmed();
    const QString c = content.trimmed();
    if (t.isEmpty() && c.isEmpty())
        return {};
    const QString day = formatEntryDay(f, at);
    const QString time = formatEntryTime(f, at);
    const QString dateLine =
        f.entryDateLine ? f.entryDateLine(day, time) : day + QLatin1Char(' ') + time;
    QString head = t.isEmpty() ? dateLine : t + QLatin1Char('\n') + dateLine;
    QStringList blocks{head};
    if (!q.isEmpty())
        blocks << q;
    if (!c.isEmpty())
        blocks << c;
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace qn
