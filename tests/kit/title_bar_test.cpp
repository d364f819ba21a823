/*
 * Checks how a title bar area turns presses into window actions: two presses close in time and
 * place run the double-click action, and a press followed by a move starts a drag. The fixtures
 * count these actions through callbacks, first on the area's own timer and then on a clock the
 * test moves. The last tests cover the desktop setting that selects the action and the callback
 * made when a window is shown.
 */
#include "desktop_qn/dt_title_bar_area.h"

#include <QTest>
#include <gtest/gtest.h>

namespace qn {
namespace {

struct Area {
    // Members are built in declaration order, so the widget and both counters exist before the
    // area that refers to them.
    Area()
        : area(&widget, DtWindowActions{[this] { ++drags; }, [this] { ++doubleClicks; }}) {}
    QWidget widget;
    int drags = 0;
    int doubleClicks = 0;
    DtTitleBarArea area;
};

TEST(TitleBarArea, TwoNearPressesInTimeRunTheSystemActionOnce) {
    Area a;
    a.area.press(QPointF(10, 10));
    EXPECT_TRUE(a.area.isWaitingForSecondPress());
    a.area.press(QPointF(90, 10)); // 80 px away, within the wait
    EXPECT_EQ(a.doubleClicks, 1);
    EXPECT_FALSE(a.area.isWaitingForSecondPress());
    EXPECT_FALSE(a.area.lastPress());
    // A third press right after starts a new pair.
    a.area.press(QPointF(90, 10));
    EXPECT_EQ(a.doubleClicks, 1);
    EXPECT_TRUE(a.area.isWaitingForSecondPress());
}

TEST(TitleBarArea, FarPressRestartsTheWait) {
    Area a;
    a.area.press(QPointF(0, 0));
    // 120 px is beyond the 100 px limit, so this press completes no pair and becomes the first of
    // a new one.
    a.area.press(QPointF(120, 0));
    EXPECT_EQ(a.doubleClicks, 0);
    EXPECT_EQ(a.area.lastPress(), QPointF(120, 0));
    EXPECT_TRUE(a.area.isWaitingForSecondPress());
    // 20 px from the press at 120, so it pairs with that one.
    a.area.press(QPointF(100, 0));
    EXPECT_EQ(a.doubleClicks, 1);
}

TEST(TitleBarArea, PressAfterTheWaitRanOutDoesNothing) {
    Area a;
    a.area.press(QPointF(5, 5));
    a.area.expirePressTimer(); // what the 300 ms timer does
    EXPECT_FALSE(a.area.lastPress());
    a.area.press(QPointF(5, 5));
    EXPECT_EQ(a.doubleClicks, 0);
    EXPECT_TRUE(a.area.isWaitingForSecondPress());
    EXPECT_EQ(DtTitleBarArea::kDoublePressMs, 300);
}

// The same rules on a clock the test moves, as the real presses see them.
struct ClockedArea {
    // The drag action is left empty because these tests only press. The clock callback reads now
    // at each call, so adding to now moves time for the area.
    ClockedArea()
        : area(&widget, DtWindowActions{{}, [this] { ++doubleClicks; }}, [this] { return now; }) {}
    QWidget widget;
    qint64 now = 1000;
    int doubleClicks = 0;
    DtTitleBarArea area;
};

TEST(TitleBarArea, DoublePressTimingOnAnInjectedClock) {
    struct Case {
        qint64 gapMs;
        double distance;
        int doubleClicks;
    };
    // The time limit is exclusive and the distance limit inclusive: 299 ms at 100 px counts, while
    // 300 ms at 10 px and 0 ms at 100.5 px do not.
    const Case cases[] = {
        {250, 80, 1},  {299, 100, 1}, {300, 10, 0}, {350, 0, 0},
        {250, 120, 0}, {0, 100.5, 0}, {10, 0, 1},
    };
    for (const Case &c : cases) {
        ClockedArea a;
        a.area.press(QPointF(10, 10));
        a.now += c.gapMs;
        a.area.press(QPointF(10 + c.distance, 10));
        EXPECT_EQ(a.doubleClicks, c.doubleClicks) << c.gapMs << " ms, " << c.distance << " px";
        // A pair that did not count leaves the second press waiting for its own pair.
        EXPECT_EQ(a.area.isWaitingForSecondPress(), c.doubleClicks == 0) << c.gapMs;
    }
    // A far press restarts the wait from itself: 200 ms later counts from it.
    ClockedArea a;
    a.area.press(QPointF(0, 0));
    a.now += 250;
    a.area.press(QPointF(150, 0));
    a.now += 200;
    // 450 ms after the first press but 200 ms after the second, and 10 px from it, so the last two
    // form the pair.
    a.area.press(QPointF(160, 0));
    EXPECT_EQ(a.doubleClicks, 1);
}

TEST(TitleBarArea, DesktopSettingChoosesTheDoubleClickAction) {
    using A = DtTitleBarDoubleClickAction;
    EXPECT_EQ(titleBarActionFromDesktopSetting("'toggle-maximize'\n"), A::zoom);
    EXPECT_EQ(titleBarActionFromDesktopSetting("'minimize'"), A::minimize);
    EXPECT_EQ(titleBarActionFromDesktopSetting("'none'"), A::none);
    // Settings with no matching action here give none, while the empty text below falls back to
    // zoom.
    EXPECT_EQ(titleBarActionFromDesktopSetting("'lower'"), A::none);
    EXPECT_EQ(titleBarActionFromDesktopSetting("'menu'"), A::none);
    EXPECT_EQ(titleBarActionFromDesktopSetting("'toggle-maximize-horizontally'"), A::zoom);
    EXPECT_EQ(titleBarActionFromDesktopSetting(""), A::zoom);
}

TEST(TitleBarArea, DragStartsASystemMoveAndClicksStillReachTheArea) {
    Area a;
    a.widget.resize(300, 44);
    a.widget.show();
    QTest::mousePress(&a.widget, Qt::LeftButton, {}, QPoint(10, 10));
    // A move has no button of its own, so the held left button goes in the separate buttons
    // argument; that is what tells a drag from a plain move.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 10), a.widget.mapToGlobal(QPointF(40, 10)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&a.widget, &move);
    EXPECT_EQ(a.drags, 1);
    QTest::mouseRelease(&a.widget, Qt::LeftButton, {}, QPoint(40, 10));
}

TEST(ShowMainWindow, ShowsAndPublishesOnlyWhenItWasHidden) {
    QWidget window;
    int published = 0;
    showMainWindow(&window, [&](bool visible) {
        EXPECT_TRUE(visible);
        ++published;
    });
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(published, 1);
    showMainWindow(&window, [&](bool) { ++published; });
    EXPECT_EQ(published, 1);
    // A null window is accepted and publishes nothing.
    showMainWindow(nullptr, [&](bool) { ++published; });
    EXPECT_EQ(published, 1);
}

} // namespace
} // namespace qn
