/*
 * Checks the kit's scrollbar from three sides: the pure placement of its drag label, the behaviour
 * of a single bar under mouse and trackpad drags, and the rule that swaps Qt's bars for the kit's.
 * The drag tests send events to a bar on a list with a huge scroll range, then compare the area's
 * own scroll value with the thumb and label. The rule tests show a window while a rule object is
 * alive and inspect the areas after it has gone, so what the rule installed has to outlast it.
 */
#include "desktop_qn/dt_scrollbar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qn {
namespace {

// Together with the row height this makes 4,000,000 pixels of content, enough to expose any work
// done per row during a drag.
constexpr int kRows = 100000;
constexpr int kRowHeight = 40;

// A list of fixed-height rows, scrolled by offset alone (as the timeline is).
class RowArea : public QAbstractScrollArea {
public:
    // There is no content widget, only a range and a page step. The largest offset is the content
    // less the 400 pixels in view, 3,999,600, at which the last row ends at the bottom edge.
    RowArea() {
        resize(300, 400);
        verticalScrollBar()->setRange(0, kRows * kRowHeight - 400);
        verticalScrollBar()->setPageStep(400);
    }
};

// Builds the event by hand because the device has to be chosen: the bar treats a mouse and a
// trackpad differently. Delivery through sendEvent is synchronous, so the result can be checked on
// the next line.
void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, const QPointingDevice *device) {
    // The state of the buttons after the event: left is held during press and move, and nothing is
    // held once it is released.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, {}, device);
    QApplication::sendEvent(w, &e);
}

