#pragma once

#include <QString>
#include <atomic>

namespace qn {

// Asks the reminders to plan again, because the plan skips days that already have an
// entry. Requests are serialised and coalesced by the replanner; callers never wait for
// the planning itself.
class ReplanRequester {
public:
    virtual ~ReplanRequester() = default;
    virtual void requestReplan() = 0;
};

// Counts the requests and plans nothing: for the writers' own tests, which need no
// reminders.
class RecordedReplanRequests final : public ReplanRequester {
public:
    void requestReplan() override { ++m_count; }
    int count() const { return m_count.load(); }
    int take() { return m_count.exchange(0); }

private:
    std::atomic<int> m_count{0};
};

} // namespace qn
