#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <vector>

namespace qn::test {

// A gate a test opens to let held coroutines go on, so that an order of events is
// forced rather than left to how long a sleep lasts. A coroutine that reaches an open
// gate goes straight through; the held ones resume from the event loop, not from inside
// open(), so the test's own code runs to its end first.
//
//   test::Gate gate;
//   beforePage = [&gate](auto) -> QCoro::Task<> { co_await gate.wait(); };
//   ...            // the held read has not answered yet
//   gate.open();
class Gate {
public:
    Gate() = default;
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;

    bool isOpen() const { return m_open; }
    // How many coroutines wait at the gate now.
    int held() const { return static_cast<int>(m_waiting.size()); }

    void open() {
        m_open = true;
        std::vector<std::coroutine_handle<>> waiting;
        waiting.swap(m_waiting);
        for (std::coroutine_handle<> h : waiting)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    // Holds the coroutines that reach it from now on.
    void close() { m_open = false; }

    auto wait() {
        struct Awaiter {
            Gate *gate;
            bool await_ready() const noexcept { return gate->m_open; }
            void await_suspend(std::coroutine_handle<> h) { gate->m_waiting.push_back(h); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

} // namespace qn::test
