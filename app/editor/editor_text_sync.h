#pragma once

#include <QString>

namespace qn {

// A selection over UTF-16 code units, as a text field keeps it.
struct TextSelection {
    int base = -1;
    int extent = -1;
    int start() const { return base < extent ? base : extent; }
    int end() const { return base < extent ? extent : base; }
    bool isCollapsed() const { return base == extent; }
    static TextSelection collapsed(int offset) { return {offset, offset}; }
    friend bool operator==(const TextSelection &, const TextSelection &) = default;
};

// Where a selection goes when the text under it is replaced: positions before the change
// stay, positions inside it go to the end of the new middle, positions after it shift by
// the change in length. A position never lands between the halves of a surrogate pair.
TextSelection mapSelectionToNewText(const QString &oldText, TextSelection oldSelection,
                                    const QString &newText);

} // namespace qn
