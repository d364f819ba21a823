#include "desktop_qn/dt_line_breaks.h"
#include "desktop_qn/dt_styled_label.h"
#include "desktop_qn/dt_text_block.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace qn {
namespace {

// Where ICU's phrase line breaker lets a Japanese line end.
std::vector<qsizetype> phraseBreaks(const QString &text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaker(
        icu::BreakIterator::createLineInstance(icu::Locale("ja@lw=phrase"), status));
    EXPECT_TRUE(U_SUCCESS(status));
    const icu::UnicodeString unicode(reinterpret_cast<const UChar *>(text.utf16()),
                                     static_cast<int32_t>(text.size()));
    breaker->setText(unicode);
    std::vector<qsizetype> out;
    for (int32_t at = breaker->first(); at != icu::BreakIterator::DONE; at = breaker->next())
        out.push_back(at);
    return out;
}

// Japanese wraps between phrases at every width: no line ends inside a word
// ("日/記") or leaves the sentence's last kana alone ("す。"); other text wraps
// as before and keeps its characters.
TEST(LineBreaks, JapaneseWrapsBetweenPhrases) {
    const QString texts[] = {
        QStringLiteral("この設定が最適です。日記を書いてください。"),
        QStringLiteral("このバージョンでは、Googleでのログインはまだ利用できません。"),
        QStringLiteral(
            "Harbolinアカウントにログインして電話の日記をこのコンピュータに移しましょう。"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(dtWithoutPhraseJoiners(dtKeepPhrasesTogether(text)), text);
        const std::vector<qsizetype> allowed = phraseBreaks(text);
        DtTextBlock block(text, [](const QWidget *w) { return bodyStyle(w).withWrapping(); });
        const QFontMetricsF metrics(block.textStyle().font);
        const double full = metrics.horizontalAdvance(text);
        // Widths where every phrase fits a line; a narrower one must cut a phrase.
        double widest = 0;
        for (std::size_t i = 0; i + 1 < allowed.size(); ++i)
            widest = std::max(widest, metrics.horizontalAdvance(
                                          text.mid(allowed[i], allowed[i + 1] - allowed[i])));
        int wrapped = 0;
        for (int width = static_cast<int>(widest) + 2; width < full; width += 7) {
            const QStringList lines = block.shownLines(width);
            EXPECT_EQ(lines.join(QString()), text) << width;
            wrapped += lines.size() > 1 ? 1 : 0;
            qsizetype at = 0;
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                at += lines[i].size();
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), at), allowed.end())
                    << "a line ends inside a phrase at " << width << ": " << lines[i].toStdString();
            }
        }
        EXPECT_GT(wrapped, 0);
    }
    // Text without Japanese is left as it is.
    const QString english = QStringLiteral("Choose at least one day.");
    EXPECT_EQ(dtKeepPhrasesTogether(english), english);

    // A label shows the same, and reports the text as written.
    DtStyledLabel label(texts[0], [](const QWidget *w) { return captionStyle(w); });
    EXPECT_EQ(label.text(), texts[0]);
    EXPECT_EQ(label.accessibleName(), texts[0]);
    EXPECT_NE(label.QLabel::text(), texts[0]);
    label.setText(english);
    EXPECT_EQ(label.QLabel::text(), english);
    EXPECT_TRUE(label.accessibleName().isEmpty());
}

} // namespace
} // namespace qn
