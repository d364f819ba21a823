#pragma once

#include <QString>

namespace qn {

// The white space of every rule here: tab, line feed, vertical tab, form feed, carriage
// return, space, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000
// and U+FEFF. U+0085 and U+180E are not white space.
bool isFoldSpace(char32_t c);
// Trims with the class above and turns every inner run of it into one space.
QString collapseWhitespace(const QString &text);

// The match form: lower case, combining marks U+0300..U+036F dropped, accented Latin
// letters replaced by their base letters (æ → ae, œ → oe, ß → ss).
QString foldText(const QString &text);
// The same of a text already lower-cased by QString::toLower, for a caller that keeps both.
QString foldLowerCased(const QString &lower);
QString searchTextOf(const QString &title, const QString &question, const QString &content);

constexpr int kPromptMaxGraphemes = 200;
QString cleanPromptText(const QString &text);
QString normalizePromptText(const QString &text);
QString cleanTagName(const QString &text);
QString normalizeTagName(const QString &text);

// Folded names, then lower-cased names, then the names as they are; each by UTF-16 code
// units, with no locale collation.
int compareTagNames(const QString &a, const QString &b);

// The number of user-perceived characters (extended grapheme clusters).
int graphemeCount(const QString &text);
// The first n grapheme clusters of text.
QString firstGraphemes(const QString &text, int n);

} // namespace qn
