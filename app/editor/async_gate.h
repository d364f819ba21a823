#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace qn {

// A value that is given once and awaited by any number of coroutines. Waiters resume
// from the event loop, never inside the call that completes it, so whoever completes
// it finishes its own step first. Later completions are ignored: the first one wins.
template <class T> class Completer {
public:
    bool isCompleted() const { return m_state->value.has_value(); }
    // True when this call gave the value.
    bool complete(T value) {
        if (m_state->value)
            return false;
        m_state->value.emplace(std::move(value));
        for (std::coroutine_handle<> waiter : std::exchange(m_state->waiters, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        return true;
    }

    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() { return *state->value; }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

template <class T> using CompleterPtr = std::shared_ptr<Completer<T>>;
template <class T> CompleterPtr<T> makeCompleter() {
    return std::make_shared<Completer<T>>();
}

} // namespace qn
