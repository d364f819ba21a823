#include <gtest/gtest.h>

#include "app/home/timeline_pieces.h"
#include "app/store/journal_queries.h"

namespace qn {
namespace {

// A row of an entry read for the list alone shows what the whole entry shows: its title
// and second line come from the first two lines with text, which the list keeps.
TEST(RowContentTest, RowsOfTheListsContentShowWhatTheWholeEntryShows) {
    const QString longLine = QString(kRowLineLength - 4, QChar(0xE7)) + QStringLiteral(" fim");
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
                EntryWithDetails row = whole;
                const QByteArray utf8 = content.toUtf8();
                row.entry.content = rowContentOf(utf8);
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
    EXPECT_EQ(rowContentOf(endless.toUtf8()),
              QStringLiteral("  ") + QString(kRowLineLength, QLatin1Char('z')));
}

} // namespace
} // namespace qn
