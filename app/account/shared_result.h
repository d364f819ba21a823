/*
 * Lets many coroutines await one outcome held in a shared state: copies of the object and their
 * awaiters point at the same state, complete() or fail() stores the outcome and resumes the
 * waiters, and later awaits return without suspending.
 */
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace qn {

// A result many callers await at once (the single-flight refresh, the chain of
// vault writes). Completing it resumes every waiter in the order they came.
template <class T> class SharedResult {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    SharedResult()
        : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->done; }
    void complete(T value) {
        m_state->value.emplace(std::move(value));
        finish();
    }
    void fail(std::exception_ptr error) {
        m_state->error = std::move(error);
        finish();
    }
    // Equal means sharing one state, not holding equal values.
    bool operator==(const SharedResult &other) const { return m_state == other.m_state; }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() const {
            if (state->error)
                std::rethrow_exception(state->error);
            // Copied out, so each waiter gets a value of its own.
            return *state->value;
        }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    void finish() {
        m_state->done = true;
        // A resumed waiter may destroy this object, so from here on only locals are used, and the
        // waiters are moved out before the loop.
        auto keep = m_state;
        auto waiters = std::exchange(keep->waiters, {});
        for (auto h : waiters)
            h.resume();
    }
    std::shared_ptr<State> m_state;
};

struct Done {};

} // namespace qn
