#pragma once

#include <QtGlobal>

namespace qn {

// Writes the log line of a broken invariant: the condition, its file and its line.
void logAssertion(const char *condition, const char *file, int line);

} // namespace qn

// QN_ASSERT(cond, action): an invariant the program can survive. When cond is false the
// condition is logged with its file and line, then the action statement runs (a return,
// co_return, break or continue, or a fallback) and the program goes on. Not wrapped in a
// do-while, so that break and continue reach the caller's loop; give it braces under an
// if that has an else.
#define QN_ASSERT(cond, action)                                                                    \
    if (Q_LIKELY(cond)) {                                                                          \
    } else {                                                                                       \
        ::qn::logAssertion(#cond, __FILE__, __LINE__);                                             \
        action;                                                                                    \
    }                                                                                              \
    do {                                                                                           \
    } while (0)
