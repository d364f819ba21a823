/*
 * Turns names, prompts and entry texts into the forms used for comparing, searching and limiting
 * length. Folding lowers the case, drops combining marks and replaces accented Latin letters
 * through one table; cleaning collapses whitespace and, for prompts, cuts at a grapheme boundary.
 * The normalize functions clean first and fold second. SearchTextWriter does lowering, folding and
 * collapsing in a single pass, so its rules have to change together with those of foldLowerCased,
 * isFoldSpace and collapseWhitespace.
 */
#include "app/store/text_fold.h"

#include <QHash>
#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace qn {
namespace {

// Walks a QString by code point; a lone surrogate passes as itself.
class CodePoints {
public:
    // Keeps a reference, so the string must outlive the walker and stay unchanged; a temporary
    // must not be passed.
    explicit CodePoints(const QString &s)
        : m_s(s) {}
    bool hasNext() const { return m_i < m_s.size(); }
    // Call only while hasNext is true. The pair D83D DE00 comes back as U+1F600 and moves the
    // index by two; any other unit moves it by one.
    char32_t next() {
        const char16_t u = m_s[m_i++].unicode();
        if (QChar::isHighSurrogate(u) && m_i < m_s.size() &&
            QChar::isLowSurrogate(m_s[m_i].unicode()))
            return QChar::surrogateToUcs4(u, m_s[m_i++].unicode());
        return u;
    }
    qsizetype index() const { return m_i; }

private:
    const QString &m_s;
    qsizetype m_i = 0;
};

// Built on first use, which C++ guarantees happens once even with several threads, and only read
// afterwards. The keys are lower-case letters from U+00DF to U+017E, and callers test that range
// before they look up. A letter outside it would need the range widened in foldLowerCased, in both
// places, and in addLower.
const QHash<char32_t, QString> &foldTable() {
    static const QHash<char32_t, QString> table = [] {
        struct Group {
            const char *replacement;
            std::initializer_list<char32_t> letters;
        };
        const Group groups[] = {
            {"a", {0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x0101, 0x0103, 0x0105}},
            {"c", {0x00E7, 0x0107, 0x0109, 0x010B, 0x010D}},
            {"d", {0x010F, 0x0111}},
            {"e", {0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0113, 0x0115, 0x0117, 0x0119, 0x011B}},
            {"g", {0x011D, 0x011F, 0x0121, 0x0123}},
            {"h", {0x0125, 0x0127}},
            {"i", {0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0129, 0x012B, 0x012D, 0x012F, 0x0131}},
            {"j", {0x0135}},
            {"k", {0x0137}},
            {"l", {0x013A, 0x013C, 0x013E, 0x0140, 0x0142}},
            {"n", {0x00F1, 0x0144, 0x0146, 0x0148, 0x0149}},
            {"o", {0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F8, 0x014D, 0x014F, 0x0151}},
            {"r", {0x0155, 0x0157, 0x0159}},
            {"s", {0x015B, 0x015D, 0x015F, 0x0161}},
            {"t", {0x0163, 0x0165, 0x0167}},
            {"u", {0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0169, 0x016B, 0x016D, 0x016F, 0x0171, 0x0173}},
            {"w", {0x0175}},
            {"y", {0x00FD, 0x00FF, 0x0177}},
            {"z", {0x017A, 0x017C, 0x017E}},
            {"ae", {0x00E6}},
            {"oe", {0x0153}},
            {"ss", {0x00DF}},
        };
        QHash<char32_t, QString> t;
        for (const Group &g : groups)
            for (char32_t c : g.letters)
                t.insert(c, QString::fromLatin1(g.replacement));
        return t;
    }();
    return table;
}

void appendCodePoint(QString &out, char32_t c) {
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(static_cast<char16_t>(c));
    }
}

icu::BreakIterator *graphemeIterator() {
    // One per thread: folding runs on the UI thread and on the database worker.
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        // The initializer runs once per thread, so a failure here leaves that thread on the code
        // point fallback for good.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> b(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(b) : nullptr;
    }();
    return it.get();
}

// UTF-16 offsets of grapheme boundaries after the start, at most n of them.
int graphemeEnd(const QString &text, int n, int *count) {
    // A negative n means no limit. For "e", U+0301, "x" and n = 1 the first boundary is at offset
    // 2, so the result is 2 with a count of 1 and the accent stays with its letter; the fallback
    // would stop at 1.
    icu::BreakIterator *it = graphemeIterator();
    // Wraps the text's own buffer without copying it; false says that no terminating zero is
    // promised.
    const icu::UnicodeString u(false, reinterpret_cast<const UChar *>(text.utf16()),
                               static_cast<int32_t>(text.size()));
    int seen = 0;
    int end = 0;
    if (!it) {
        // Without ICU data fall back to code points, never to a crash.
        CodePoints i(text);
        while (i.hasNext() && (n < 0 || seen < n)) {
            i.next();
            ++seen;
            end = static_cast<int>(i.index());
        }
    } else {
        // The iterator outlives this call but the text does not, so the text has to be set anew on
        // each call before any move.
        it->setText(u);
        it->first();
        for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
            if (n >= 0 && seen == n)
                break;
            ++seen;
            end = b;
        }
    }
    if (count)
        *count = seen;
    return end;
}

} // namespace

