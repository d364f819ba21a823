#pragma once

#include <concepts>

#include "core/broadcast.h"

namespace qn {

// Events in, immutable states out. A state equal to the current one is not
// published (a state without equality, every state built); listeners are called
// queued; after close() emits are dropped.
template <class State> class StateContainer {
public:
    explicit StateContainer(State initial)
        : m_state(std::move(initial)) {}
    virtual ~StateContainer() = default;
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
        if (m_closed)
            return;
        if constexpr (std::equality_comparable<State>) {
            if (next == m_state)
                return;
        }
        m_state = std::move(next);
        m_stream.publish(m_state);
    }

private:
    State m_state;
    Broadcast<State> m_stream;
    bool m_closed = false;
};

// The visitor of a container's add(): one lambda per event, each calling that event's
// handler, so an event without one does not compile.
template <class... Handlers> struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace qn
