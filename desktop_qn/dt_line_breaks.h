#pragma once

#include <QString>

namespace qn {

// Japanese text with a word joiner (U+2060) wherever a line must not break
// inside a phrase, as ICU's phrase line breaker finds them ("最適です。" stays
// whole, "日記" is never split), so a wrapping layout breaks between phrases
// only. Text without Japanese comes back as it is.
QString dtKeepPhrasesTogether(const QString &text);

// The text without the joiners dtKeepPhrasesTogether put in.
QString dtWithoutPhraseJoiners(QString text);

} // namespace qn