// Decides what counts as a space for collapsing and for the cut in cleanPromptText. addAscii
// repeats the values below 0x80 for speed, so a change there belongs in both.
bool isFoldSpace(char32_t c) {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        // U+200B, just past this range, is kept as text.
        return c >= 0x2000 && c <= 0x200A;
    }
}

QString collapseWhitespace(const QString &text) {
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    CodePoints it(text);
    while (it.hasNext()) {
        const char32_t c = it.next();
        if (isFoldSpace(c)) {
            // A space is only noted here and written before the next visible character. Leading
            // ones are dropped because out is still empty, trailing ones because nothing follows:
            // "  a \n b " gives "a b".
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace) {
            out += QLatin1Char(' ');
            pendingSpace = false;
        }
        appendCodePoint(out, c);
    }
    return out;
}

// The table knows only lower-case letters, so lowering comes first: "École" becomes "école", then
// "ecole".
QString foldText(const QString &text) {
    return foldLowerCased(text.toLower());
}

// Expects text that is already lower case: U+00C9 lies below the tested range and would pass
// unchanged.
QString foldLowerCased(const QString &lower) {
    // Only combining marks and the accented Latin letters change: a text without them
    // (nearly every tag name and word) is its own fold, and keeps sharing its buffer.
    const auto changes = [](char16_t u) {
        return (u >= 0x00DF && u <= 0x017E) || (u >= 0x0300 && u <= 0x036F);
    };
    if (std::none_of(lower.utf16(), lower.utf16() + lower.size(), changes))
        return lower;
    const QHash<char32_t, QString> &table = foldTable();
    QString out;
    out.reserve(lower.size());
    CodePoints it(lower);
    while (it.hasNext()) {
        const char32_t c = it.next();
        if (c >= 0x0300 && c <= 0x036F)
            continue;
        // One letter may become two, as in "straße" to "strasse". A character in the range without
        // an entry, such as U+00F7, is kept.
        if (c >= 0x00DF && c <= 0x017E) {
            auto found = table.constFind(c);
            if (found != table.constEnd()) {
                out += *found;
                continue;
            }
        }
        appendCodePoint(out, c);
    }
    return out;
}

namespace {

// The search text in one pass, as collapseWhitespace(foldText(text)) gives it, written
// straight into its buffer: a restore builds it for every entry, so the joined, lowered
// and folded copies between are left out. Lower case is taken a code point at a time,
// as QString::toLower takes it; like it, from the first letter that changes on, a lone
// surrogate becomes U+FFFD, but not the high surrogates that end the text.
class SearchTextWriter {
public:
    explicit SearchTextWriter(qsizetype units) {
        // The size in units plus a little slack is a first guess; reserve grows the buffer when
        // folding makes the text longer.
        m_out.resize(units + 8);
        m_data = reinterpret_cast<char16_t *>(m_out.data());
    }

    // Lone surrogates from keepFrom on stay as they are.
    void add(QStringView text, qsizetype keepFrom) {
        const char16_t *s = text.utf16();
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n;) {
            const char16_t u = s[i];
            if (u < 0x80) {
                addAscii(u);
                ++i;
                continue;
            }
            if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                addLetter(QChar::surrogateToUcs4(u, s[i + 1]));
                i += 2;
                continue;
            }
            // Lone surrogates are replaced only once some letter has changed case, which
            // m_lowering remembers across calls, because the parts added count as one text.
            if (QChar::isSurrogate(u))
                addLower(m_lowering && i < keepFrom ? char32_t(QChar::ReplacementCharacter) : u);
            else if (u == 0x0130)
                addDotted();
            else
                addLetter(u);
            ++i;
        }
    }

    QString take() {
        // Cuts off the unused end of the buffer and moves the string out, so this has to be the
        // last call on the writer.
        m_out.truncate(m_size);
        return std::move(m_out);
    }

