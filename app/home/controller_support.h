#pragma once

// What the home pane controllers share: their clock and their refresh on journal changes.

#include <QDateTime>
#include <functional>
#include <memory>

#include "core/broadcast.h"

namespace qn {

// The services' clock, or the system's when they were given none.
inline QDateTime clockNow(const std::function<QDateTime()> &clock) {
    return clock ? clock() : QDateTime::currentDateTime();
}

// Adds a Refreshed event to the controller on every journal change, until the controller
// is closed or gone; nothing when there is no journal to watch.
template <class Refreshed, class Controller>
Subscription
refreshOnJournalChange(const std::function<Subscription(std::function<void()>)> &watchJournal,
                       Controller *controller, std::shared_ptr<bool> alive) {
    if (!watchJournal)
        return {};
    return watchJournal([controller, alive = std::move(alive)] {
        if (*alive && !controller->isClosed())
            controller->add(Refreshed{});
    });
}

} // namespace qn
