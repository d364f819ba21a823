#pragma once

#include <algorithm>
#include <numeric>
#include <vector>

namespace qn {

// A stable sort without std::stable_sort's temporary buffer (deprecated in the standard
// library this builds with): ties keep their order through their first position.
template <class T, class Less> void sortKeepingTies(std::vector<T> &items, Less less) {
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (less(items[a], items[b]))
            return true;
        if (less(items[b], items[a]))
            return false;
        return a < b;
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (size_t i : order)
        sorted.push_back(std::move(items[i]));
    items.swap(sorted);
}

} // namespace qn
