#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_list_row.h"
#include "desktop_qn/dt_scrollbar.h"
#include "desktop_qn/dt_virtual_list.h"

namespace qn {
namespace {

constexpr int kRows = 200;

// The pointer put somewhere as the platform puts it (the offscreen platform too): the
// window gets the move, and QCursor::pos() answers the place from then on.
void putPointer(QPoint global) {
    QCursor::setPos(global);
    QApplication::processEvents();
}

void wheel(QWidget *viewport, QPoint local, int notches) {
    const QPoint global = viewport->mapToGlobal(local);
    QWheelEvent event(local, global, QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
    QApplication::processEvents();
}

// Rows of a plain column or of a virtual list in a 240 × 200 scroll area with the kit's
// bar, a tap recorded for each.
struct Rig {
    QWidget window;
    QScrollArea *scroll = new QScrollArea(&window);
    QWidget *outside = new QWidget(&window);
    DtVirtualList *virtualList = nullptr;
    std::vector<int> taps;

    explicit Rig(bool isVirtual) {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(scroll);
        outside->setFixedHeight(60);
        column->addWidget(outside);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setFixedSize(240, 200);
        const auto makeRow = [](QWidget *parent) -> QWidget * {
            return new DtListRow(QString(), parent);
        };
        const auto bindRow = [this](QWidget *row, int index) {
            static_cast<DtListRow *>(row)->setTitle(QStringLiteral("Row %1").arg(index));
            static_cast<DtListRow *>(row)->setOnTap([this, index] { taps.push_back(index); });
            row->setProperty("index", index);
        };
        if (isVirtual) {
            virtualList = new DtVirtualList({.createRow = makeRow, .bindRow = bindRow});
            scroll->setWidget(virtualList);
            virtualList->setRowCount(kRows);
        } else {
            auto *content = new QWidget;
            auto *rows = new QVBoxLayout(content);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(0);
            for (int i = 0; i < kRows; ++i) {
                QWidget *row = makeRow(content);
                bindRow(row, i);
                rows->addWidget(row);
            }
            scroll->setWidget(content);
        }
        new DtScrollbar(scroll, {});
        scroll->verticalScrollBar()->setSingleStep(15);
        // The pointer starts away from the window.
        putPointer(QPoint(1500, 1500));
        window.move(100, 100);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
    }
    QWidget *viewport() const { return scroll->viewport(); }
    // The rows that show the hover, by index.
    std::vector<int> hovered() const {
        std::vector<int> found;
        for (auto *row : scroll->widget()->findChildren<DtListRow *>())
            if (row->isVisible() && row->states().testFlag(DtInteractionState::hovered))
                found.push_back(row->property("index").toInt());
        std::sort(found.begin(), found.end());
        return found;
    }
    // The row under a place of the viewport, by index.
    int rowAt(QPoint local) const {
        for (QWidget *w = viewport()->childAt(local); w; w = w->parentWidget())
            if (auto *row = qobject_cast<DtListRow *>(w))
                return row->property("index").toInt();
        return -1;
    }
};

class PointerRecheck : public ::testing::TestWithParam<bool> {};

TEST_P(PointerRecheck, TheRowUnderAStillPointerIsHoveredAfterEachScrollStep) {
    Rig rig(GetParam());
    const QPoint at(120, 70);
    putPointer(rig.viewport()->mapToGlobal(at));
    ASSERT_GE(rig.rowAt(at), 1);
    ASSERT_EQ(rig.hovered(), std::vector<int>{rig.rowAt(at)}) << "the pointer's first row";

    // The wheel, steps of the keyboard, the bar moved by the program: after each one the
    // row now under the pointer is the only one hovered, before any move of the pointer.
    const struct {
        const char *how;
        std::function<void()> scroll;
    } steps[] = {
        {"one notch", [&] { wheel(rig.viewport(), at, 1); }},
        {"three notches", [&] { wheel(rig.viewport(), at, 3); }},
        {"back up", [&] { wheel(rig.viewport(), at, -2); }},
        {"Page Down",
         [&] {
             rig.scroll->setFocus();
             QTest::keyClick(rig.scroll, Qt::Key_PageDown);
         }},
        {"the bar's value", [&] { rig.scroll->verticalScrollBar()->setValue(1234); }},
    };
    int value = rig.scroll->verticalScrollBar()->value();
    for (const auto &step : steps) {
        step.scroll();
        EXPECT_NE(rig.scroll->verticalScrollBar()->value(), value) << step.how;
        value = rig.scroll->verticalScrollBar()->value();
        const int under = rig.rowAt(at);
        ASSERT_GE(under, 0) << step.how;
        EXPECT_EQ(rig.hovered(), std::vector<int>{under}) << step.how;
    }
    // A click goes to the row the hover shows.
    const int under = rig.rowAt(at);
    QTest::mouseClick(rig.viewport()->childAt(at), Qt::LeftButton, {},
                      rig.viewport()->childAt(at)->mapFrom(rig.viewport(), at));
    EXPECT_EQ(rig.taps, std::vector<int>{under});
}

TEST_P(PointerRecheck, AStepThatLeavesTheSameRowUnderThePointerChangesNoState) {
    Rig rig(GetParam());
    auto *row = qobject_cast<DtInteractive *>(rig.viewport()->childAt(QPoint(120, 0)));
    ASSERT_TRUE(row);
    // Near the foot of the first row: a step of 2 px leaves it under the pointer.
    const QPoint at(120, row->height() - 4);
    putPointer(rig.viewport()->mapToGlobal(at));
    ASSERT_EQ(rig.hovered(), std::vector<int>{0});
    int changes = 0;
    QObject::connect(row, &DtInteractive::statesChanged, [&] { ++changes; });
    rig.scroll->verticalScrollBar()->setValue(2);
    EXPECT_EQ(rig.hovered(), std::vector<int>{0});
    EXPECT_EQ(changes, 0);
}

TEST_P(PointerRecheck, APointerOutsideTheListHoversNoRowThere) {
    Rig rig(GetParam());
    putPointer(rig.outside->mapToGlobal(rig.outside->rect().center()));
    ASSERT_TRUE(rig.hovered().empty());
    wheel(rig.viewport(), {120, 70}, 2);
    rig.scroll->verticalScrollBar()->setValue(400);
    EXPECT_TRUE(rig.hovered().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, PointerRecheck, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "virtual" : "column"; });

} // namespace
} // namespace qn
