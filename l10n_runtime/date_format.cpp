#include "l10n_runtime/date_format.h"

#include "l10n_runtime/icu_locale_name.h"

#include <QHashFunctions>
#include <QSet>
#include <QTimeZone>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unordered_map>
#include <utility>

namespace qn {
namespace {

std::atomic<bool> s_esperantoRegistered{false};

icu::UnicodeString toIcu(const QString &text) {
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text) {
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

bool isEsperanto(const QString &localeName) {
    return localeName == u"eo" || localeName.startsWith(u"eo_");
}

// The time zone a QDateTime's fields are meant in.
icu::TimeZone *zoneFor(const QDateTime &value) {
    switch (value.timeSpec()) {
    case Qt::UTC:
        return icu::TimeZone::getGMT()->clone();
    case Qt::OffsetFromUTC:
        return new icu::SimpleTimeZone(value.offsetFromUtc() * 1000, icu::UnicodeString(u"GMT"));
    case Qt::TimeZone: {
        const QByteArray id = value.timeZone().id();
        return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData()));
    }
    case Qt::LocalTime:
        break;
    }
    return icu::TimeZone::createDefault();
}

std::vector<icu::UnicodeString> toIcuList(const QStringList &list, bool leadingBlank = false) {
    std::vector<icu::UnicodeString> out;
    if (leadingBlank)
        out.emplace_back();
    for (const QString &s : list)
        out.push_back(toIcu(s));
    return out;
}

// Symbols of our own for Esperanto, on an English base for the entries we do not set
// (zone names, the fractional-second forms), which nothing of ours shows.
std::unique_ptr<icu::DateFormatSymbols> esperantoIcuSymbols() {
    using S = icu::DateFormatSymbols;
    const EsperantoDateSymbols &eo = esperantoDateSymbols();
    UErrorCode status = U_ZERO_ERROR;
    auto symbols = std::make_unique<S>(icu::Locale("en"), status);
    const auto eras = toIcuList(eo.eras);
    const auto eraNames = toIcuList(eo.eraNames);
    symbols->setEras(eras.data(), int32_t(eras.size()));
    symbols->setEraNames(eraNames.data(), int32_t(eraNames.size()));
    symbols->setNarrowEras(eras.data(), int32_t(eras.size()));
    const auto months = toIcuList(eo.months);
    const auto shortMonths = toIcuList(eo.shortMonths);
    const auto narrowMonths = toIcuList(eo.narrowMonths);
    const auto weekdays = toIcuList(eo.weekdays, true);
    const auto shortWeekdays = toIcuList(eo.shortWeekdays, true);
    const auto narrowWeekdays = toIcuList(eo.narrowWeekdays, true);
    for (auto context : {S::FORMAT, S::STANDALONE}) {
        symbols->setMonths(months.data(), 12, context, S::WIDE);
        symbols->setMonths(shortMonths.data(), 12, context, S::ABBREVIATED);
        symbols->setMonths(narrowMonths.data(), 12, context, S::NARROW);
        symbols->setWeekdays(weekdays.data(), 8, context, S::WIDE);
        symbols->setWeekdays(shortWeekdays.data(), 8, context, S::ABBREVIATED);
        symbols->setWeekdays(shortWeekdays.data(), 8, context, S::SHORT);
        symbols->setWeekdays(narrowWeekdays.data(), 8, context, S::NARROW);
    }
    const auto quarters = toIcuList(eo.quarters);
    const auto shortQuarters = toIcuList(eo.shortQuarters);
    for (auto context : {S::FORMAT, S::STANDALONE}) {
        symbols->setQuarters(quarters.data(), 4, context, S::WIDE);
        symbols->setQuarters(shortQuarters.data(), 4, context, S::ABBREVIATED);
    }
    const auto amPms = toIcuList(eo.amPms);
    symbols->setAmPmStrings(amPms.data(), int32_t(amPms.size()));
    return symbols;
}

QString esperantoPattern(const QString &skeleton) {
    for (const auto &[from, to] : esperantoDatePatterns()) {
        if (from == skeleton)
            return to;
    }
    // A skeleton outside the table is taken as a pattern, as the date formatter does.
    return skeleton;
}

// Pattern generators are costly to build and safe to reuse on one thread.
icu::DateTimePatternGenerator *generatorFor(const QString &localeName) {
    thread_local std::map<QString, std::unique_ptr<icu::DateTimePatternGenerator>> cache;
    auto found = cache.find(localeName);
    if (found != cache.end())
        return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = icuLocaleName(localeName);
    if (name.isEmpty())
        return nullptr;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(name.constData()), status));
    if (U_FAILURE(status))
        generator.reset();
    return cache.emplace(localeName, std::move(generator)).first->second.get();
}

