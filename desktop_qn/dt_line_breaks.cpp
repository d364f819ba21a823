/*
 * Finds the phrase boundaries of Japanese text with ICU and puts word joiners between the
 * characters inside a phrase. Text without Japanese comes back before the breaker is touched, and
 * so does any text if the breaker could not be made. The breaker is shared and gets its text anew
 * in each call, so calls must not overlap.
 */
#include "desktop_qn/dt_line_breaks.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <vector>

namespace qn {

namespace {
constexpr char16_t kWordJoiner = 0x2060;

bool isJapanese(QChar c) {
    const QChar::Script script = c.script();
    return script == QChar::Script_Hiragana || script == QChar::Script_Katakana ||
           script == QChar::Script_Han;
}

// A joiner goes only between two visible characters of which one is Japanese;
// never into a surrogate pair or next to a space.
bool joinable(QChar before, QChar after) {
    if (before.isSurrogate() || after.isSurrogate() || before.isSpace() || after.isSpace())
        return false;
    return isJapanese(before) || isJapanese(after);
}

// One breaker for the UI thread, where all text is laid out.
icu::BreakIterator *phraseBreaker() {
    // Made at the first call and kept; a failure is kept too, as null.
    static const std::unique_ptr<icu::BreakIterator> breaker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createLineInstance(icu::Locale("ja@lw=phrase"), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return breaker.get();
}
} // namespace

QString dtKeepPhrasesTogether(const QString &text) {
    bool japanese = false;
    for (QChar c : text)
        if (isJapanese(c)) {
            japanese = true;
            break;
        }
    icu::BreakIterator *breaker = japanese ? phraseBreaker() : nullptr;
    if (!breaker)
        return text;
    const icu::UnicodeString unicode(reinterpret_cast<const UChar *>(text.utf16()),
                                     static_cast<int32_t>(text.size()));
    breaker->setText(unicode);
    // One slot more than the text has units, because ICU also reports the end as a boundary. Both
    // sides count UTF-16 units, so the offsets match.
    std::vector<bool> mayBreak(static_cast<std::size_t>(text.size()) + 1, false);
    for (int32_t at = breaker->first(); at != icu::BreakIterator::DONE; at = breaker->next())
        mayBreak[static_cast<std::size_t>(at)] = true;
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "日記" has no boundary at 1, so it becomes three units with the joiner in the middle.
        if (i > 0 && !mayBreak[static_cast<std::size_t>(i)] && joinable(text[i - 1], text[i]))
            out.append(QChar(kWordJoiner));
        out.append(text[i]);
    }
    return out;
}

QString dtWithoutPhraseJoiners(QString text) {
    // Removes every U+2060, including those the text had before.
    text.remove(QChar(kWordJoiner));
    return text;
}

} // namespace qn
