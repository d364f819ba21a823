#pragma once

#include <functional>
#include <qcoro/qcorotask.h>

#include "app/editor/async_gate.h"

namespace qn {

// One chain of asynchronous operations: each starts only after every operation queued
// before it has finished, whatever that one's outcome. Its caller gets its own result
// or error; a failure never stops the ones after it.
class SerialQueue {
public:
    // Operations queued and not yet finished (waiting or running).
    int pending() const { return m_pending; }
    // Operations finished so far, whatever their outcome.
    std::int64_t finished() const { return m_finished; }

    template <class T> QCoro::Task<T> runSerially(std::function<QCoro::Task<T>()> operation) {
        ++m_pending;
        CompleterPtr<bool> previous = m_tail;
        CompleterPtr<bool> mine = makeCompleter<bool>();
        m_tail = mine;
        co_await *previous;
        // The queue's owner outlives every operation in it (each handler keeps it alive).
        struct Release {
            SerialQueue *queue;
            CompleterPtr<bool> gate;
            ~Release() {
                --queue->m_pending;
                ++queue->m_finished;
                gate->complete(true);
            }
        } release{this, mine};
        if constexpr (std::is_void_v<T>) {
            co_await operation();
        } else {
            T result = co_await operation();
            co_return result;
        }
    }

private:
    static CompleterPtr<bool> opened() {
        auto gate = makeCompleter<bool>();
        gate->complete(true);
        return gate;
    }
    CompleterPtr<bool> m_tail = opened();
    int m_pending = 0;
    std::int64_t m_finished = 0;
};

} // namespace qn