// A formatter for a locale and a pattern, or null when ICU refuses them.
std::unique_ptr<icu::SimpleDateFormat> makeFormatter(const QString &pattern,
                                                     const QString &dateLocale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::SimpleDateFormat> formatter;
    if (isEsperanto(dateLocale)) {
        // The formatter copies the symbols; one set per thread is enough.
        thread_local const std::unique_ptr<icu::DateFormatSymbols> esperantoSymbols =
            esperantoIcuSymbols();
        // Built on "en" for its Gregorian calendar and Latin digits: with the
        // symbols alone ICU would take both from the process locale (a Thai
        // process gives Buddhist years, a Persian one Persian digits).
        formatter =
            std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), icu::Locale("en"), status);
        if (U_SUCCESS(status))
            formatter->setDateFormatSymbols(*esperantoSymbols);
    } else {
        const QByteArray name = icuLocaleName(dateLocale);
        if (name.isEmpty())
            return nullptr;
        formatter = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern),
                                                            icu::Locale(name.constData()), status);
    }
    if (U_FAILURE(status))
        return nullptr;
    return formatter;
}

using FormatKey = std::pair<QString, QString>; // the date locale and the pattern or skeleton

// A date in a fixed zone formats the same every time: a view that renders again (the
// month's 42 day names, once with the month's moods and once without) takes the text
// formatted before, on any thread, instead of ICU's 10 µs a date. A date in the system's
// zone, which can change while the program runs, is formatted anew each time.
struct FormattedKey {
    QString locale;
    QString pattern;
    qint64 msecs = 0;
    int offset = 0; // seconds east of UTC
    friend bool operator==(const FormattedKey &, const FormattedKey &) = default;
};

struct FormattedKeyHash {
    std::size_t operator()(const FormattedKey &k) const {
        return qHashMulti(0, k.locale, k.pattern, k.msecs, k.offset);
    }
};

// What every thread shares: the best pattern of each skeleton, which never changes for a
// locale, the formatters made ahead on one thread for the first thread that formats
// with them to take and keep, since a formatter is used by one thread at a time, and the
// texts of dates in fixed zones.
struct SharedFormats {
    std::mutex lock;
    std::map<FormatKey, QString> patterns;
    std::map<FormatKey, std::unique_ptr<icu::SimpleDateFormat>> madeAhead;
    std::unordered_map<FormattedKey, QString, FormattedKeyHash> texts;
};

SharedFormats &sharedFormats() {
    static SharedFormats shared;
    return shared;
}

std::unique_ptr<icu::SimpleDateFormat> takeFormatterMadeAhead(const FormatKey &key) {
    SharedFormats &shared = sharedFormats();
    const std::lock_guard guard(shared.lock);
    auto found = shared.madeAhead.find(key);
    if (found == shared.madeAhead.end())
        return nullptr;
    std::unique_ptr<icu::SimpleDateFormat> formatter = std::move(found->second);
    shared.madeAhead.erase(found);
    return formatter;
}

// Formatters are costly to build (a month's 42 day names built one each took 5 ms) and
// safe to reuse on one thread; the few patterns and locales a run uses stay cached.
icu::SimpleDateFormat *formatterFor(const QString &pattern, const QString &dateLocale) {
    thread_local std::map<FormatKey, std::unique_ptr<icu::SimpleDateFormat>> cache;
    FormatKey key{dateLocale, pattern};
    if (auto found = cache.find(key); found != cache.end())
        return found->second.get();
    // Bounded for a caller that formats with ever new patterns.
    if (cache.size() >= 256)
        cache.clear();
    std::unique_ptr<icu::SimpleDateFormat> formatter = takeFormatterMadeAhead(key);
    if (!formatter)
        formatter = makeFormatter(pattern, dateLocale);
    return cache.emplace(std::move(key), std::move(formatter)).first->second.get();
}

QString format(const QDateTime &value, const QString &pattern, const QString &dateLocale) {
    const Qt::TimeSpec spec = value.timeSpec();
    const bool fixed = spec == Qt::UTC || spec == Qt::OffsetFromUTC;
    SharedFormats &shared = sharedFormats();
    FormattedKey key;
    if (fixed) {
        key = {dateLocale, pattern, value.toMSecsSinceEpoch(), value.offsetFromUtc()};
        const std::lock_guard guard(shared.lock);
        if (auto found = shared.texts.find(key); found != shared.texts.end())
            return found->second;
    }
    icu::SimpleDateFormat *formatter = formatterFor(pattern, dateLocale);
    if (!formatter)
        return {};
    formatter->adoptTimeZone(zoneFor(value));
    icu::UnicodeString out;
    formatter->format(static_cast<UDate>(value.toMSecsSinceEpoch()), out);
    QString text = fromIcu(out);
    if (fixed) {
        const std::lock_guard guard(shared.lock);
        // Bounded: a scroll through years of days starts it anew.
        if (shared.texts.size() >= 4096)
            shared.texts.clear();
        shared.texts.emplace(std::move(key), text);
    }
    return text;
}

