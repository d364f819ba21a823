/*
 * Carries a selection across a text replacement by finding the prefix and suffix both texts share
 * and mapping each end around the changed middle.
 */
#include "app/editor/editor_text_sync.h"

#include <algorithm>

namespace qn {

namespace {

bool isHigh(QChar c) {
    return c.unicode() >= 0xD800 && c.unicode() <= 0xDBFF;
}
bool isLow(QChar c) {
    return c.unicode() >= 0xDC00 && c.unicode() <= 0xDFFF;
}

} // namespace

TextSelection mapSelectionToNewText(const QString &oldText, TextSelection oldSelection,
                                    const QString &newText) {
    const int newLength = int(newText.size());
    // A negative end means there was no selection, so the caret goes to the end of the new text.
    if (oldSelection.base < 0 || oldSelection.extent < 0)
        return TextSelection::collapsed(newLength);
    const int oldLength = int(oldText.size());
    const int m = std::min(oldLength, newLength);
    int p = 0;
    while (p < m && oldText[p] == newText[p])
        ++p;
    int s = 0;
    // Stopping at m - p keeps the suffix from overlapping the prefix: for "aa" to "aaa", p is 2
    // and s stays 0.
    while (s < m - p && oldText[oldLength - 1 - s] == newText[newLength - 1 - s])
        ++s;
    const int oldEnd = oldLength - s;
    const int newEnd = newLength - s;
    const auto map = [&](int r) {
        // For "abcd" to "abXYcd", p and oldEnd are 2 and newEnd is 4, so position 3 maps to 5.
        int mapped = r <= p ? r : r < oldEnd ? newEnd : r + (newEnd - oldEnd);
        mapped = std::clamp(mapped, 0, newLength);
        if (mapped > 0 && mapped < newLength && isLow(newText[mapped]) &&
            isHigh(newText[mapped - 1]))
            ++mapped;
        return mapped;
    };
    return {map(oldSelection.base), map(oldSelection.extent)};
}

} // namespace qn
