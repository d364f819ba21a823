#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <set>

#include "app/home/chunked_list.h"

namespace qn {
namespace {

using List = ChunkedList<int>;

std::vector<int> itemsOf(const List &l) {
    return std::vector<int>(l.begin(), l.end());
}

struct ListCase {
    const char *name;
    int size;
    // Edits per round and how far they reach.
    int edits;
    int reach;
};

void PrintTo(const ListCase &c, std::ostream *os) {
    *os << c.name;
}

class ChunkedListEdits : public ::testing::TestWithParam<ListCase> {};

// Random edits against a plain vector: the same items, every index reachable, untouched
// chunks shared, and the differences naming exactly the places that changed.
TEST_P(ChunkedListEdits, MatchAPlainVector) {
    QRandomGenerator rng(42);
    std::vector<int> plain(std::size_t(GetParam().size));
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = int(i);
    List list(plain);
    int next = 1'000'000;
    for (int round = 0; round < 60; ++round) {
        // Sorted, non-overlapping edits, some only inserting, some at the very end.
        std::vector<List::Edit> edits;
        std::size_t at = 0;
        for (int e = 0; e < GetParam().edits; ++e) {
            if (at > plain.size())
                break;
            const std::size_t from = at + rng.bounded(std::uint32_t(plain.size() - at + 1) / 2 + 1);
            if (from > plain.size())
                break;
            const std::size_t to =
                std::min(plain.size(), from + rng.bounded(std::uint32_t(GetParam().reach + 1)));
            List::Edit edit{from, to, {}};
            const int n = int(rng.bounded(std::uint32_t(GetParam().reach + 1)));
            for (int k = 0; k < n; ++k)
                edit.items.push_back(next++);
            at = to == from ? to : to + 1;
            edits.push_back(std::move(edit));
        }
        std::vector<int> expected;
        std::size_t copied = 0;
        for (const auto &edit : edits) {
            expected.insert(expected.end(), plain.begin() + long(copied),
                            plain.begin() + long(edit.from));
            expected.insert(expected.end(), edit.items.begin(), edit.items.end());
            copied = edit.to;
        }
        expected.insert(expected.end(), plain.begin() + long(copied), plain.end());

        const List after = list.edited(edits);
        ASSERT_EQ(itemsOf(after), expected) << "round " << round;
        ASSERT_EQ(after.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); i += 7)
            ASSERT_EQ(after[i], expected[i]);
        // Items are unique, so the differences must cover every changed item and keep
        // the rest in order.
        std::vector<int> rebuilt;
        std::size_t oldAt = 0;
        std::size_t changedOld = 0;
        for (const auto &w : List::differences(list, after)) {
            rebuilt.insert(rebuilt.end(), plain.begin() + long(oldAt),
                           plain.begin() + long(w.oldFrom));
            for (std::size_t i = w.newFrom; i < w.newTo; ++i)
                rebuilt.push_back(after[i]);
            changedOld += w.oldTo - w.oldFrom;
            oldAt = w.oldTo;
        }
        rebuilt.insert(rebuilt.end(), plain.begin() + long(oldAt), plain.end());
        ASSERT_EQ(rebuilt, expected) << "round " << round;
        std::size_t removed = 0;
        for (const auto &edit : edits)
            removed += edit.to - edit.from;
        // Nothing beyond the chunks the edits rebuilt counts as changed, and a single edit
        // is told exactly (an item it replaces by the same one aside).
        EXPECT_LE(changedOld, removed + 2 * List::kChunk * edits.size()) << "round " << round;
        if (edits.size() == 1)
            EXPECT_LE(changedOld, removed) << "round " << round;
        EXPECT_TRUE(after == List(expected));
        if (!edits.empty() && after.size() > 0)
            EXPECT_FALSE(after == list && expected != plain);
        plain = expected;
        list = after;
        if (plain.empty())
            break;
    }
}

const ListCase kListCases[] = {
    {"one edit in a long list", 5000, 1, 3},
    {"several edits", 5000, 6, 40},
    {"edits reaching over chunks", 3000, 3, 700},
    {"a short list", 10, 2, 3},
    {"an empty list", 0, 1, 5},
};

INSTANTIATE_TEST_SUITE_P(Lists, ChunkedListEdits, ::testing::ValuesIn(kListCases),
                         [](const auto &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 if (std::isalpha(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

TEST(ChunkedList, AChangeInOnePlaceCopiesOnlyItsChunk) {
    std::vector<int> items(10000);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = int(i);
    const List list(items);
    const List after = list.replaced(5000, 5001, {-1});
    const auto windows = List::differences(list, after);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0], (List::Window{5000, 5001, 5000, 5001}));
    // The chunks on either side are the very same ones.
    std::size_t shared = 0;
    for (std::size_t i = 0; i < after.size(); i += List::kChunk)
        shared += &after[i] == &list[i];
    EXPECT_GE(shared, after.size() / List::kChunk - 2);
    EXPECT_EQ(after.partitionPoint([](int v) { return v < 4000; }), 4000u);
    EXPECT_EQ(list.appended({1, 2}).back(), 2);
}

} // namespace
} // namespace qn