QDateTime midnight(const QDate &date) {
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

} // namespace

const EsperantoDateSymbols &esperantoDateSymbols() {
    static const EsperantoDateSymbols symbols{
        QStringLiteral("eo"),
        {QStringLiteral("aK"), QStringLiteral("pK")},
        {QStringLiteral(u"antaŭ Kristo"), QStringLiteral("post Kristo")},
        {"J", "F", "M", "A", "M", "J", "J", "A", "S", "O", "N", "D"},
        {"januaro", "februaro", "marto", "aprilo", "majo", "junio", "julio",
         QStringLiteral(u"aŭgusto"), "septembro", "oktobro", "novembro", "decembro"},
        {"jan", "feb", "mar", "apr", "maj", "jun", "jul", QStringLiteral(u"aŭg"), "sep", "okt",
         "nov", "dec"},
        {QStringLiteral(u"dimanĉo"), "lundo", "mardo", "merkredo", QStringLiteral(u"ĵaŭdo"),
         "vendredo", "sabato"},
        {"di", "lu", "ma", "me", QStringLiteral(u"ĵa"), "ve", "sa"},
        {"D", "L", "M", "M", QStringLiteral(u"Ĵ"), "V", "S"},
        {"K1", "K2", "K3", "K4"},
        {"1-a kvaronjaro", "2-a kvaronjaro", "3-a kvaronjaro", "4-a kvaronjaro"},
        {"atm", "ptm"},
    };
    return symbols;
}

const QList<std::pair<QString, QString>> &esperantoDatePatterns() {
    // Every hour skeleton, "j" included, takes the 24-hour clock.
    static const QList<std::pair<QString, QString>> patterns = {
        {"d", "d"},
        {"E", "ccc"},
        {"Ed", "E d"},
        {"Ehm", "E HH:mm"},
        {"EHm", "E HH:mm"},
        {"Ehms", "E HH:mm:ss"},
        {"EHms", "E HH:mm:ss"},
        {"Gy", "y G"},
        {"GyMMM", "MMM y G"},
        {"GyMMMd", "d MMM y G"},
        {"GyMMMEd", "E, d MMM y G"},
        {"h", "HH"},
        {"H", "HH"},
        {"j", "HH"},
        {"hm", "HH:mm"},
        {"Hm", "HH:mm"},
        {"jm", "HH:mm"},
        {"hms", "HH:mm:ss"},
        {"Hms", "HH:mm:ss"},
        {"jms", "HH:mm:ss"},
        {"hmsv", "HH:mm:ss v"},
        {"Hmsv", "HH:mm:ss v"},
        {"hmv", "HH:mm v"},
        {"Hmv", "HH:mm v"},
        {"jmv", "HH:mm v"},
        {"jmz", "HH:mm z"},
        {"jz", "HH z"},
        {"m", "m"},
        {"ms", "mm:ss"},
        {"s", "s"},
        {"v", "v"},
        {"z", "z"},
        {"zzzz", "zzzz"},
        {"ZZZZ", "ZZZZ"},
        {"M", "L"},
        {"Md", "MM-dd"},
        {"MEd", "E, MM-dd"},
        {"MMM", "LLL"},
        {"MMMM", "LLLL"},
        {"MMMd", "d MMM"},
        {"MMMEd", "E, d MMM"},
        {"MMMMd", "'la' d-'a' 'de' MMMM"},
        {"MMMMEEEEd", "EEEE, 'la' d-'a' 'de' MMMM"},
        {"y", "y"},
        {"yM", "y-MM"},
        {"yMd", "y-MM-dd"},
        {"yMEd", "E, y-MM-dd"},
        {"yMMM", "MMM y"},
        {"yMMMd", "d MMM y"},
        {"yMMMEd", "E, d MMM y"},
        {"yMMMM", "MMMM y"},
        {"yMMMMd", "'la' d-'a' 'de' MMMM y"},
        {"yMMMMEEEEd", "EEEE, 'la' d-'a' 'de' MMMM y"},
        {"yQQQ", "QQQ y"},
        {"yQQQQ", "QQQQ y"},
        {"Q", "Q"},
        {"QQQ", "QQQ"},
        {"QQQQ", "QQQQ"},
    };
    return patterns;
}

