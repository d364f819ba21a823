/*
 * Checks the rules for folding and cleaning text, day keys, stored times, moods and the text of an
 * entry by calling plain functions with fixed input and comparing the results with literals or a
 * simpler reference computation. No database is opened. Folding comes first because the search
 * text is then compared with the fold of the joined text, code point by code point. The tests
 * share no fixture state, but one of them changes the process's TZ variable and has to put it back
 * for those that run later.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>

#include <QTimeZone>

#include "app/store/day_keys.h"
#include "app/store/format_error.h"
#include "app/store/qn_mood.h"
#include "app/store/text_fold.h"

namespace qn {
namespace {

// Decodes UTF-8, so a literal may hold accented letters directly or as byte escapes. Lone
// surrogates can't come through here, since invalid input is replaced while decoding; tests that
// need them build the string from UTF-16 units.
QString u(const char *utf8) {
    return QString::fromUtf8(utf8);
}

struct FoldCase {
    const char *input;
    const char *folded;
};

class FoldTextTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldTextTest, FoldsToTheMatchForm) {
    EXPECT_EQ(foldText(u(GetParam().input)), u(GetParam().folded));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoldTextTest,
    ::testing::Values(FoldCase{"Ça Déjà Vu", "ca deja vu"}, FoldCase{"STRASSE", "strasse"},
                      FoldCase{"Straße", "strasse"}, FoldCase{"Æsir", "aesir"},
                      FoldCase{"e\xCC\x81", "e"},       // e + U+0301
                      FoldCase{"\xC4\xB1", "i"},        // dotless i
                      FoldCase{"\xC7\x8D", "\xC7\x8E"}, // Ǎ lower-cases to ǎ, unfolded
                      FoldCase{"\xC8\x99\xC8\x9B", "\xC8\x99\xC8\x9B"}, // ș ț pass
                      FoldCase{"\xC3\xBE", "\xC3\xBE"},                 // þ passes
                      FoldCase{"Œuvre", "oeuvre"}, FoldCase{"ŁÓDŹ", "lodz"},
                      FoldCase{"Привет", "привет"}, FoldCase{"a 1, b-2!", "a 1, b-2!"},
                      FoldCase{"😀É", "😀e"},
                      // Just outside the two ranges that fold: passed as they are.
                      FoldCase{"\xC5\xBF\xCB\xBF\xCD\xB0", "\xC5\xBF\xCB\xBF\xCD\xB1"}, // ſ ˿ Ͱ→ͱ
                      FoldCase{"\xC3\x9E", "\xC3\xBE"}, // Þ lower-cases to þ
                      FoldCase{"garden 12", "garden 12"}));

// A text with nothing to fold is its own fold and keeps its buffer; lone surrogates pass
// either way.
TEST(FoldText, ATextWithNothingToFoldIsKeptAsItIs) {
    // Holds letters of two, three and four UTF-8 bytes, the last a surrogate pair in UTF-16.
    // Equality alone would also pass for a fresh copy, so the next check asks whether the buffer
    // is shared.
    const QString plain = u("garden 12 \xD0\xBF\xE6\x95\xA3\xF0\x9F\x98\x80");
    EXPECT_TRUE(foldText(plain).isSharedWith(plain));
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, u'c', 0xDFFF};
    const QString loneText(reinterpret_cast<const QChar *>(lone), 6);
    EXPECT_EQ(foldText(loneText), loneText);
    // The combining mark forces a real change, so here the lone surrogates go through a text that
    // is rebuilt: D800 e 0301 DC00 must become D800 e DC00.
    const char16_t loneAndMark[] = {0xD800, u'e', 0x0301, 0xDC00};
    EXPECT_EQ(foldText(QString(reinterpret_cast<const QChar *>(loneAndMark), 4)),
              QString(reinterpret_cast<const QChar *>(loneAndMark), 2) + QChar(0xDC00));
}

TEST(FoldText, EveryTableLetterFoldsToItsBaseAndNothingElseChanges) {
    const std::pair<const char *, const char *> table[] = {
        {"a", "àáâãäåāăą"},  {"c", "çćĉċč"},     {"d", "ďđ"},  {"e", "èéêëēĕėęě"}, {"g", "ĝğġģ"},
        {"h", "ĥħ"},         {"i", "ìíîïĩīĭįı"}, {"j", "ĵ"},   {"k", "ķ"},         {"l", "ĺļľŀł"},
        {"n", "ñńņňŉ"},      {"o", "òóôõöøōŏő"}, {"r", "ŕŗř"}, {"s", "śŝşš"},      {"t", "ţťŧ"},
        {"u", "ùúûüũūŭůűų"}, {"w", "ŵ"},         {"y", "ýÿŷ"}, {"z", "źżž"},       {"ae", "æ"},
        {"oe", "œ"},         {"ss", "ß"}};
    // Guards the table itself. The inner loop takes one UTF-16 unit at a time, so every letter
    // must be a single precomposed unit; an editor that saved the letters decomposed, or dropped
    // one, would change the total of 91.
    int count = 0;
    for (const auto &[base, letters] : table) {
        for (QChar c : u(letters)) {
            EXPECT_EQ(foldText(QString(c)), u(base)) << QString(c).toStdString();
            ++count;
        }
    }
    EXPECT_EQ(count, 91);
}

TEST(SearchText, JoinsFoldsAndCollapsesWhiteSpace) {
    // The empty question still leaves its separators, "Hello\n\nWorld", and these collapse to one
    // space.
    EXPECT_EQ(searchTextOf(u("Hello"), QString(), u("World")), u("hello world"));
    EXPECT_EQ(searchTextOf(u("  A  "), u("B"), u("C\n\nD")), u("a b c d"));
    // The class is the one of the rules: NBSP, ideographic space and U+FEFF are white
    // space; NEL (U+0085) and U+180E are not.
    EXPECT_EQ(searchTextOf(u("a\u00A0b\u3000c\uFEFF"), QString(), u("")), u("a b c"));
    EXPECT_EQ(searchTextOf(u("a\u0085b\u180Ec"), QString(), QString()), u("a\u0085b\u180Ec"));
}

// The search text is built in one pass; it must be what lowering, folding and collapsing
// the joined text one after the other give, for every code point and in every company.
TEST(SearchText, OnePassIsTheFoldOfTheJoinedTextForEveryCodePoint) {
    // The reference: three separate steps over the joined text. The line feeds between the parts
    // are white space, so they end up as single spaces or vanish at the ends.
    const auto composed = [](const QString &title, const QString &question,
                             const QString &content) {
        return collapseWhitespace(
            foldText(title + QLatin1Char('\n') + question + QLatin1Char('\n') + content));
    };
    QString every;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are not characters on their own and can't be made by fromUcs4; the list
        // further down covers them.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        QString one = QString::fromUcs4(&c, 1);
        // Alone, between letters, after a space and before a combining mark.
        for (const QString &text :
             {one, u("A") + one + u("z"), u(" ") + one + u("\u0301 "), one + one}) {
            // ASSERT stops at the first code point that differs, which the message names in hex,
            // instead of reporting up to a million failures.
            ASSERT_EQ(searchTextOf(text, QString(), QString()), composed(text, {}, {}))
                << "U+" << std::hex << std::uint32_t(c);
        }
        // Also collects the code points into one long text, with a space after those divisible by
        // seven, so they are checked beside their neighbours and across the three joined parts.
        every += one;
        if (c % 7 == 0)
            every += QLatin1Char(' ');
    }
    EXPECT_EQ(searchTextOf(every, every, every), composed(every, every, every));
    // Lone surrogates, pairs split by what the fold drops, and white space at the ends.
    const QString odd[] = {
        QString(QChar(0xD800)),
        QString(QChar(0xDC00)) + u("x"),
        QString(QChar(0xD83D)) + u("\u0301") + QString(QChar(0xDE00)),
        QString(QChar(0xD83D)) + QString(QChar(0xDE00)) + QString(QChar(0xDC00)),
        u("\u0130STANBUL \u1E9E \u00C6on \u212A\u2000\u3000 \uFEFF"),
        u("\u03A3\u0391\u03A3 \u039F\u03A3"),
        u("\t\n\u00A0  "),
        QString(),
    };
    // Joining a and b as the content lets a high surrogate that ends one meet a low one that
    // starts the other: D800 and DC00 x form a pair there, while a line feed keeps them apart
    // between title and question.
    for (const QString &a : odd)
        for (const QString &b : odd)
            EXPECT_EQ(searchTextOf(a, b, a + b), composed(a, b, a + b));
}

TEST(CleanPromptText, CutsAtTwoHundredGraphemes) {
    const QString letters250(250, QLatin1Char('x'));
    EXPECT_EQ(cleanPromptText(letters250), QString(200, QLatin1Char('x')));

    // The first 200 characters are 199 letters and the space. The space left at the end by the cut
    // is trimmed as well, so 199 remain.
    const QString cutOnSpace = QString(199, QLatin1Char('y')) + u(" more text");
    EXPECT_EQ(cleanPromptText(cutOnSpace), QString(199, QLatin1Char('y')));

    // Thumbs up with a skin tone, and a family joined by ZWJ: one character each.
    for (const char *emoji : {"👍🏽", "👨‍👩‍👧"}) {
        QString many;
        for (int i = 0; i < 200; ++i)
            many += u(emoji);
        // Exactly 200 is within the limit and comes back unchanged, though the thumbs alone take
        // 800 UTF-16 units. One more is dropped whole, never cut inside its sequence.
        EXPECT_EQ(cleanPromptText(many), many);
        EXPECT_EQ(graphemeCount(many), 200);
        EXPECT_EQ(cleanPromptText(many + u(emoji)), many);
    }
    // A letter with two combining marks counts once.
    QString marked;
    for (int i = 0; i < 201; ++i)
        marked += u("e\xCC\x81\xCC\xA7");
    EXPECT_EQ(graphemeCount(cleanPromptText(marked)), 200);
    EXPECT_EQ(cleanPromptText(u("  What   went\twell?  ")), u("What went well?"));
}

TEST(TagNames, CleanNormalizeAndCompare) {
    EXPECT_EQ(cleanTagName(u("  work   trip ")), u("work trip"));
    EXPECT_EQ(normalizeTagName(u("Café")), normalizeTagName(u("cafe")));
    EXPECT_EQ(normalizePromptText(u(" Qué  TAL ")), u("que tal"));

    // The three names fold to the same text, so the order must come from a tie-break in the
    // comparison. The input starts with the name expected last, and std::sort promises nothing
    // about equal elements.
    std::vector<QString> names = {u("émile"), u("emile"), u("Emile")};
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return compareTagNames(a, b) < 0; });
    EXPECT_EQ(names, (std::vector<QString>{u("Emile"), u("emile"), u("émile")}));
    // By plain character codes "B" would come before "a"; the comparison must ignore case first.
    EXPECT_LT(compareTagNames(u("apple"), u("Banana")), 0);
    EXPECT_EQ(compareTagNames(u("x"), u("x")), 0);
}

TEST(Uids, AreThirtyTwoLowerHexDigitsAndDiffer) {
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString uid = newUid();
        EXPECT_TRUE(isUid(uid)) << uid.toStdString();
        seen.insert(uid);
    }
    // A repeated uid would leave the set smaller than 200.
    EXPECT_EQ(seen.size(), 200);
    // The right length, but upper-case digits are refused.
    EXPECT_FALSE(isUid(u("0123456789ABCDEF0123456789abcdef")));
    EXPECT_FALSE(isUid(u("0123")));
}

TEST(DayKeys, FormatAndStrictParse) {
    // The year is padded to four digits, which keeps keys in date order when they are sorted as
    // text.
    EXPECT_EQ(dayKeyOf(QDate(987, 3, 5)), u("0987-03-05"));
    EXPECT_EQ(dayKeyOf(LocalDateTime(2025, 1, 31, 23, 59)), u("2025-01-31"));
    EXPECT_EQ(parseDayKey(u("2024-02-29")), QDate(2024, 2, 29));
    // Dates that don't exist, missing padding, full-width digits and stray white space. The
    // trailing line feed matters because a pattern ending in $ can accept it.
    for (const char *bad : {"2023-02-29", "2025-1-05", " 2025-01-05", "2025-01-05 ", "2025-13-01",
                            "2025-00-10", "2025-02-30", "2025-01-00", "２０２５-01-05", "",
                            "2025-01-31\n", "2025-01-31\r\n", "\n2025-01-31"}) {
        try {
            parseDayKey(u(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const FormatError &e) {
            EXPECT_STREQ(e.what(), "dia inválido");
            // The error carries the input exactly as given, white space included.
            EXPECT_EQ(e.source(), u(bad));
        }
    }
}

TEST(Dates, DayArithmeticIgnoresDaylightSaving) {
    // Only 25 and a half hours lie between these clock times, but two midnights do, so the answer
    // is 2. Swapping the arguments only changes the sign.
    EXPECT_EQ(daysBetween(LocalDateTime(2025, 3, 29, 23, 0), LocalDateTime(2025, 3, 31, 0, 30)), 2);
    EXPECT_EQ(daysBetween(LocalDateTime(2025, 3, 31, 0, 30), LocalDateTime(2025, 3, 29, 23, 0)),
              -2);
    // The result is the start of the target day; the 18:00 is dropped.
    EXPECT_EQ(addDays(LocalDateTime(2025, 10, 25, 18, 0), 1), LocalDateTime(2025, 10, 26));
    EXPECT_EQ(addDays(LocalDateTime(2025, 3, 1, 8, 0), -1), LocalDateTime(2025, 2, 28));
    // The fraction is cut, not rounded: 45.678 seconds become 45.
    EXPECT_EQ(truncateToSeconds(LocalDateTime(2025, 1, 31, 21, 30, 45, 678)),
              LocalDateTime(2025, 1, 31, 21, 30, 45));
}

TEST(Dates, EntryAtIsTheWallClockReadAsUtcInEveryZone) {
    const std::int64_t expected =
        QDateTime(QDate(2025, 1, 31), QTime(21, 30, 45), QTimeZone::utc()).toSecsSinceEpoch();
    // A null result means TZ was unset, which differs from set but empty; the restore at the end
    // relies on that.
    const QByteArray oldTz = qgetenv("TZ");
    for (const char *zone : {"UTC", "America/Sao_Paulo", "Asia/Tokyo", "Europe/Berlin"}) {
        qputenv("TZ", zone);
        // The C library reads TZ again only when told to.
        tzset();
        const LocalDateTime t(2025, 1, 31, 21, 30, 45, 678);
        EXPECT_EQ(entryAtToSql(t), expected) << zone;
        EXPECT_EQ(entryAtFromSql(expected), LocalDateTime(2025, 1, 31, 21, 30, 45)) << zone;
        // 02:30 on the spring-forward night in Berlin does not exist locally; the entry
        // keeps it anyway.
        const LocalDateTime gap(2025, 3, 30, 2, 30);
        EXPECT_EQ(entryAtFromSql(entryAtToSql(gap)), gap) << zone;
        // Late evening is where a zone shift would show: in São Paulo, three hours behind UTC, a
        // real conversion would move 23:30 into the next day.
        EXPECT_EQ(dayKeyOf(entryAtFromSql(entryAtToSql(LocalDateTime(2025, 6, 1, 23, 30)))),
                  u("2025-06-01"));
    }
    // Reached even after a failed check, since the loop uses EXPECT and not ASSERT. Without it
    // later tests would run in the loop's last zone.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

// Extreme stored times (a broken or hostile file) read as the nearest bound of
// the years 1 to 9999, and what they read as is what a write stores again: no
// overflow, no silent 1970.
TEST(Dates, ExtremeStoredTimesClampAndRoundTrip) {
    // Values are seconds. Both sides of each bound are here, and 9300000000000000 is large enough
    // that multiplying by 1000 for milliseconds would overflow 64 bits.
    const std::int64_t values[] = {std::numeric_limits<std::int64_t>::min(),
                                   std::numeric_limits<std::int64_t>::min() + 1,
                                   -9300000000000000,
                                   kMinTimeSql - 1,
                                   kMinTimeSql,
                                   -1,
                                   0,
                                   1738358445,
                                   kMaxTimeSql,
                                   kMaxTimeSql + 1,
                                   9300000000000000,
                                   std::numeric_limits<std::int64_t>::max()};
    for (std::int64_t v : values) {
        const std::int64_t expected = std::clamp(v, kMinTimeSql, kMaxTimeSql);
        const LocalDateTime at = entryAtFromSql(v);
        EXPECT_TRUE(at.isValid()) << v;
        EXPECT_EQ(entryAtToSql(at), expected) << v;
        const QDateTime instant = instantFromSql(v);
        EXPECT_TRUE(instant.isValid()) << v;
        EXPECT_EQ(instantToSql(instant), expected) << v;
    }
    EXPECT_EQ(entryAtFromSql(kMaxTimeSql), LocalDateTime(9999, 12, 31, 23, 59, 59));
    EXPECT_EQ(entryAtFromSql(kMinTimeSql), LocalDateTime(1, 1, 1));
    // Times before 1970 round down: -1.5 seconds become -2, not -1.
    EXPECT_EQ(instantToSql(QDateTime::fromMSecsSinceEpoch(-1500, QTimeZone::utc())), -2);
}

TEST(Moods, StoredIntegersAndValueReading) {
    EXPECT_EQ(moodFromValue(MoodInput(std::int64_t(1))), QnMood::awful);
    EXPECT_EQ(moodFromValue(MoodInput(std::int64_t(5))), QnMood::great);
    // 0 and 6 lie just outside the range 1 to 5. The double 3.0 and the text "3" give no mood
    // either, as only integers are read and nothing is converted.
    for (const MoodInput &none :
         {MoodInput(std::int64_t(0)), MoodInput(std::int64_t(6)), MoodInput(std::int64_t(-1)),
          MoodInput(), MoodInput(3.0), MoodInput(u("3"))})
        EXPECT_EQ(moodFromValue(none), std::nullopt);
    EXPECT_EQ(moodText(QnMood::great), u("QnMood.great"));
    std::vector<int> stored;
    for (QnMood m : kAllMoods)
        stored.push_back(moodStoredValue(m));
    // These integers are what journals hold, so reordering or renumbering the moods would change
    // the meaning of entries already written.
    EXPECT_EQ(stored, (std::vector<int>{1, 2, 3, 4, 5}));
}

} // namespace
} // namespace qn

#include "app/store/entry_text.h"

namespace qn {
namespace {

EntryTextFormatter formatter(TimeFormat format = TimeFormat::full) {
    EntryTextFormatter f;
    f.localeName = QStringLiteral("en");
    f.timeFormat = format;
    // A fixed now keeps the expected dates independent of the day the tests run: a date in 2025 is
    // written without its year, one in 2024 with it.
    f.now = QDateTime(QDate(2025, 6, 1), QTime(12, 0));
    f.entryDateLine = [](const QString &day, const QString &time) { return day + " · " + time; };
    return f;
}

TEST(EntryText, BlocksAndTheDateLine) {
    const LocalDateTime at(2025, 1, 31, 21, 30);
    const EntryTextFormatter f = formatter();
    // The arguments are body, time, question and title, but the text puts the title first. Each
    // part is trimmed; the date line follows the title directly, and blank lines separate the
    // rest.
    EXPECT_EQ(formatEntryText(f, QStringLiteral("  Body  "), at, QStringLiteral(" Why? "),
                              QStringLiteral(" Title ")),
              QStringLiteral("Title\nFri, Jan 31 · 21:30\n\nWhy?\n\nBody"));
    EXPECT_EQ(formatEntryText(f, QString(), at, QStringLiteral("Why?"), QStringLiteral("  ")),
              QString())
        << "a question alone is no text";
    // Without a title or question the text starts at the date line, with no empty block in their
    // place.
    EXPECT_EQ(formatEntryText(f, QStringLiteral("Body"), at, std::nullopt, QString()),
              QStringLiteral("Fri, Jan 31 · 21:30\n\nBody"));
    EXPECT_EQ(formatEntryDay(f, LocalDateTime(2024, 12, 31, 8, 0)),
              QStringLiteral("Tue, Dec 31, 2024"));
    EXPECT_EQ(formatEntryTime(formatter(TimeFormat::half), LocalDateTime(2025, 1, 31, 21, 5)),
              QStringLiteral("09:05 PM"));
    const MoodNames names = {"Awful", "Bad", "Okay", "Good", "Great"};
    EXPECT_EQ(moodLabel(names, QnMood::great), QStringLiteral("Great"));
}

} // namespace
} // namespace qn
