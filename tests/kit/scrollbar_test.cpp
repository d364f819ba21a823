#include "desktop_qn/dt_scrollbar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace qn {
namespace {

constexpr int kRows = 100000;
constexpr int kRowHeight = 40;

// A list of fixed-height rows, scrolled by offset alone (as the timeline is).
class RowArea : public QAbstractScrollArea {
public:
    RowArea() {
        resize(300, 400);
        verticalScrollBar()->setRange(0, kRows * kRowHeight - 400);
        verticalScrollBar()->setPageStep(400);
    }
};

void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, const QPointingDevice *device) {
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, {}, device);
    QApplication::sendEvent(w, &e);
}

TEST(ScrollbarLabel, PlacementInsideTheArea) {
    const QSize area(300, 400);
    const QSize label(80, 24);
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
    DtScrollbar *make(std::function<QString(int)> builder) {
        return new DtScrollbar(&area, {false, std::move(builder), Qt::Vertical});
    }
    RowArea area;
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
    EXPECT_EQ(thumb.height(), DtScrollbar::kMinThumb);
    EXPECT_EQ(thumb.top(), DtScrollbar::kTrackMargin);

    const QPointingDevice *mouse = QPointingDevice::primaryPointingDevice();
    sendMouse(bar, QEvent::MouseButtonPress, thumb.center(), mouse);
    ASSERT_NE(bar->label(), nullptr);
    EXPECT_EQ(bar->label()->text(), QStringLiteral("Row 0"));
    const QRect box = bar->label()->boxRect().translated(bar->label()->pos());
    EXPECT_EQ(box.right() + 1, area.width() - 18);
    // At the very top the label is kept inside the area.
    EXPECT_EQ(box.top(), 0);

    // Half way down the track: half way through the rows, and the text follows.
    const int middle = bar->height() / 2;
    sendMouse(bar, QEvent::MouseMove, QPoint(4, middle), mouse);
    const int value = area.verticalScrollBar()->value();
    EXPECT_NEAR(value, area.verticalScrollBar()->maximum() / 2.0,
                area.verticalScrollBar()->maximum() * 0.01);
    EXPECT_EQ(bar->label()->text(), QStringLiteral("Row %1").arg(value / kRowHeight));
    const QRect mid = bar->label()->boxRect().translated(bar->label()->pos());
    EXPECT_NEAR(mid.center().y(), middle, 1);
    EXPECT_LE(asked.size(), 6u); // per move, never per row

    // Near the bottom end the label stays inside the area.
    sendMouse(bar, QEvent::MouseMove, QPoint(4, bar->height() - 1), mouse);
    const QRect end = bar->label()->boxRect().translated(bar->label()->pos());
    EXPECT_LE(end.bottom(), area.height() - 1);
    EXPECT_EQ(area.verticalScrollBar()->value(), area.verticalScrollBar()->maximum());

    sendMouse(bar, QEvent::MouseButtonRelease, QPoint(4, bar->height() - 1), mouse);
    EXPECT_EQ(bar->label(), nullptr);
    EXPECT_FALSE(bar->labelPosition().has_value());
}

TEST_F(Scrollbar, NoLabelForATrackpadOrAnEmptyText) {
    QPointingDevice trackpad(QStringLiteral("trackpad"), 4242, QInputDevice::DeviceType::TouchPad,
                             QPointingDevice::PointerType::Finger,
                             QInputDevice::Capability::Position, 1, 3);
    auto *bar = make([](int) { return QStringLiteral("May 2025"); });
    sendMouse(bar, QEvent::MouseButtonPress, bar->thumbRect().center(), &trackpad);
    EXPECT_TRUE(bar->isDraggingThumb());
    EXPECT_EQ(bar->label(), nullptr);
    sendMouse(bar, QEvent::MouseMove, QPoint(4, 200), &trackpad);
    EXPECT_EQ(bar->label(), nullptr);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
    sendMouse(bar, QEvent::MouseButtonRelease, QPoint(4, 200), &trackpad);

    auto *silent = make([](int) { return QString(); });
    sendMouse(silent, QEvent::MouseButtonPress, silent->thumbRect().center(),
              QPointingDevice::primaryPointingDevice());
    EXPECT_EQ(silent->label(), nullptr);
    sendMouse(silent, QEvent::MouseButtonRelease, silent->thumbRect().center(),
              QPointingDevice::primaryPointingDevice());
}

TEST_F(Scrollbar, RightToLeftPutsTheLabelAtTheLeftAndScrollingFades) {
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
    QTest::qWait(DtScrollbar::kShowMs + DtScrollbar::kFadeMs + 200);
    EXPECT_DOUBLE_EQ(bar->thumbOpacity(), 0.0);
}

} // namespace
} // namespace qn