void registerEsperantoDateFormats() {
    // The registration checks that the symbols belong to the locale they go under.
    if (esperantoDateSymbols().localeName != u"eo")
        return;
    s_esperantoRegistered = true;
}

bool dateFormatterKnows(const QString &localeName) {
    if (localeName.isEmpty())
        return false;
    if (isEsperanto(localeName))
        return localeName == u"eo" && s_esperantoRegistered;
    // Asked with every date formatted; ICU lists some 800 locales.
    static const QSet<QString> available = [] {
        QSet<QString> names;
        int32_t count = 0;
        const icu::Locale *locales = icu::DateFormat::getAvailableLocales(count);
        names.reserve(count);
        for (int32_t i = 0; i < count; ++i)
            names.insert(QString::fromLatin1(locales[i].getName()));
        return names;
    }();
    return available.contains(localeName);
}

QString dateLocaleName(const QString &localeName) {
    return dateFormatterKnows(localeName) ? localeName : QStringLiteral("en");
}

QString datePatternForSkeleton(const QString &skeleton, const QString &localeName) {
    const QString locale = dateLocaleName(localeName);
    if (isEsperanto(locale))
        return esperantoPattern(skeleton);
    SharedFormats &shared = sharedFormats();
    FormatKey key{locale, skeleton};
    {
        const std::lock_guard guard(shared.lock);
        if (auto found = shared.patterns.find(key); found != shared.patterns.end())
            return found->second;
    }
    icu::DateTimePatternGenerator *generator = generatorFor(locale);
    if (!generator)
        return skeleton;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    const QString best = U_FAILURE(status) ? skeleton : fromIcu(pattern);
    const std::lock_guard guard(shared.lock);
    if (shared.patterns.size() >= 256)
        shared.patterns.clear();
    shared.patterns.emplace(std::move(key), best);
    return best;
}

void prepareDateFormats(const QStringList &skeletons, const QStringList &patterns,
                        const QString &localeName) {
    const QString locale = dateLocaleName(localeName);
    SharedFormats &shared = sharedFormats();
    QStringList made = patterns;
    for (const QString &skeleton : skeletons)
        made << datePatternForSkeleton(skeleton, locale);
    for (const QString &pattern : made) {
        if (pattern.isEmpty())
            continue;
        FormatKey key{locale, pattern};
        {
            const std::lock_guard guard(shared.lock);
            if (shared.madeAhead.contains(key))
                continue;
        }
        std::unique_ptr<icu::SimpleDateFormat> formatter = makeFormatter(pattern, locale);
        if (!formatter)
            continue;
        const std::lock_guard guard(shared.lock);
        // Bounded like a thread's own formatters.
        if (shared.madeAhead.size() < 256)
            shared.madeAhead.emplace(std::move(key), std::move(formatter));
    }
}

QString formatDateSkeleton(const QDateTime &value, const QString &skeleton,
                           const QString &localeName) {
    const QString locale = dateLocaleName(localeName);
    return format(value, datePatternForSkeleton(skeleton, locale), locale);
}

QString formatDateSkeleton(const QDate &value, const QString &skeleton, const QString &localeName) {
    return formatDateSkeleton(midnight(value), skeleton, localeName);
}

QString formatDatePattern(const QDateTime &value, const QString &pattern,
                          const QString &localeName) {
    return format(value, pattern, dateLocaleName(localeName));
}

QString formatDatePattern(const QDate &value, const QString &pattern, const QString &localeName) {
    return formatDatePattern(midnight(value), pattern, localeName);
}

QString weekdayHeaderPattern(const QString &localeName) {
    const QString language = localeName.section(u'_', 0, 0);
    // ICU's short Polish forms have three letters; calendars print two, our own.
    if (language == u"pl")
        return {};
    if (language == u"ru" || language == u"uk")
        return QStringLiteral("cccccc");
    return QStringLiteral("EEEEE");
}

QString weekdayHeader(const QDate &day, const QString &localeName) {
    const QString pattern = weekdayHeaderPattern(localeName);
    if (pattern.isEmpty()) {
        static const char16_t *const kPolish[] = {u"Pn", u"Wt", u"Śr", u"Cz", u"Pt", u"So", u"Nd"};
        return QString::fromUtf16(kPolish[day.dayOfWeek() - 1]);
    }
    QString text = formatDatePattern(day, pattern, localeName);
    // The short forms are lower case in Russian and Ukrainian.
    if (pattern == u"cccccc" && !text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace qn
