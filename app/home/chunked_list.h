#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace qn {

// An immutable list kept in shared chunks. A copy with a few items replaced, removed or
// inserted shares every chunk it leaves alone, so changing a long list costs the chunks
// touched and the chunk table, not the whole list; two versions tell their common parts
// apart by chunk identity.
template <class T> class ChunkedList {
public:
    using value_type = T;
    using Chunk = std::vector<T>;
    static constexpr std::size_t kChunk = 256;

    // Replaces [from, to) of the list by items; edits are given in order and do not
    // overlap (several may insert at one place, in their order).
    struct Edit {
        std::size_t from = 0;
        std::size_t to = 0;
        std::vector<T> items;
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T *;
        using reference = const T &;

        const_iterator() = default;
        reference operator*() const { return (*m_list->m_chunks[m_chunk])[m_offset]; }
        pointer operator->() const { return &**this; }
        const_iterator &operator++() {
            if (++m_offset == m_list->m_chunks[m_chunk]->size()) {
                ++m_chunk;
                m_offset = 0;
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) {
            return a.m_chunk == b.m_chunk && a.m_offset == b.m_offset;
        }

    private:
        friend class ChunkedList;
        const_iterator(const ChunkedList *list, std::size_t chunk, std::size_t offset)
            : m_list(list)
            , m_chunk(chunk)
            , m_offset(offset) {}
        const ChunkedList *m_list = nullptr;
        std::size_t m_chunk = 0;
        std::size_t m_offset = 0;
    };

    ChunkedList() = default;
    explicit ChunkedList(std::vector<T> items) { appendChunks(std::move(items)); }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const T &operator[](std::size_t i) const {
        const std::size_t c = chunkOf(i);
        return (*m_chunks[c])[i - m_starts[c]];
    }
    const T &at(std::size_t i) const {
        if (i >= m_size)
            throw std::out_of_range("ChunkedList::at");
        return (*this)[i];
    }
    const T &front() const { return m_chunks.front()->front(); }
    const T &back() const { return m_chunks.back()->back(); }
    const_iterator begin() const { return {this, 0, 0}; }
    const_iterator end() const { return {this, m_chunks.size(), 0}; }
    const_iterator iteratorAt(std::size_t i) const {
        if (i >= m_size)
            return end();
        const std::size_t c = chunkOf(i);
        return {this, c, i - m_starts[c]};
    }

    // The first index whose item does not satisfy pred, for a list partitioned by it.
    template <class P> std::size_t partitionPoint(P &&pred) const {
        const auto chunk = std::partition_point(m_chunks.begin(), m_chunks.end(),
                                                [&pred](const auto &c) { return pred(c->back()); });
        if (chunk == m_chunks.end())
            return m_size;
        const std::size_t c = std::size_t(chunk - m_chunks.begin());
        return m_starts[c] +
               std::size_t(std::partition_point((*chunk)->begin(), (*chunk)->end(), pred) -
                           (*chunk)->begin());
    }

    // The list with the edits made; chunks they do not touch are shared with this one.
    ChunkedList edited(std::vector<Edit> edits) const {
        ChunkedList out;
        if (m_chunks.empty()) {
            std::vector<T> items;
            for (Edit &edit : edits)
                for (T &item : edit.items)
                    items.push_back(std::move(item));
            out.appendChunks(std::move(items));
            return out;
        }
        out.m_chunks.reserve(m_chunks.size() + 2);
        out.m_starts.reserve(m_chunks.size() + 2);
        std::size_t c = 0;
        std::size_t e = 0;
        while (c < m_chunks.size()) {
            if (e == edits.size() || !touches(edits[e], c)) {
                out.keepChunk(m_chunks[c]);
                ++c;
                continue;
            }
            // The touched chunks are rebuilt as one run, which goes on into the next chunk
            // while an edit reaches into it, and takes in its neighbour when it is small.
            std::vector<T> items;
            std::size_t at = m_starts[c];
            for (;;) {
                const std::size_t chunkEnd = m_starts[c] + m_chunks[c]->size();
                for (; e < edits.size() && touches(edits[e], c); ++e) {
                    copyRange(items, at, edits[e].from);
                    for (T &item : edits[e].items)
                        items.push_back(std::move(item));
                    at = std::max(at, edits[e].to);
                }
                ++c;
                if (at > chunkEnd)
                    continue;
                copyRange(items, at, chunkEnd);
                at = chunkEnd;
                if (c < m_chunks.size() && items.size() < kChunk / 2)
                    continue;
                break;
            }
            out.appendChunks(std::move(items));
        }
        return out;
    }
    ChunkedList replaced(std::size_t from, std::size_t to, std::vector<T> items) const {
        std::vector<Edit> edits;
        edits.push_back({from, to, std::move(items)});
        return edited(std::move(edits));
    }
    ChunkedList appended(std::vector<T> items) const {
        return replaced(m_size, m_size, std::move(items));
    }

    // Equal items; chunks both lists share at the same place are not looked into.
    template <class Eq> bool equals(const ChunkedList &other, Eq &&eq) const {
        if (m_size != other.m_size)
            return false;
        std::size_t i = 0;
        std::size_t a = 0;
        std::size_t b = 0;
        while (i < m_size) {
            while (m_starts[a] + m_chunks[a]->size() <= i)
                ++a;
            while (other.m_starts[b] + other.m_chunks[b]->size() <= i)
                ++b;
            if (m_chunks[a] == other.m_chunks[b] && m_starts[a] == i && other.m_starts[b] == i) {
                i += m_chunks[a]->size();
                continue;
            }
            const std::size_t end = std::min(m_starts[a] + m_chunks[a]->size(),
                                             other.m_starts[b] + other.m_chunks[b]->size());
            for (; i < end; ++i)
                if (!eq((*m_chunks[a])[i - m_starts[a]],
                        (*other.m_chunks[b])[i - other.m_starts[b]]))
                    return false;
        }
        return true;
    }
    friend bool operator==(const ChunkedList &a, const ChunkedList &b) {
        return a.equals(b, [](const T &x, const T &y) { return x == y; });
    }

    // Where two versions of a list differ: [oldFrom, oldTo) of the old list became
    // [newFrom, newTo) of the new one; windows come in order. Items are told apart with
    // ==, and chunks the two share are skipped without looking into them.
    struct Window {
        std::size_t oldFrom = 0, oldTo = 0, newFrom = 0, newTo = 0;
        friend bool operator==(const Window &, const Window &) = default;
    };
    static std::vector<Window> differences(const ChunkedList &before, const ChunkedList &after) {
        std::vector<Window> out;
        // The chunks both hold, in both orders alike, anchor the comparison.
        std::unordered_set<const Chunk *> inAfter;
        for (const auto &c : after.m_chunks)
            inAfter.insert(c.get());
        std::vector<std::pair<std::size_t, std::size_t>> anchors; // (before chunk, after chunk)
        std::size_t next = 0;
        for (std::size_t c = 0; c < before.m_chunks.size(); ++c) {
            if (!inAfter.count(before.m_chunks[c].get()))
                continue;
            std::size_t d = next;
            while (d < after.m_chunks.size() && after.m_chunks[d] != before.m_chunks[c])
                ++d;
            if (d == after.m_chunks.size())
                continue;
            anchors.emplace_back(c, d);
            next = d + 1;
        }
        std::size_t oldAt = 0, newAt = 0;
        auto gap = [&](std::size_t oldTo, std::size_t newTo) {
            // Narrowed by the equal items at both ends.
            std::size_t a = oldAt, b = newAt;
            while (a < oldTo && b < newTo && before[a] == after[b])
                ++a, ++b;
            std::size_t x = oldTo, y = newTo;
            while (x > a && y > b && before[x - 1] == after[y - 1])
                --x, --y;
            if (a < x || b < y)
                out.push_back({a, x, b, y});
        };
        for (const auto &[c, d] : anchors) {
            gap(before.m_starts[c], after.m_starts[d]);
            oldAt = before.m_starts[c] + before.m_chunks[c]->size();
            newAt = after.m_starts[d] + after.m_chunks[d]->size();
        }
        gap(before.m_size, after.m_size);
        return out;
    }

    std::size_t chunkCount() const { return m_chunks.size(); }

private:
    // An edit touches the chunks its range overlaps; an insertion belongs to the chunk
    // holding the item it goes before, or to the last chunk at the end.
    bool touches(const Edit &edit, std::size_t c) const {
        const std::size_t from = m_starts[c];
        const std::size_t to = from + m_chunks[c]->size();
        if (edit.from < edit.to)
            return edit.from < to && edit.to > from;
        return (from <= edit.from && edit.from < to) ||
               (edit.from == m_size && c + 1 == m_chunks.size());
    }
    std::size_t chunkOf(std::size_t i) const {
        return std::size_t(std::upper_bound(m_starts.begin(), m_starts.end(), i) -
                           m_starts.begin()) -
               1;
    }
    void copyRange(std::vector<T> &items, std::size_t from, std::size_t to) const {
        if (from >= to)
            return;
        for (auto it = iteratorAt(from); from < to; ++it, ++from)
            items.push_back(*it);
    }
    void keepChunk(const std::shared_ptr<const Chunk> &chunk) {
        m_starts.push_back(m_size);
        m_size += chunk->size();
        m_chunks.push_back(chunk);
    }
    // Cut into chunks of kChunk, the last two sharing what is left so none is tiny.
    void appendChunks(std::vector<T> items) {
        std::size_t n = items.size();
        std::size_t from = 0;
        while (n > 0) {
            std::size_t take = n <= 2 * kChunk ? (n > kChunk + kChunk / 2 ? n / 2 : n) : kChunk;
            auto chunk = std::make_shared<Chunk>();
            chunk->reserve(take);
            for (std::size_t i = 0; i < take; ++i)
                chunk->push_back(std::move(items[from + i]));
            from += take;
            n -= take;
            keepChunk(std::move(chunk));
        }
    }

    std::vector<std::shared_ptr<const Chunk>> m_chunks;
    std::vector<std::size_t> m_starts;
    std::size_t m_size = 0;
};

} // namespace qn
