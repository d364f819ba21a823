#include "app/store/entry_text.h"

#include <memory>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "app/store/day_keys.h"

namespace qn {
namespace {

QString fromIcu(const icu::UnicodeString &s) {
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(s.getBuffer()), s.length());
}

icu::UnicodeString toIcu(const QString &s) {
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

// The wall clock is formatted in GMT from its as-if-UTC seconds, so no zone shifts it.
QString formatWith(const icu::UnicodeString &pattern, const icu::Locale &locale, const LocalDateTime &at) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status))
        return {};
    format.adoptTimeZone(icu::TimeZone::createTimeZone("GMT"));
    icu::UnicodeString out;
    format.format(UDate(entryAtToSql(at)) * 1000.0, out);
    return fromIcu(out);
}

icu::Locale localeOf(const EntryTextFormatter &f) {
    return icu::Locale::createCanonical(f.localeName.toUtf8().constData());
}

} // namespace

QString formatEntryDay(const EntryTextFormatter &f, const LocalDateTime &at) {
    const icu::Locale locale = localeOf(f);
    const bool thisYear = f.now.isValid() && LocalDateTime::fromLocal(f.now).date.year() == at.date.year();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return dayKeyOf(at);
    const icu::UnicodeString pattern =
        generator->getBestPattern(thisYear ? icu::UnicodeString("MMMEd") : icu::UnicodeString("yMMMEd"), status);
    if (U_FAILURE(status))
        return dayKeyOf(at);
    return formatWith(pattern, locale, at);
}

QString formatEntryTime(const EntryTextFormatter &f, const LocalDateTime &at) {
    return formatWith(toIcu(f.timeFormat == TimeFormat::full ? QStringLiteral("HH:mm")
                                                              : QStringLiteral("hh:mm a")),
                      localeOf(f), at);
}

QString formatEntryText(const EntryTextFormatter &f, const QString &content, const LocalDateTime &at,
                        const std::optional<QString> &question, const QString &title) {
    const QString t = title.trimmed();
    const QString q = question.value_or(QString()).trimmed();
    const QString c = content.trimmed();
    if (t.isEmpty() && c.isEmpty())
        return {};
    const QString day = formatEntryDay(f, at);
    const QString time = formatEntryTime(f, at);
    const QString dateLine = f.entryDateLine ? f.entryDateLine(day, time) : day + QLatin1Char(' ') + time;
    QString head = t.isEmpty() ? dateLine : t + QLatin1Char('\n') + dateLine;
    QStringList blocks{head};
    if (!q.isEmpty())
        blocks << q;
    if (!c.isEmpty())
        blocks << c;
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace qn
