#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken promise of the code under test: report it and stop, so libFuzzer
// keeps the input as a crash and a replay fails.
#define QN_FUZZ_CHECK(condition)                                                                   \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__,          \
                         __LINE__);                                                                \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
