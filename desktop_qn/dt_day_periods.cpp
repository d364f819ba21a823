#include "desktop_qn/dt_day_periods.h"

#include <QHash>
#include <memory>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>

namespace qn {

namespace {
QHash<QString, DtDayPeriods> &registered() {
    static QHash<QString, DtDayPeriods> table;
    return table;
}

// ICU's answers by locale name: building a pattern generator takes a while,
// and a time field asks on every paint.
QHash<QString, DtDayPeriods> &fromIcuCache() {
    static QHash<QString, DtDayPeriods> table;
    return table;
}

QString fromIcu(const icu::UnicodeString &text) {
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Whether a date pattern's first period letter comes before its first hour
// letter; quoted text is skipped.
bool periodBeforeHour(const QString &pattern) {
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == QLatin1Char('a') || c == QLatin1Char('b') || c == QLatin1Char('B'))
            return true;
        if (c == QLatin1Char('h') || c == QLatin1Char('K') || c == QLatin1Char('H') ||
            c == QLatin1Char('k'))
            return false;
    }
    return false;
}
// The name as ICU may take it: cut, as ICU aborts on a long one, and none (empty)
// when it holds anything but ASCII letters, digits and "_-@=;.".
QByteArray icuSafeName(const QString &localeName) {
    constexpr qsizetype kLongest = 64; // real names ("sr_Latn_RS@numbers=latn") are far shorter
    QByteArray out;
    for (const QChar c : QStringView(localeName).left(kLongest)) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                             (u >= '0' && u <= '9') || u == '_' || u == '-' || u == '@' ||
                             u == '=' || u == ';' || u == '.';
        if (!allowed)
            return {};
        out.append(char(u == '-' ? '_' : u));
    }
    return out;
}
} // namespace

void registerDtDayPeriods(const QString &language, const DtDayPeriods &periods) {
    registered().insert(language, periods);
    fromIcuCache().clear();
}

DtDayPeriods dtDayPeriodsFor(const QString &localeName) {
    if (auto cached = fromIcuCache().constFind(localeName); cached != fromIcuCache().constEnd())
        return *cached;
    DtDayPeriods periods{QStringLiteral("AM"), QStringLiteral("PM"), false};
    const QByteArray name = icuSafeName(localeName);
    if (name.isEmpty())
        return periods;
    // Canonical form: deprecated language codes replaced, "-" read as "_".
    const icu::Locale locale = icu::Locale::createCanonical(name.constData());
    // A name ICU cannot take (a language of a dozen letters, say) is bogus, and the
    // pattern generator crashes on a bogus locale.
    if (locale.isBogus())
        return periods;
    const QString language = QString::fromLatin1(locale.getLanguage());
    if (auto found = registered().constFind(language); found != registered().constEnd())
        return *found;

    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(locale, status);
    if (U_SUCCESS(status)) {
        int32_t count = 0;
        const icu::UnicodeString *amPm = symbols.getAmPmStrings(count);
        if (amPm && count >= 2) {
            periods.am = fromIcu(amPm[0]);
            periods.pm = fromIcu(amPm[1]);
        }
    }
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_SUCCESS(status) && generator) {
        const icu::UnicodeString pattern =
            generator->getBestPattern(icu::UnicodeString(u"hm"), status);
        if (U_SUCCESS(status))
            periods.periodFirst = periodBeforeHour(fromIcu(pattern));
    }
    if (language == u"ja" || language == u"zh" || language == u"ko")
        periods.periodFirst = true;
    if (fromIcuCache().size() >= 64)
        fromIcuCache().clear(); // a flood of distinct names must not grow it for good
    fromIcuCache().insert(localeName, periods);
    return periods;
}

} // namespace qn
