/*
 * Delivers published values to listeners through the Qt event loop, and ties each registration to
 * a move-only handle that ends it. An entry shares a flag with the deliveries queued for it, so
 * cancelling also silences values already on their way. The stream has a flag of its own, which a
 * handle checks before it touches the stream.
 */
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <functional>
#include <memory>
#include <vector>

namespace qn {

// Unsubscribes when destroyed, so a listener never outlives its owner.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel)
        : m_cancel(std::move(cancel)) {}
    Subscription(Subscription &&other) noexcept
        : m_cancel(std::exchange(other.m_cancel, {})) {}
    Subscription &operator=(Subscription &&other) noexcept {
        // Ends the subscription held so far before taking the other's; a self-move must not cancel
        // it.
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }

    // The callback is taken out before it runs, so a second call, or the destructor afterwards,
    // does nothing.
    void cancel() {
        if (m_cancel)
            std::exchange(m_cancel, {})();
    }

private:
    std::function<void()> m_cancel;
};

// A broadcast stream: every listener gets every published value, queued on the
// event loop (never inside the publisher's own call).
template <class T> class Broadcast {
public:
    using Listener = std::function<void(const T &)>;

    Broadcast() = default;
    Broadcast(const Broadcast &) = delete;
    Broadcast &operator=(const Broadcast &) = delete;
    // After this, a late cancel leaves the dead stream alone and deliveries still queued are
    // dropped.
    ~Broadcast() {
        *m_alive = false;
        for (auto &l : m_listeners)
            *l.alive = false;
    }

    [[nodiscard]] Subscription subscribe(Listener listener) {
        auto entry =
            Entry{std::make_shared<Listener>(std::move(listener)), std::make_shared<bool>(true)};
        m_listeners.push_back(entry);
        auto *self = this;
        auto alive = entry.alive;
        auto stream = m_alive;
        return Subscription([self, alive, stream] {
            *alive = false;
            if (*stream)
                self->remove(alive);
        });
    }

    void publish(const T &value) {
        for (const auto &l : m_listeners) {
            // The queued call copies the value and shares the listener, so both last until it
            // runs, even if the entry is removed first.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [fn = l.fn, alive = l.alive, value]() {
                    if (*alive)
                        (*fn)(value);
                },
                Qt::QueuedConnection);
        }
    }

    bool hasListeners() const { return !m_listeners.empty(); }

private:
    struct Entry {
        std::shared_ptr<Listener> fn;
        std::shared_ptr<bool> alive;
    };
    void remove(const std::shared_ptr<bool> &alive) {
        // The flag's address identifies the entry, since std::function objects cannot be compared
        // with each other.
        std::erase_if(m_listeners, [&](const Entry &e) { return e.alive == alive; });
    }

    std::vector<Entry> m_listeners;
    // Cleared when the stream goes, for subscriptions that outlive it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