TEST(ScrollbarLabel, PlacementInsideTheArea) {
    const QSize area(300, 400);
    const QSize label(80, 24);
    // Along the scroll axis the label is centred on the pointer and then clamped to the area: 200
    // - 12 = 188, 2 - 12 becomes 0, and 399 - 12 = 387 becomes 400 - 24 = 376. Across it, the
    // label keeps 18 pixels from the edge that holds the bar, which is the left one for a vertical
    // bar in right-to-left layout.
    const struct {
        QPoint pointer;
        Qt::Orientation axis;
        Qt::LayoutDirection dir;
        QRect expected;
    } rows[] = {
        {{295, 200}, Qt::Vertical, Qt::LeftToRight, {300 - 18 - 80, 188, 80, 24}},
        {{295, 2}, Qt::Vertical, Qt::LeftToRight, {202, 0, 80, 24}},
        {{295, 399}, Qt::Vertical, Qt::LeftToRight, {202, 376, 80, 24}},
        {{5, 200}, Qt::Vertical, Qt::RightToLeft, {18, 188, 80, 24}},
        {{150, 395}, Qt::Horizontal, Qt::LeftToRight, {110, 400 - 18 - 24, 80, 24}},
        {{2, 395}, Qt::Horizontal, Qt::LeftToRight, {0, 358, 80, 24}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(dtScrollbarLabelRect(area, label, r.pointer, r.axis, r.dir), r.expected)
            << r.pointer.x() << "," << r.pointer.y();
    // A narrow area shrinks the label to what is left beside the inset.
    EXPECT_EQ(
        dtScrollbarLabelRect({60, 400}, label, {50, 200}, Qt::Vertical, Qt::LeftToRight).width(),
        42);
}

class Scrollbar : public ::testing::Test {
protected:
    void SetUp() override {
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    }
    // The bar is a child of the area and is deleted with it, so tests never delete what they get
    // here.
    DtScrollbar *make(std::function<QString(int)> builder) {
        return new DtScrollbar(&area, {false, std::move(builder), Qt::Vertical});
    }
    RowArea area;
    // The offsets the text builder was called with, kept to count how often a drag asks for a
    // label.
    std::vector<int> asked;
};

TEST_F(Scrollbar, MouseDragOverAHundredThousandRowsShowsTheLabel) {
    auto *bar = make([this](int offset) {
        asked.push_back(offset);
        return QStringLiteral("Row %1").arg(offset / kRowHeight);
    });
    EXPECT_EQ(bar->width(), DtScrollbar::kThickness);
    EXPECT_EQ(bar->geometry().right(), area.width() - 1);
    const QRect thumb = bar->thumbRect();
    // In proportion the thumb would be 400 / 4,000,000 of the track, a small part of one pixel, so
    // the minimum size has to take over to leave something to grab.
    EXPECT_EQ(thumb.height(), DtScrollbar::kMinThumb);
    EXPECT_EQ(thumb.top(), DtScrollbar::kTrackMargin);

    const QPointingDevice *mouse = QPointingDevice::primaryPointingDevice();
    // The thumb is grabbed at its centre, so in later moves its centre follows the pointer.
    sendMouse(bar, QEvent::MouseButtonPress, thumb.center(), mouse);
    ASSERT_NE(bar->label(), nullptr);
    EXPECT_EQ(bar->label()->text(), QStringLiteral("Row 0"));
    // Shown at the press, it fades in from nothing.
    EXPECT_LT(bar->label()->opacity(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->label()->opacity() == 1.0; }, 2000));
    // The box is given in the label's own coordinates; adding the label's position brings it into
    // those of the area.
    const QRect box = bar->label()->boxRect().translated(bar->label()->pos());
    // right() is the last pixel inside, so the box ends at 282, 18 short of the 300 wide area.
    EXPECT_EQ(box.right() + 1, area.width() - 18);
    // At the very top the label is kept inside the area.
    EXPECT_EQ(box.top(), 0);

    // Half way down the track: half way through the rows, and the text follows.
    const int middle = bar->height() / 2;
    sendMouse(bar, QEvent::MouseMove, QPoint(4, middle), mouse);
    const int value = area.verticalScrollBar()->value();
    // One hundredth of the range is allowed, since a single pixel of track stands for thousands of
    // pixels of content.
    EXPECT_NEAR(value, area.verticalScrollBar()->maximum() / 2.0,
                area.verticalScrollBar()->maximum() * 0.01);
    // The text is compared with the offset actually reached, so the tolerance above does not
    // loosen this check. An offset of 1,999,800, for example, reads Row 49995.
    EXPECT_EQ(bar->label()->text(), QStringLiteral("Row %1").arg(value / kRowHeight));
    const QRect mid = bar->label()->boxRect().translated(bar->label()->pos());
    EXPECT_NEAR(mid.center().y(), middle, 1);
    EXPECT_LE(asked.size(), 6u); // per move, never per row

    // Near the bottom end the label stays inside the area.
    sendMouse(bar, QEvent::MouseMove, QPoint(4, bar->height() - 1), mouse);
    const QRect end = bar->label()->boxRect().translated(bar->label()->pos());
    EXPECT_LE(end.bottom(), area.height() - 1);
    // The pointer is now beyond the last place the thumb's centre can reach; the value has to stop
    // at the maximum exactly.
    EXPECT_EQ(area.verticalScrollBar()->value(), area.verticalScrollBar()->maximum());

    sendMouse(bar, QEvent::MouseButtonRelease, QPoint(4, bar->height() - 1), mouse);
    // On release the label goes at once, without fading out, so the null check needs no wait.
    EXPECT_EQ(bar->label(), nullptr);
    EXPECT_FALSE(bar->labelPosition().has_value());
}

TEST_F(Scrollbar, NoLabelForATrackpadOrAnEmptyText) {
    // A device declared as a touchpad; it is the type that sets these events apart from those of
    // the mouse in the other tests.
    QPointingDevice trackpad(QStringLiteral("trackpad"), 4242, QInputDevice::DeviceType::TouchPad,
                             QPointingDevice::PointerType::Finger,
                             QInputDevice::Capability::Position, 1, 3);
    auto *bar = make([](int) { return QStringLiteral("May 2025"); });
    sendMouse(bar, QEvent::MouseButtonPress, bar->thumbRect().center(), &trackpad);
    // Only the label is withheld: the trackpad still grabs the thumb, and the move below still
    // scrolls the area.
    EXPECT_TRUE(bar->isDraggingThumb());
    EXPECT_EQ(bar->label(), nullptr);
    sendMouse(bar, QEvent::MouseMove, QPoint(4, 200), &trackpad);
    EXPECT_EQ(bar->label(), nullptr);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
    sendMouse(bar, QEvent::MouseButtonRelease, QPoint(4, 200), &trackpad);

    // This time the mouse is used, which would get a label, so the empty text alone accounts for
    // there being none.
    auto *silent = make([](int) { return QString(); });
    sendMouse(silent, QEvent::MouseButtonPress, silent->thumbRect().center(),
              QPointingDevice::primaryPointingDevice());
    EXPECT_EQ(silent->label(), nullptr);
    sendMouse(silent, QEvent::MouseButtonRelease, silent->thumbRect().center(),
              QPointingDevice::primaryPointingDevice());
}

TEST_F(Scrollbar, RightToLeftPutsTheLabelAtTheLeftAndScrollingFades) {
    // The direction is changed before the bar is made and pressed, so the label is placed for the
    // mirrored layout from the start.
    area.setLayoutDirection(Qt::RightToLeft);
    auto *bar = make([](int) { return QStringLiteral("May 2025"); });
    sendMouse(bar, QEvent::MouseButtonPress, bar->thumbRect().center(),
              QPointingDevice::primaryPointingDevice());
    ASSERT_NE(bar->label(), nullptr);
    EXPECT_EQ(bar->label()->boxRect().translated(bar->label()->pos()).left(), 18);
    sendMouse(bar, QEvent::MouseButtonRelease, bar->thumbRect().center(),
              QPointingDevice::primaryPointingDevice());

    // The thumb shows on scrolling and fades after two seconds and 300 ms.
    area.verticalScrollBar()->setValue(1000);
    EXPECT_DOUBLE_EQ(bar->thumbOpacity(), 1.0);
    // The limit is the time shown plus the fade, with two more seconds for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->thumbOpacity() == 0.0; },
                                DtScrollbar::kShowMs + DtScrollbar::kFadeMs + 2000));
}

