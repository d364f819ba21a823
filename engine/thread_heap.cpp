/*
 * Grows the calling thread's malloc heap ahead of heavy work.
 */
#include "engine/thread_heap.h"

#include <cstdlib>
#include <vector>

namespace qn {

void *reserveThreadHeap(std::size_t bytes) {
    constexpr std::size_t block = 96 * 1024;
    std::vector<void *> blocks;
    // 200 KiB takes three blocks: 200 / 96 gives 2, plus one.
    blocks.reserve(bytes / block + 1);
    for (std::size_t done = 0; done < bytes; done += block)
        blocks.push_back(std::malloc(block));
    void *fence = blocks.back();
    blocks.pop_back();
    for (void *b : blocks)
        std::free(b);
    return fence;
}

} // namespace qn
