#include <gtest/gtest.h>

#include "l10n_runtime/date_format.h"
#include "l10n_runtime/plural.h"

#include <unicode/locid.h>

#include <thread>

namespace qn {
namespace {

const QDateTime kMonday(QDate(2025, 1, 6), QTime(21, 5), Qt::UTC);

struct DateRow {
    const char *skeleton;
    const char *expected;
};

TEST(EsperantoDates, SkeletonsGiveTheRegisteredPatterns) {
    registerEsperantoDateFormats();
    const DateRow rows[] = {
        {"MMMMEEEEd", "lundo, la 6-a de januaro"},
        {"yMMMMd", "la 6-a de januaro 2025"},
        {"yMMMMEEEEd", "lundo, la 6-a de januaro 2025"},
        {"yMd", "2025-01-06"},
        {"jm", "21:05"},
        {"Hm", "21:05"},
        {"hm", "21:05"},
        {"E", "lu"},
        {"MMMEd", "lu, 6 jan"},
        {"yMMMEd", "lu, 6 jan 2025"},
        {"MMMM", "januaro"},
        {"yQQQQ", "1-a kvaronjaro 2025"},
        {"GyMMMd", "6 jan 2025 pK"},
        // Outside the table a skeleton is taken as a pattern.
        {"EEEEE", "L"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(formatDateSkeleton(kMonday, row.skeleton, "eo"), QString::fromUtf8(row.expected))
            << row.skeleton;
}

TEST(EsperantoDates, PatternsUseTheEsperantoSymbols) {
    registerEsperantoDateFormats();
    const DateRow rows[] = {
        {"EEEEE", "L"},     {"EEEE", "lundo"}, {"hh:mm a", "09:05 ptm"},
        {"HH:mm", "21:05"}, {"MMMMM", "J"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(formatDatePattern(kMonday, row.skeleton, "eo"), QString::fromUtf8(row.expected))
            << row.skeleton;
    const QDateTime thursday(QDate(2025, 8, 7), QTime(8, 0), Qt::UTC);
    EXPECT_EQ(formatDatePattern(thursday, "EEEE d MMMM", "eo"),
              QString::fromUtf8("ĵaŭdo 7 aŭgusto"));
    EXPECT_EQ(formatDatePattern(thursday, "a", "eo"), "atm");
}

TEST(EsperantoDates, DataTablesAreComplete) {
    const auto &symbols = esperantoDateSymbols();
    EXPECT_EQ(symbols.localeName, "eo");
    EXPECT_EQ(symbols.months.size(), 12);
    EXPECT_EQ(symbols.weekdays.size(), 7);
    EXPECT_EQ(symbols.weekdays.first(), QString::fromUtf8("dimanĉo"));
    EXPECT_EQ(esperantoDatePatterns().size(), 58);
}

TEST(EsperantoDates, WithoutTheRegistrationEsperantoShowsEnglish) {
    // CTest runs each test in its own process; a whole-binary run registered it already.
    if (dateFormatterKnows("eo"))
        GTEST_SKIP() << "Esperanto was registered by an earlier test in this process";
    EXPECT_EQ(dateLocaleName("eo"), "en");
    EXPECT_EQ(formatDateSkeleton(kMonday, "yMd", "eo"), "1/6/2025");
}

TEST(EsperantoDates, RegistrationKeepsEveryOtherLocale) {
    registerEsperantoDateFormats();
    registerEsperantoDateFormats();
    EXPECT_TRUE(dateFormatterKnows("eo"));
    EXPECT_EQ(formatDateSkeleton(kMonday, "yMMMMEEEEd", "de"), "Montag, 6. Januar 2025");
    EXPECT_EQ(formatDateSkeleton(kMonday, "yMd", "en"), "1/6/2025");
    EXPECT_EQ(formatDateSkeleton(kMonday, "yMd", "pt_BR"), "06/01/2025");
}

// Esperanto dates are Gregorian with Latin digits whatever the process
// locale's calendar and numbering system.
TEST(EsperantoDates, GregorianAndLatinDigitsWhateverTheProcessLocale) {
    registerEsperantoDateFormats();
    const icu::Locale before = icu::Locale::getDefault();
    for (const char *process : {"th_TH", "fa_IR", "ar_SA", "ja_JP@calendar=japanese", "hi_IN"}) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(process), status);
        ASSERT_TRUE(U_SUCCESS(status)) << process;
        EXPECT_EQ(formatDateSkeleton(QDate(2024, 1, 31), "yMMMEd", "eo"), "me, 31 jan 2024")
            << process;
        EXPECT_EQ(formatDatePattern(kMonday, "HH:mm", "eo"), "21:05") << process;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(before, status);
}

// Locale names come from outside (the system, stored settings): long or odd
// ones never reach ICU as they are, which aborts at about 156 characters.
TEST(DateFormat, LongAndOddLocaleNamesAreCutBeforeIcu) {
    for (int length : {155, 156, 157, 300, 5000}) {
        const QString longName = QString(length, u'a');
        EXPECT_EQ(pluralCategory(22, longName), PluralForm::other) << length;
        EXPECT_EQ(formatDateSkeleton(kMonday, "MMMEd", longName), "Mon, Jan 6") << length;
        const QString longTail = QStringLiteral("ru_RU@") + QString(length, u'x');
        EXPECT_NO_FATAL_FAILURE(pluralCategory(22, longTail));
        EXPECT_EQ(dateLocaleName(longTail), "en");
    }
    for (const QString &odd : {QStringLiteral("de\nDE"), QStringLiteral(u"ру"),
                               QString(QChar(0)) + QStringLiteral("en")}) {
        EXPECT_EQ(pluralCategory(1, odd), PluralForm::other);
        EXPECT_EQ(formatDateSkeleton(kMonday, "MMMEd", odd), "Mon, Jan 6");
    }
    EXPECT_EQ(pluralCategory(22, "ru_RU"), PluralForm::few);
}

TEST(DateFormat, UnknownLocalesFormatAsEnglish) {
    EXPECT_EQ(dateLocaleName("xx_YY"), "en");
    EXPECT_EQ(dateLocaleName("pt_BR"), "pt_BR");
    EXPECT_EQ(dateLocaleName("de_AT"), "de_AT");
    EXPECT_EQ(formatDateSkeleton(kMonday, "MMMEd", "xx_YY"), "Mon, Jan 6");
}

TEST(DateFormat, PatternsAndTimeFormats) {
    EXPECT_EQ(formatDatePattern(kMonday, "HH:mm", "en"), "21:05");
    EXPECT_EQ(formatDatePattern(kMonday, "hh:mm a", "en"), "09:05 PM");
    EXPECT_EQ(formatDateSkeleton(kMonday, "jm", "de"), "21:05");
    EXPECT_EQ(formatDateSkeleton(kMonday, "E", "fr"), "lun.");
    EXPECT_EQ(formatDateSkeleton(QDate(2025, 1, 31), "yMd", "ja"), "2025/1/31");
}

TEST(DateFormat, WallClockFieldsStayAsGiven) {
    // Local wall-clock values are formatted in their own spec, whatever the zone.
    const QDateTime local(QDate(2024, 12, 31), QTime(23, 30), Qt::LocalTime);
    EXPECT_EQ(formatDatePattern(local, "yyyy-MM-dd HH:mm", "en"), "2024-12-31 23:30");
    const QDateTime offset(QDate(2024, 12, 31), QTime(23, 30), Qt::OffsetFromUTC, 5 * 3600);
    EXPECT_EQ(formatDatePattern(offset, "yyyy-MM-dd HH:mm", "en"), "2024-12-31 23:30");
}

// The formatters, and the texts of dates in fixed zones, are kept between calls: one
// pattern in turn for other zones, locales and values gives each its own fields, as a
// formatter built afresh does, the second round too, and one instant in two zones each
// zone's own.
TEST(DateFormat, KeptFormattersTakeEachCallsZoneAndLocale) {
    const QDateTime utc(QDate(2024, 12, 31), QTime(23, 30), Qt::UTC);
    const QDateTime sameInstant = utc.toOffsetFromUtc(5 * 3600);
    const QDateTime ahead(QDate(2025, 3, 1), QTime(8, 15), Qt::OffsetFromUTC, 5 * 3600);
    const QDateTime behind(QDate(2023, 7, 14), QTime(0, 5), Qt::OffsetFromUTC, -9 * 3600);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(formatDatePattern(utc, "yyyy-MM-dd HH:mm", "en"), "2024-12-31 23:30");
        EXPECT_EQ(formatDatePattern(ahead, "yyyy-MM-dd HH:mm", "en"), "2025-03-01 08:15");
        EXPECT_EQ(formatDatePattern(behind, "yyyy-MM-dd HH:mm", "en"), "2023-07-14 00:05");
        EXPECT_EQ(formatDatePattern(sameInstant, "yyyy-MM-dd HH:mm", "en"), "2025-01-01 04:30");
        EXPECT_EQ(formatDateSkeleton(utc, "yMMMMEEEEd", "de"), "Dienstag, 31. Dezember 2024");
        EXPECT_EQ(formatDateSkeleton(utc, "yMMMMEEEEd", "en"), "Tuesday, December 31, 2024");
        EXPECT_EQ(formatDateSkeleton(ahead, "yMMMMEEEEd", "de"), "Samstag, 1. März 2025");
        EXPECT_EQ(formatDateSkeleton(QDate(2025, 1, 31), "yMd", "ja"), "2025/1/31");
        EXPECT_EQ(formatDateSkeleton(QDate(2025, 1, 31), "yMd", "en"), "1/31/2025");
    }
}

// Formatters made ahead on one thread serve the first dates of others: two threads that
// format at once, one of them taking what was made, write the same text, each value in
// its own zone.
TEST(DateFormat, FormattersMadeAheadServeAnotherThreadsFirstDates) {
    std::thread([] {
        prepareDateFormats({"yMMMMEEEEd"}, {"yyyy-MM-dd HH:mm", weekdayHeaderPattern("de"), ""},
                           "de");
    }).join();
    const QDateTime utc(QDate(2024, 12, 31), QTime(23, 30), Qt::UTC);
    const QDateTime ahead(QDate(2025, 3, 1), QTime(8, 15), Qt::OffsetFromUTC, 5 * 3600);
    const auto formatAll = [&] {
        return QStringList{formatDateSkeleton(utc, "yMMMMEEEEd", "de"),
                           formatDateSkeleton(ahead, "yMMMMEEEEd", "de"),
                           formatDatePattern(utc, "yyyy-MM-dd HH:mm", "de"),
                           formatDatePattern(ahead, "yyyy-MM-dd HH:mm", "de"),
                           weekdayHeader(QDate(2027, 1, 7), "de")};
    };
    const QStringList expected{"Dienstag, 31. Dezember 2024", "Samstag, 1. März 2025",
                               "2024-12-31 23:30", "2025-03-01 08:15", "D"};
    QStringList first;
    QStringList second;
    std::thread a([&] { first = formatAll(); });
    std::thread b([&] { second = formatAll(); });
    a.join();
    b.join();
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
}

// Narrow letters repeat in Polish, Russian and Ukrainian (p w ś c p s n), so those
// take their short forms; the others keep one letter.
TEST(DateFormat, WeekdayHeadersTellEveryDayApart) {
    const QDate monday(2027, 1, 4);
    const struct {
        const char *locale;
        const char16_t *week;
    } rows[] = {
        {"pl", u"Pn Wt Śr Cz Pt So Nd"}, {"ru", u"Пн Вт Ср Чт Пт Сб Вс"},
        {"uk", u"Пн Вт Ср Чт Пт Сб Нд"}, {"en", u"M T W T F S S"},
        {"ja", u"月 火 水 木 金 土 日"},
    };
    for (const auto &row : rows) {
        QStringList week;
        for (int i = 0; i < 7; ++i)
            week << weekdayHeader(monday.addDays(i), QString::fromLatin1(row.locale));
        EXPECT_EQ(week.join(u' '), QString::fromUtf16(row.week)) << row.locale;
    }
}

} // namespace
} // namespace qn
