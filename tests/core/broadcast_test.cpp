/*
 * Publishes values and states, then runs the event loop by hand to see what listeners receive and
 * when. Delivery is queued, so the listener tests collect values in a local vector and call
 * deliverQueued between publishing and checking what was heard. The container tests go through
 * small subclasses that expose emitState, one with a comparable state and one without. The visitor
 * test at the end is synchronous and needs no event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/broadcast.h"
#include "core/state_container.h"

namespace qn {
namespace {

// Runs the events posted to the calling thread; until then the listeners in these tests have heard
// nothing.
void deliverQueued() {
    QCoreApplication::processEvents();
}

TEST(Broadcast, ListenersAreCalledQueuedNeverInsidePublish) {
    Broadcast<int> stream;
    std::vector<int> got;
    bool insidePublish = false;
    bool calledInside = false;
    Subscription sub = stream.subscribe([&](const int &v) {
        // Once true it stays true, so a single call inside either publish fails the test.
        calledInside = calledInside || insidePublish;
        got.push_back(v);
    });
    insidePublish = true;
    stream.publish(1);
    stream.publish(2);
    insidePublish = false;
    EXPECT_TRUE(got.empty());
    deliverQueued();
    EXPECT_FALSE(calledInside);
    EXPECT_EQ(got, (std::vector<int>{1, 2}));
}

TEST(Broadcast, ACancelledOrDestroyedSubscriptionHearsNothingAlreadyQueued) {
    auto stream = std::make_unique<Broadcast<QString>>();
    std::vector<QString> kept, cancelled;
    Subscription keep = stream->subscribe([&](const QString &v) { kept.push_back(v); });
    // The optional lets this subscription be destroyed at a chosen moment, while keep lives on.
    std::optional<Subscription> drop =
        stream->subscribe([&](const QString &v) { cancelled.push_back(v); });
    stream->publish(QStringLiteral("queued before the cancel"));
    // Comes after the publish and before delivery, so a value is already on its way to both
    // listeners.
    drop.reset();
    EXPECT_TRUE(stream->hasListeners());
    deliverQueued();
    EXPECT_EQ(kept, std::vector<QString>{QStringLiteral("queued before the cancel")});
    EXPECT_TRUE(cancelled.empty());

    // The stream going first: its queued values are dropped and a later cancel is safe.
    stream->publish(QStringLiteral("queued before the stream went"));
    stream.reset();
    deliverQueued();
    EXPECT_EQ(kept.size(), 1u);
    keep.cancel();
}

struct Counter {
    int value = 0;
    // With this equality the container can tell a repeated state from a new one; Step below leaves
    // it out.
    friend bool operator==(const Counter &, const Counter &) = default;
};

class CounterContainer : public StateContainer<Counter> {
public:
    CounterContainer()
        : StateContainer(Counter{}) {}
    void set(int value) { emitState(Counter{value}); }
};

TEST(StateContainer, AStateEqualToTheCurrentOneIsNotPublished) {
    CounterContainer container;
    std::vector<int> heard;
    // The subscription is held in a variable because destroying it ends the listening.
    Subscription sub = container.listen([&](const Counter &s) { heard.push_back(s.value); });
    container.set(0); // equal to the initial state
    container.set(1);
    // Compared with the latest state, not with the last one delivered: no listener has run yet,
    // and this second 1 is still dropped.
    container.set(1);
    container.set(2);
    EXPECT_TRUE(heard.empty()) << "listeners are called queued";
    deliverQueued();
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
    EXPECT_EQ(container.state().value, 2);
}

TEST(StateContainer, EmitsAfterCloseAreDropped) {
    CounterContainer container;
    std::vector<int> heard;
    Subscription sub = container.listen([&](const Counter &s) { heard.push_back(s.value); });
    container.set(1);
    // The 1 queued before the close still arrives; the 2 emitted after it neither reaches the
    // listener nor changes the state.
    container.close();
    EXPECT_TRUE(container.isClosed());
    container.set(2);
    deliverQueued();
    EXPECT_EQ(heard, std::vector<int>{1});
    EXPECT_EQ(container.state().value, 1);
}

// Like the editor's: no equality, so every state built is a step a listener must see.
struct Step {
    int value = 0;
};

class StepContainer : public StateContainer<Step> {
public:
    StepContainer()
        : StateContainer(Step{}) {}
    void set(int value) { emitState(Step{value}); }
};

TEST(StateContainer, AStateWithoutEqualityIsPublishedEveryTime) {
    StepContainer container;
    std::vector<int> heard;
    Subscription sub = container.listen([&](const Step &s) { heard.push_back(s.value); });
    // Holds the same value as the initial Step, yet it is published, since there is no equality to
    // compare with.
    container.set(0);
    container.set(1);
    container.set(1);
    deliverQueued();
    EXPECT_EQ(heard, (std::vector<int>{0, 1, 1}));
    container.close();
    container.set(2);
    deliverQueued();
    EXPECT_EQ(heard, (std::vector<int>{0, 1, 1}));
}

// One handler per event; the visitor picks it by the event's type.
TEST(StateContainer, TheVisitorCallsTheHandlerOfTheEventsType) {
    using Event = std::variant<int, QString, Counter>;
    std::vector<QString> called;
    // Taking Event by value lets each call below convert its argument to the matching alternative
    // of the variant.
    const auto dispatch = [&](Event event) {
        std::visit(
            Overloaded{
                [&](int n) { called.push_back(QStringLiteral("int %1").arg(n)); },
                [&](const QString &text) { called.push_back(QStringLiteral("text ") + text); },
                [&](const Counter &c) {
                    called.push_back(QStringLiteral("counter %1").arg(c.value));
                },
            },
            event);
    };
    dispatch(3);
    dispatch(QStringLiteral("a"));
    dispatch(Counter{7});
    EXPECT_EQ(called, (std::vector<QString>{QStringLiteral("int 3"), QStringLiteral("text a"),
                                            QStringLiteral("counter 7")}));
}

} // namespace
} // namespace qn
