// Text folding and the tag and question cleaning rules on any text: no crash,
// and the promises the journal's search and uniqueness rest on.
#include "tests/fuzz/fuzz_check.h"

#include "app/store/text_fold.h"

#include <QString>

using namespace qn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // Up to three parts, split at the first two line feeds: title, question, content.
    const QString title = text.section(u'\n', 0, 0);
    const QString question = text.section(u'\n', 1, 1);
    const QString content = text.section(u'\n', 2);

    const QString collapsed = collapseWhitespace(text);
    QN_FUZZ_CHECK(collapseWhitespace(collapsed) == collapsed);
    foldText(text);
    searchTextOf(title, question, content);

    const QString prompt = cleanPromptText(text);
    QN_FUZZ_CHECK(graphemeCount(prompt) <= 200);
    normalizePromptText(text);
    const QString tag = cleanTagName(text);
    QN_FUZZ_CHECK(cleanTagName(tag) == tag);
    normalizeTagName(text);

    const int ab = compareTagNames(title, content);
    const int ba = compareTagNames(content, title);
    QN_FUZZ_CHECK((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0));

    const int graphemes = graphemeCount(text);
    for (int n : {0, 1, 7, graphemes}) {
        const QString first = firstGraphemes(text, n);
        QN_FUZZ_CHECK(text.startsWith(first));
        QN_FUZZ_CHECK(graphemeCount(first) <= n);
    }
    return 0;
}