private:
    void addAscii(char16_t u) {
        if (u == u' ' || (u >= 0x09 && u <= 0x0D)) {
            m_pendingSpace = m_size > 0;
            return;
        }
        // Room for a pending space and one character.
        reserve(2);
        if (m_pendingSpace) {
            m_data[m_size++] = u' ';
            m_pendingSpace = false;
        }
        if (u >= u'A' && u <= u'Z') {
            m_lowering = true;
            // Upper and lower case lie 32 apart in ASCII: 'A' is 65 and 'a' is 97.
            u += 32;
        }
        m_data[m_size++] = u;
    }

    void addLetter(char32_t c) {
        const char32_t lower = QChar::toLower(c);
        if (lower != c)
            m_lowering = true;
        addLower(lower);
    }

    // U+0130, the one letter whose lower case is two code points.
    void addDotted() {
        m_lowering = true;
        // The result is an "i" and a combining dot; addLower drops the dot, so a plain "i"
        // remains.
        const QString lower = QString(QChar(0x0130)).toLower();
        CodePoints it(lower);
        while (it.hasNext())
            addLower(it.next());
    }

    void addLower(char32_t c) {
        // Marks go before the space handling, so one standing alone between two spaces does not
        // split them: the output still has a single space.
        if (c >= 0x0300 && c <= 0x036F)
            return;
        if (isFoldSpace(c)) {
            m_pendingSpace = m_size > 0;
            return;
        }
        // Room for a pending space and a surrogate pair. A table replacement reserves its own
        // length below, after the space has been written.
        reserve(3);
        if (m_pendingSpace) {
            m_data[m_size++] = u' ';
            m_pendingSpace = false;
        }
        if (c >= 0x00DF && c <= 0x017E) {
            const QHash<char32_t, QString> &table = foldTable();
            if (const auto found = table.constFind(c); found != table.constEnd()) {
                reserve(found->size());
                for (const QChar ch : *found)
                    m_data[m_size++] = ch.unicode();
                return;
            }
        }
        if (QChar::requiresSurrogates(c)) {
            m_data[m_size++] = QChar::highSurrogate(c);
            m_data[m_size++] = QChar::lowSurrogate(c);
        } else {
            m_data[m_size++] = char16_t(c);
        }
    }

    void reserve(qsizetype more) {
        if (m_size + more <= m_out.size())
            return;
        // Doubling keeps the number of reallocations low. m_data must be fetched again, since
        // resize may move the buffer.
        m_out.resize(std::max(m_out.size() * 2, m_size + more));
        m_data = reinterpret_cast<char16_t *>(m_out.data());
    }

    QString m_out;
    char16_t *m_data = nullptr;
    qsizetype m_size = 0;
    bool m_pendingSpace = false;
    bool m_lowering = false; // a letter changed
};

} // namespace

QString searchTextOf(const QString &title, const QString &question, const QString &content) {
    // The extra 2 is for the line breaks between the parts. They count as whitespace, so words of
    // neighbouring parts stay apart and an empty part adds no second space: "Été", "" and "Foo"
    // give "ete foo".
    SearchTextWriter out(title.size() + question.size() + content.size() + 2);
    // Finds where the high surrogates ending the content begin. With "ab" and one such unit the
    // size is 3 and tail is 2, so that unit is kept as it is. Title and question are always
    // followed by a line break, so theirs never end the text.
    qsizetype tail = content.size();
    while (tail > 0 && content[tail - 1].isHighSurrogate())
        --tail;
    out.add(title, title.size());
    out.add(u"\n", 1);
    out.add(question, question.size());
    out.add(u"\n", 1);
    out.add(content, tail);
    return out.take();
}

QString cleanPromptText(const QString &text) {
    const QString collapsed = collapseWhitespace(text);
    int count = 0;
    // Measured after collapsing, so runs of spaces do not use up the limit.
    const int end = graphemeEnd(collapsed, kPromptMaxGraphemes, &count);
    if (end >= collapsed.size())
        return collapsed;
    QString cut = collapsed.left(end);
    // A cut that ends on a space drops it; the collapsed text has at most one there.
    while (!cut.isEmpty() && isFoldSpace(cut.back().unicode()))
        cut.chop(1);
    return cut;
}

// The cut comes before the fold, so two texts that differ only beyond the limit normalize to the
// same string.
QString normalizePromptText(const QString &text) {
    return foldText(cleanPromptText(text));
}

QString cleanTagName(const QString &text) {
    return collapseWhitespace(text);
}

QString normalizeTagName(const QString &text) {
    return foldText(cleanTagName(text));
}

// Compares folded, then lower-cased, then exact text, so only identical names give 0 and a sort
// has one fixed result. "Etude" and "étude" tie when folded and are split by the second step;
// "Tea" and "tea" need the third, where 'T' (84) comes before 't' (116).
int compareTagNames(const QString &a, const QString &b) {
    if (const int c = QString::compare(foldText(a), foldText(b), Qt::CaseSensitive); c != 0)
        return c;
    if (const int c = QString::compare(a.toLower(), b.toLower(), Qt::CaseSensitive); c != 0)
        return c;
    return QString::compare(a, b, Qt::CaseSensitive);
}

int graphemeCount(const QString &text) {
    int count = 0;
    graphemeEnd(text, -1, &count);
    return count;
}

// Gives the whole text if it has no more than n graphemes or n is negative, and an empty string
// for 0.
QString firstGraphemes(const QString &text, int n) {
    return text.left(graphemeEnd(text, n, nullptr));
}

} // namespace qn
