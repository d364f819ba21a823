#pragma once

#include <memory>
#include <qcoro/qcorotask.h>

#include "app/broadcast.h"
#include "app/log.h"

namespace qn {

// Events in, immutable states out. A state equal to the current one is not
// published; listeners are called queued; after close() emits are dropped.
template <class State> class StateContainer {
public:
    explicit StateContainer(State initial) : m_state(std::move(initial)) {}
    virtual ~StateContainer() { *m_alive = false; }
    StateContainer(const StateContainer &) = delete;
    StateContainer &operator=(const StateContainer &) = delete;

    const State &state() const { return m_state; }
    [[nodiscard]] Subscription listen(typename Broadcast<State>::Listener listener) {
        return m_stream.subscribe(std::move(listener));
    }
    bool isClosed() const { return m_closed; }
    virtual void close() { m_closed = true; }

protected:
    void emitState(State next) {
        if (m_closed || next == m_state)
            return;
        m_state = std::move(next);
        m_stream.publish(m_state);
    }

    // Keeps an event handler's task running on its own; it checks alive() after
    // every co_await before touching the container.
    std::shared_ptr<bool> aliveToken() const { return m_alive; }

    template <class Fn> static void runHandler(Fn fn) {
        // A handler is its own task; its failure never escapes into the caller.
        [](Fn f) -> QCoro::Task<> { co_await f(); }(std::move(fn));
    }

private:
    State m_state;
    Broadcast<State> m_stream;
    bool m_closed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
