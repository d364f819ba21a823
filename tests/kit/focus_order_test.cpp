/*
 * Checks the order in which keyboard focus visits widgets, first on plain rectangles and then by
 * moving real focus through three panes. One helper makes focusable widgets at fixed places,
 * another turns lists of widgets into names that can be compared. The tests that move focus need
 * an active window, so they wait for one before they start. The last test checks that focus also
 * scrolls its target into view.
 */
#include "desktop_qn/dt_focus_order.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace qn {
namespace {

// The parent owns the widget, and the geometry is relative to that parent. StrongFocus accepts
// both Tab and clicks, so tests that want less change the policy afterwards.
QWidget *stop(QWidget *parent, const char *name, QRect geometry) {
    auto *w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setFocusPolicy(Qt::StrongFocus);
    w->setGeometry(geometry);
    return w;
}

QStringList namesOf(const std::vector<QWidget *> &widgets) {
    QStringList names;
    for (const QWidget *w : widgets)
        names << w->objectName();
    return names;
}

TEST(FocusOrder, ReadingOrderGoesByLinesThenLeftToRight) {
    struct Placement {
        const char *name;
        QRect geometry;
        const char *parent; // nullptr: the window
    };
    struct Case {
        const char *what;
        std::vector<Placement> placements; // in creation order
        QStringList expected;
    };
    // The expected order differs from the order of creation in each case. In the first, "more"
    // starts at 9 and "date" at 10, so sorting by top edge alone would put "more" first. They
    // count as one line, and the left edges 10 and 300 decide. In the last, "tall" spans the
    // heights of both others and comes before the whole column.
    const Case cases[] = {
        {"one line of different heights, the right one a pixel higher",
         {{"more", {300, 9, 28, 28}, nullptr}, {"date", {10, 10, 200, 26}, nullptr}},
         {"date", "more"}},
        {"a box before what it holds, then what lies below it",
         {{"list", {0, 320, 300, 200}, nullptr},
          {"grid", {0, 0, 300, 300}, nullptr},
          {"next", {272, 0, 28, 28}, "grid"},
          {"previous", {0, 0, 28, 28}, "grid"}},
         {"grid", "previous", "next", "list"}},
        {"wrapped chips",
         {{"c", {0, 40, 80, 30}, nullptr},
          {"b", {100, 0, 80, 30}, nullptr},
          {"a", {0, 0, 80, 30}, nullptr}},
         {"a", "b", "c"}},
        {"a tall one beside a column",
         {{"lower", {100, 30, 80, 20}, nullptr},
          {"upper", {100, 0, 80, 20}, nullptr},
          {"tall", {0, 0, 50, 200}, nullptr}},
         {"tall", "upper", "lower"}},
    };
    for (const Case &c : cases) {
        QWidget window;
        window.resize(600, 600);
        std::map<QString, QWidget *> made;
        std::vector<QWidget *> widgets;
        for (const Placement &p : c.placements) {
            // A parent must stand earlier in the list than its children, because at() throws for a
            // name not made yet.
            QWidget *parent = p.parent ? made.at(QString::fromLatin1(p.parent)) : &window;
            QWidget *w = stop(parent, p.name, p.geometry);
            made[w->objectName()] = w;
            widgets.push_back(w);
        }
        window.show();
        EXPECT_EQ(namesOf(dtReadingOrder(widgets)), c.expected) << c.what;
    }
}

// Three panes side by side, made right to left so that the toolkit's own order
// (the order of making) runs backwards.
struct FocusOrderPanes : ::testing::Test {
    QWidget window;
    QWidget *left = nullptr;
    QWidget *middle = nullptr;
    QWidget *right = nullptr;
    QWidget *outside = nullptr;
    void SetUp() override {
        window.resize(900, 400);
        right = new QWidget(&window);
        right->setGeometry(600, 0, 300, 400);
        middle = new QWidget(&window);
        middle->setGeometry(300, 0, 300, 400);
        left = new QWidget(&window);
        left->setGeometry(0, 0, 300, 400);
        // The names spell the expected result: a letter for the pane and a number for the place
        // within it, counted from the top.
        stop(right, "r2", {10, 200, 100, 30});
        stop(right, "r1", {10, 10, 100, 30});
        stop(middle, "m2", {150, 100, 100, 30});
        stop(middle, "m1", {10, 10, 100, 30});
        stop(left, "l2", {10, 60, 100, 30});
        stop(left, "l1", {10, 10, 100, 30});
        // Not stops: a hidden one, a disabled one, one that takes clicks only.
        stop(left, "hidden", {10, 100, 100, 30})->hide();
        stop(middle, "disabled", {10, 150, 100, 30})->setEnabled(false);
        stop(middle, "click", {10, 50, 100, 30})->setFocusPolicy(Qt::ClickFocus);
        // A child of the window and of none of the panes, so focus placed here starts a walk from
        // outside the stops.
        outside = stop(&window, "outside", {0, 380, 100, 20});
        window.show();
        QApplication::setActiveWindow(&window);
        // Without an active window there may be no focus widget, and walk() reads the name of that
        // widget after each press.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Returns the name reached after each press. The starting widget is not included.
    QStringList walk(bool next, int presses) {
        QStringList seen;
        for (int i = 0; i < presses; ++i) {
            EXPECT_TRUE(dtMoveFocusInReadingOrder({left, middle, right}, next));
            seen << QApplication::focusWidget()->objectName();
        }
        return seen;
    }
    QWidget *named(const char *name) { return window.findChild<QWidget *>(name); }
};

TEST_F(FocusOrderPanes, TabGoesPaneByPaneAndWrapsBackTabGoesBack) {
    outside->setFocus();
    // Seven presses over six stops, so the last one shows the wrap to the first.
    EXPECT_EQ(walk(true, 7), (QStringList{"l1", "l2", "m1", "m2", "r1", "r2", "l1"}));
    // Starting outside again, the backward walk enters at the last stop, r2.
    outside->setFocus();
    EXPECT_EQ(walk(false, 7), (QStringList{"r2", "r1", "m2", "m1", "l2", "l1", "r2"}));
    EXPECT_EQ(namesOf(dtTabStops({left, middle, right})),
              (QStringList{"l1", "l2", "m1", "m2", "r1", "r2"}));
}

TEST_F(FocusOrderPanes, AFocusOffTheStopsGoesOnFromItsPlace) {
    named("click")->setFocus(); // between m1 and m2
    // The widget with focus is not a stop itself, yet its position decides the neighbours: m2
    // forward, m1 backward.
    EXPECT_EQ(walk(true, 1), QStringList{"m2"});
    named("click")->setFocus();
    EXPECT_EQ(walk(false, 1), QStringList{"m1"});
}

TEST_F(FocusOrderPanes, AHiddenPaneHasNoStops) {
    middle->hide();
    named("l2")->setFocus();
    // The step from l2 skips the hidden pane and lands on r1.
    EXPECT_EQ(walk(true, 2), (QStringList{"r1", "r2"}));
    left->hide();
    right->hide();
    // With no stop left in any pane, the call reports false.
    EXPECT_FALSE(dtMoveFocusInReadingOrder({left, middle, right}, true));
}

TEST(FocusOrder, AStopOutOfSightIsScrolledIntoView) {
    QWidget window;
    window.resize(300, 200);
    auto *area = new QScrollArea(&window);
    area->setGeometry(window.rect());
    auto *content = new QWidget;
    // The content is ten times as high as the window, so "far" at 1500 starts out of sight.
    content->resize(280, 2000);
    QWidget *first = stop(content, "first", {10, 10, 100, 30});
    QWidget *far = stop(content, "far", {10, 1500, 100, 30});
    area->setWidget(content);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    ASSERT_TRUE(dtMoveFocusInReadingOrder({content}, true));
    ASSERT_EQ(QApplication::focusWidget(), far);
    // The target's rectangle in viewport coordinates. Its bottom edge lies at 1530 in the content
    // and the viewport is at most 200 high, so it fits only after scrolling by at least 1330.
    const QRect shown(far->mapTo(area->viewport(), QPoint(0, 0)), far->size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown));
}

} // namespace
} // namespace qn
