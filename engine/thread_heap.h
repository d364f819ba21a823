#pragma once

#include <cstddef>

#include "engine/engine_export.h"

namespace qn {

// Glibc grows a pool thread's own heap a page at a time, each step an mprotect that holds
// the process's memory map while the UI thread's page faults wait: the font database's
// fill took a thousand of them and up to 10 ms longer. Grows the calling thread's heap by
// `bytes` in blocks below the mmap threshold and frees all but the last: the last holds
// the freed room below the heap's top, so that glibc does not hand its pages back between
// the work's frees and fault them in anew for its next mallocs. Free the returned block
// once the work is done, and the heap shrinks as usual.
QN_ENGINE_EXPORT void *reserveThreadHeap(std::size_t bytes);

} // namespace qn
