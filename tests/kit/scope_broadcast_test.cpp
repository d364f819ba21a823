#include "component_qn/qn_scope.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace qn {
namespace {

std::vector<void *> &graveyard() {
    static std::vector<void *> freed;
    return freed;
}

// A widget whose memory is zeroed and kept when it is deleted, so that any later use
// of a deleted one (a guard built from its address, an event sent to it) stops the
// test at once instead of reading whatever the allocator put there.
class Tracked : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onScopeChanged;
    int received = 0;

    static void operator delete(void *p, std::size_t size) {
        std::memset(p, 0, size);
        graveyard().push_back(p);
    }

protected:
    bool event(QEvent *e) override {
        if (e->type() == kQnScopeChangedEvent) {
            ++received;
            if (onScopeChanged)
                onScopeChanged();
        }
        return QWidget::event(e);
    }
};

class ScopeBroadcast : public ::testing::Test {
protected:
    void TearDown() override {
        for (void *p : graveyard())
            ::operator delete(p);
        graveyard().clear();
    }
};

std::vector<QPointer<Tracked>> makeRows(QWidget *parent, int count) {
    std::vector<QPointer<Tracked>> rows;
    for (int i = 0; i < count; ++i)
        rows.emplace_back(new Tracked(parent));
    return rows;
}

// A view that rebuilds its rows when the scope changes (a day list, a settings
// section) deletes widgets the walk has not reached yet: the walk skips them, and every
// widget that lives through it hears the change once.
TEST_F(ScopeBroadcast, aHandlerThatDeletesWidgetsAheadOfTheWalkEndsItSafely) {
    struct Case {
        const char *name;
        // Where the rows sit: under the pane that rebuilds them, or under a later sibling.
        bool rowsUnderPane;
        // Whether the pane makes new rows after deleting the old ones.
        bool rebuilds;
    };
    for (const Case c : {Case{"rows under the pane, rebuilt", true, true},
                         Case{"rows under the pane, dropped", true, false},
                         Case{"rows under a later sibling, rebuilt", false, true},
                         Case{"rows under a later sibling, dropped", false, false}}) {
        SCOPED_TRACE(c.name);
        QnScope root;
        auto *pane = new Tracked(&root);
        auto *list = new Tracked(&root);
        QWidget *rowParent = c.rowsUnderPane ? static_cast<QWidget *>(pane) : list;
        std::vector<QPointer<Tracked>> rows = makeRows(rowParent, 6);
        const std::vector<QPointer<Tracked>> oldRows = rows;
        pane->onScopeChanged = [&] {
            for (const QPointer<Tracked> &row : rows)
                delete row.data();
            rows = c.rebuilds ? makeRows(rowParent, 3) : std::vector<QPointer<Tracked>>{};
        };

        broadcastScopeChange(&root);

        for (const QPointer<Tracked> &row : oldRows)
            EXPECT_TRUE(row.isNull());
        EXPECT_EQ(pane->received, 1);
        EXPECT_EQ(list->received, 1);
        for (const QPointer<Tracked> &row : rows)
            ASSERT_FALSE(row.isNull());

        // The next change reaches the new rows and passes the rebuild again.
        pane->onScopeChanged = nullptr;
        broadcastScopeChange(&root);
        EXPECT_EQ(pane->received, 2);
        for (const QPointer<Tracked> &row : rows)
            EXPECT_GE(row->received, 1);
    }
}

// The app-wide values reach every window: a window that closes another while it
// follows the change ends that window's share of the walk, not the program.
TEST_F(ScopeBroadcast, aWindowThatDeletesAnotherWindowDuringTheAppWideWalk) {
    auto *first = new Tracked;
    auto *second = new Tracked;
    std::vector<QPointer<Tracked>> children = makeRows(second, 4);
    QPointer<Tracked> firstGuard(first), secondGuard(second);
    // Whichever hears the change first deletes the other.
    first->onScopeChanged = [&] { delete secondGuard.data(); };
    second->onScopeChanged = [&] { delete firstGuard.data(); };

    setAppMotionReduced(true);

    EXPECT_NE(firstGuard.isNull(), secondGuard.isNull()) << "one window is left";
    for (const QPointer<Tracked> &child : children)
        if (!secondGuard)
            EXPECT_TRUE(child.isNull());
    Tracked *left = firstGuard ? firstGuard.data() : secondGuard.data();
    EXPECT_EQ(left->received, 1);
    left->onScopeChanged = nullptr;
    setAppMotionReduced(false);
    EXPECT_EQ(left->received, 2);
    delete left;
}

} // namespace
} // namespace qn
