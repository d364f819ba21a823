/*
 * Checks two shortcuts for list rows against the full computation they stand in for. The first
 * test cuts an entry's content with rowContentOf and expects entryRowTexts to give the same title
 * and second line as for the uncut entry. The second expects elideRowLine to return the very
 * string QFontMetricsF::elidedText gives for the whole line. Expected values are mostly computed
 * on the spot, so a change to the shared row text logic moves both sides together.
 */
#include <QFontMetricsF>
#include <gtest/gtest.h>

#include "app/home/timeline_pieces.h"
#include "app/store/journal_queries.h"
#include "component_qn/qn_fonts.h"

namespace qn {
namespace {

// A row of an entry read for the list alone shows what the whole entry shows: its title
// and second line come from the first two lines with text, which the list keeps.
TEST(RowContentTest, RowsOfTheListsContentShowWhatTheWholeEntryShows) {
    // Exactly kRowLineLength characters, since " fim" adds four. U+00E7 takes two bytes in UTF-8,
    // so a limit counted in bytes rather than characters would cut this line early.
    const QString longLine = QString(kRowLineLength - 4, QChar(0xE7)) + QStringLiteral(" fim");
    // Lines holding only spaces, tabs or an ideographic space must be passed over as having no
    // text, and line ends may be \r\n as well as \n.
    const QStringList contents = {
        QString(),
        QStringLiteral("one line"),
        QStringLiteral("first\nsecond\nthird\nfourth"),
        QStringLiteral("\n\n   \t\nfirst after blanks\n\n \u3000\n  second after blanks  \nrest"),
        QStringLiteral("\u00A0\u2003first\r\n\r\nsecond\r\nthird\r\n"),
        longLine + QStringLiteral("\n") + longLine + QStringLiteral("\nthird"),
        QStringLiteral("雨の日\n\n散歩した\n友達"),
        QStringLiteral("only\n\n\n\n"),
    };
    for (const QString &content : contents) {
        for (const QString &title : {QString(), QStringLiteral("A title")}) {
            for (bool tagged : {false, true}) {
                SCOPED_TRACE(content.toStdString() + " | " + title.toStdString() +
                             (tagged ? " | tagged" : ""));
                EntryWithDetails whole;
                whole.entry.title = title;
                whole.entry.content = content;
                if (tagged)
                    whole.tags.push_back({1, QStringLiteral("u"), QStringLiteral("tag"), {}});
                // Copied once title and tags are set, so the content is the only difference
                // between the two entries.
                EntryWithDetails row = whole;
                const QByteArray utf8 = content.toUtf8();
                row.entry.content = rowContentOf(utf8);
                // Equal sizes are allowed because short content such as "one line" has nothing to
                // drop.
                EXPECT_LE(row.entry.content.size(), content.size());
                const EntryRowTexts a =
                    entryRowTexts(whole, QStringLiteral("Untitled"), QStringLiteral("en"));
                const EntryRowTexts b =
                    entryRowTexts(row, QStringLiteral("Untitled"), QStringLiteral("en"));
                EXPECT_EQ(b.title, a.title);
                EXPECT_EQ(b.second, a.second);
            }
        }
    }
    // A line longer than any row keeps its first characters, after its blanks.
    const QString endless = QStringLiteral("  ") + QString(3000, QLatin1Char('z'));
    // The two leading blanks don't count towards the limit: 3002 characters go in and
    // kRowLineLength + 2 come out.
    EXPECT_EQ(rowContentOf(endless.toUtf8()),
              QStringLiteral("  ") + QString(kRowLineLength, QLatin1Char('z')));
}

// A row's line is elided from a bounded prefix when it is long: what shows is always what
// eliding the whole line shows, in every script, size and room.
TEST(RowLineElision, ShowsWhatElidingTheWholeLineShows) {
    // Fatal on failure, because Qt would otherwise substitute another font and the comparisons
    // would run on the wrong glyphs.
    ASSERT_TRUE(loadAllQnFonts());
    const QString words = QStringLiteral("A morning walk by the river, coffee after, ");
    // The rows of 'i' and 'W' have equal length but very different widths, so a prefix sized by
    // character count alone may fall short for narrow glyphs. The 200 zero-width spaces push this
    // further, taking up characters before anything visible. Joined emoji, stacked accents and
    // right-to-left runs test cuts where characters combine or change direction.
    const QStringList lines = {
        QString(),
        QStringLiteral("short"),
        words.repeated(12),
        QString(kRowLineLength, QLatin1Char('i')),
        QString(kRowLineLength, QLatin1Char('W')),
        QStringLiteral("雨の日に散歩した。友達と話した。").repeated(20),
        QStringLiteral("ذهبت إلى السوق مع أصدقائي وتناولنا القهوة ").repeated(12),
        QStringLiteral("הלכתי לים עם חברים ").repeated(20),
        QStringLiteral("1234567890 ").repeated(8) + QStringLiteral("שלום עולם ").repeated(20),
        QStringLiteral("Mixed עברית and English, ").repeated(16),
        QStringLiteral("😀🎉👨‍👩‍👧 joy ").repeated(40),
        QStringLiteral("e\u0301\u0302\u0303").repeated(120),
        QString(200, QChar(0x200B)) + words.repeated(8),
        QStringLiteral("สวัสดีครับ วันนี้อากาศดี ").repeated(16),
        QStringLiteral("नमस्ते आज मौसम अच्छा है ").repeated(16),
        QStringLiteral("fi fl ffi office ").repeated(30),
    };
    for (const QnFontFamily family : {QnFontFamily::notoSans, QnFontFamily::manrope}) {
        for (const int pixels : {11, 13, 15, 22}) {
            QFont font(qnFontDatabaseFamily(family));
            font.setPixelSize(pixels);
            // Widths run from no room at all to 1900, where short lines fit whole and need no
            // ellipsis.
            for (const int weight : {400, 600})
                for (const qreal width : {0.0, 1.0, 24.5, 120.0, 333.3, 700.0, 1900.0}) {
                    font.setWeight(QFont::Weight(weight));
                    // Built after the weight is set, as metrics keep the font they were
                    // constructed with and ignore later changes to it.
                    const QFontMetricsF metrics(font);
                    for (const QString &line : lines) {
                        SCOPED_TRACE(QStringLiteral("%1 %2px %3 in %4: %5")
                                         .arg(qnFontDatabaseFamily(family))
                                         .arg(pixels)
                                         .arg(weight)
                                         .arg(width)
                                         .arg(line.left(24))
                                         .toStdString());
                        EXPECT_EQ(elideRowLine(metrics, line, width),
                                  metrics.elidedText(line, Qt::ElideRight, width));
                    }
                }
        }
    }
}

} // namespace
} // namespace qn