// While the rule stands, every scrolling area shown gets the kit's bar on each axis that
// may scroll, never Qt's own; an area's own labelled bar stays the only one.
TEST(ScrollbarRule, EveryAreaShownGetsTheKitsBarInsteadOfQts) {
    QWidget window;
    window.resize(300, 300);
    auto *column = new QVBoxLayout(&window);
    auto *scroll = new QScrollArea;
    // The caller has ruled out scrolling on this axis, so the table below expects no kit bar
    // there, while the vertical axis gets one.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *tall = new QWidget;
    tall->setMinimumHeight(2000);
    scroll->setWidget(tall);
    auto *text = new QPlainTextEdit(QStringLiteral("line\n").repeated(200));
    auto *list = new QListWidget;
    for (int i = 0; i < 100; ++i)
        list->addItem(
            QStringLiteral("row %1 with a long text to scroll sideways ").arg(i).repeated(4));
    auto *labelled = new RowArea;
    // Made before the rule sees the area, so the rule has to find this bar and leave the vertical
    // axis to it.
    auto *own = new DtScrollbar(labelled, {false, [](int) { return QStringLiteral("x"); }});
    for (QWidget *w : std::initializer_list<QWidget *>{scroll, text, list, labelled})
        column->addWidget(w);
    {
        // The rule lives only in this block, which covers the moment the window is shown. The
        // checks come after its end, so bars and policies must stay in place without it.
        DtScrollbarRule rule;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    const struct {
        const char *name;
        QAbstractScrollArea *area;
        bool vertical, horizontal;
    } rows[] = {
        {"scroll area", scroll, true, false},
        {"text", text, true, true},
        {"list", list, true, true},
        {"own bar", labelled, true, true},
    };
    // Qt's own bars are off on both axes in each area. The last row shows that a kit bar depends
    // on whether the axis may scroll, not on whether it has anything to scroll: RowArea sets no
    // horizontal range and still gets one.
    for (const auto &r : rows) {
        EXPECT_EQ(r.area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << r.name;
        EXPECT_EQ(r.area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << r.name;
        EXPECT_FALSE(r.area->verticalScrollBar()->isVisible()) << r.name;
        EXPECT_EQ(dtScrollbarOf(r.area, Qt::Vertical) != nullptr, r.vertical) << r.name;
        EXPECT_EQ(dtScrollbarOf(r.area, Qt::Horizontal) != nullptr, r.horizontal) << r.name;
    }
    // Counts the bars that are really there, since the lookup returns a single bar and would not
    // reveal a second one lying over it.
    const auto verticalBars = [](QAbstractScrollArea *area) {
        int n = 0;
        for (DtScrollbar *b : area->findChildren<DtScrollbar *>())
            n += b->axis() == Qt::Vertical;
        return n;
    };
    EXPECT_EQ(dtScrollbarOf(labelled, Qt::Vertical), own);
    EXPECT_EQ(verticalBars(labelled), 1);
    // A bar of the area's own, made after the rule gave it one, takes that one's place.
    auto *later = new DtScrollbar(list, {false, [](int) { return QStringLiteral("x"); }});
    EXPECT_EQ(dtScrollbarOf(list, Qt::Vertical), later);
    // No events are processed in between, so the replaced bar must already be gone from the area
    // when the new one's constructor returns.
    EXPECT_EQ(verticalBars(list), 1);
    // The kit's bar drives the area: scrolling it scrolls the text.
    DtScrollbar *bar = dtScrollbarOf(text, Qt::Vertical);
    EXPECT_TRUE(bar->isVisible());
    // A plain text edit scrolls by lines, so 50 means fifty lines down, far enough to move the
    // thumb off its resting place at the track margin.
    text->verticalScrollBar()->setValue(50);
    EXPECT_GT(bar->thumbRect().top(), DtScrollbar::kTrackMargin);

    // Without the rule an area keeps Qt's bars.
    QPlainTextEdit plain(QStringLiteral("line\n").repeated(200));
    // Shown after the rule has ended, so nothing replaces its bars.
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    EXPECT_EQ(dtScrollbarOf(&plain, Qt::Vertical), nullptr);
    EXPECT_TRUE(plain.verticalScrollBar()->isVisible());
}

// A text to read or a form that runs on past the edge keeps its thumb shown at rest,
// whether it was marked before the rule reached it or after; other areas fade it.
TEST(ScrollbarRule, AMarkedAreaKeepsItsThumbAtRest) {
    QWidget window;
    window.resize(300, 300);
    auto *column = new QVBoxLayout(&window);
    auto *before = new QPlainTextEdit(QStringLiteral("line\n").repeated(200));
    auto *after = new QPlainTextEdit(QStringLiteral("line\n").repeated(200));
    auto *plain = new QPlainTextEdit(QStringLiteral("line\n").repeated(200));
    for (QWidget *w : std::initializer_list<QWidget *>{before, after, plain})
        column->addWidget(w);
    // One area is marked before the rule gives it a bar and the other after, so the mark must work
    // both when there is no bar yet to keep shown and when there already is one.
    dtKeepScrollCue(before);
    {
        DtScrollbarRule rule;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    dtKeepScrollCue(after);
    for (QPlainTextEdit *area : {before, after}) {
        DtScrollbar *bar = dtScrollbarOf(area, Qt::Vertical);
        ASSERT_TRUE(bar);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->thumbOpacity(), 1.0);
        // One bar for each axis; marking an area must not add another.
        EXPECT_EQ(area->findChildren<DtScrollbar *>().size(), 2u) << "one bar an axis";
    }
    ASSERT_TRUE(dtScrollbarOf(plain, Qt::Vertical));
    // This area was neither marked nor scrolled, so its bar exists but its thumb is invisible at
    // rest.
    EXPECT_EQ(dtScrollbarOf(plain, Qt::Vertical)->thumbOpacity(), 0.0);
}

} // namespace
} // namespace qn
