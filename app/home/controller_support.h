#pragma once

// What the home pane controllers share: their clock, the journal's change notifications
// as their services take them, and the container they stand on.

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>

#include "app/store/entry_use_cases.h"
#include "core/broadcast.h"
#include "core/state_container.h"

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

// One call per committed change of the journal's tables until the subscription goes.
using JournalWatch = std::function<Subscription(std::function<void()>)>;
// The same with the entries each change touched, where known.
using JournalChangeWatch = std::function<Subscription(std::function<void(const JournalChange &)>)>;

inline JournalWatch journalWatchOf(std::shared_ptr<WatchJournalChanges> watch) {
    return [watch = std::move(watch)](std::function<void()> onChange) {
        auto *context = new QObject();
        watch->subscribe(context,
                         [onChange = std::move(onChange)](const QSet<QString> &) { onChange(); });
        return Subscription([context] { delete context; });
    };
}

// The tables a tag list and its usage counts are read from: only a change to one of them
// can change what the sidebar's list or the tag menus show.
inline bool touchesTagTables(const QSet<QString> &tables) {
    return tables.contains(QStringLiteral("tag_model")) ||
           tables.contains(QStringLiteral("entry_tag_model"));
}

// Like journalWatchOf, for the changes that touch the tag tables only: a text saved with
// thousands of tags in the journal reads no tag list again.
inline JournalWatch tagTablesWatchOf(std::shared_ptr<WatchJournalChanges> watch) {
    return [watch = std::move(watch)](std::function<void()> onChange) {
        auto *context = new QObject();
        watch->subscribe(context, [onChange = std::move(onChange)](const QSet<QString> &tables) {
            if (touchesTagTables(tables))
                onChange();
        });
        return Subscription([context] { delete context; });
    };
}

// A change that wrote the tags, their links or the photos: an entry's details may differ.
inline bool touchesDetailTables(const QSet<QString> &tables) {
    return tables.contains(QStringLiteral("tag_model")) ||
           tables.contains(QStringLiteral("entry_tag_model")) ||
           tables.contains(QStringLiteral("photo_model"));
}

inline JournalChangeWatch journalChangeWatchOf(std::shared_ptr<WatchJournalChanges> watch) {
    return [watch = std::move(watch)](std::function<void(const JournalChange &)> onChange) {
        auto *context = new QObject();
        watch->subscribeChanges(context, std::move(onChange));
        return Subscription([context] { delete context; });
    };
}

// A home pane's controller: a state container with the token its coroutines copy before
// each wait and check first after it (`!*alive || isClosed()`: false once the controller
// is gone), and the journal subscription that refreshes it, which closing ends.
template <class State> class HomePaneController : public StateContainer<State> {
public:
    ~HomePaneController() override { *m_alive = false; }
    void close() override {
        m_changes.cancel();
        StateContainer<State>::close();
    }

protected:
    explicit HomePaneController(State initial)
        : StateContainer<State>(std::move(initial)) {}

    // From now on every journal change adds a Refreshed event; an earlier subscription ends.
    template <class Refreshed, class Controller>
    void refreshOnJournalChanges(Controller *controller, const JournalWatch &watchJournal) {
        m_changes.cancel();
        m_changes = refreshOnJournalChange<Refreshed>(watchJournal, controller, m_alive);
    }
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Subscription m_changes;
};

} // namespace qn
