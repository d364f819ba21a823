#include "desktop_qn/dt_grid_navigation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qn {
namespace {

struct Move {
    int index;
    bool extend;
    friend bool operator==(const Move &, const Move &) = default;
};

class GridNavigation : public ::testing::Test {
protected:
    void SetUp() override {
        grid = new QWidget;
        nav = new DtGridNavigation(grid, {[this](int i, bool e) { moves.push_back({i, e}); },
                                          [this](int i) { activations.push_back(i); }});
        nav->setCellCount(31);
        nav->resize(300, 200);
        nav->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(nav));
    }
    void TearDown() override { delete nav; }

    // Sends one key-down; whether it was handled.
    bool press(int key, Qt::KeyboardModifiers mods = {}, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, mods, QString(), repeat);
        QApplication::sendEvent(nav, &event);
        return event.isAccepted();
    }

    QWidget *grid = nullptr;
    DtGridNavigation *nav = nullptr;
    std::vector<Move> moves;
    std::vector<int> activations;
};

TEST(GridMoves, EdgesOfAMonthAndOfARow) {
    const struct {
        DtGridMove move;
        int from;
        int cells;
        int to;
    } rows[] = {
        // No fifth row below 29 in a 31-cell month; Page Up from 29 to row 0, column 1.
        {DtGridMove::down, 29, 31, 29},
        {DtGridMove::pageUp, 29, 31, 1},
        // A short last row pulls the column in.
        {DtGridMove::down, 24, 31, 30},
        {DtGridMove::up, 3, 31, 3},
        {DtGridMove::up, 10, 31, 3},
        {DtGridMove::pageDown, 2, 31, 30},
        {DtGridMove::pageDown, 6, 31, 30},
        {DtGridMove::pageDown, 0, 35, 28},
        // Left and right cross rows and stop at the ends.
        {DtGridMove::right, 6, 31, 7},
        {DtGridMove::left, 7, 31, 6},
        {DtGridMove::left, 0, 31, 0},
        {DtGridMove::right, 30, 31, 30},
        {DtGridMove::home, 17, 31, 0},
        {DtGridMove::end, 3, 31, 30},
        {DtGridMove::down, 27, 28, 27},
    };
    for (const auto &r : rows)
        EXPECT_EQ(dtApplyGridMove(r.move, r.from, r.cells), r.to)
            << dtEnumText(r.move).toStdString() << " from " << r.from;
}

TEST_F(GridNavigation, KeysMoveReportAndPassOn) {
    // No current cell: any arrow selects 0, End the last.
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_TRUE(press(Qt::Key_End));
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(moves, (std::vector<Move>{{0, false}, {30, false}, {0, false}}));
    moves.clear();
    // Enter without a current cell passes on.
    EXPECT_FALSE(press(Qt::Key_Return));

    nav->setCurrentIndex(24);
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_TRUE(press(Qt::Key_Right, Qt::ShiftModifier));
    EXPECT_EQ(moves, (std::vector<Move>{{30, false}, {25, true}}));
    moves.clear();

    // With modifiers, or keys outside the table, the key passes on.
    EXPECT_FALSE(press(Qt::Key_Right, Qt::ControlModifier));
    EXPECT_FALSE(press(Qt::Key_Right, Qt::MetaModifier));
    EXPECT_FALSE(press(Qt::Key_Right, Qt::AltModifier));
    EXPECT_FALSE(press(Qt::Key_A));
    EXPECT_TRUE(moves.empty());

    // A move to the same cell reports nothing but is handled.
    nav->setCurrentIndex(29);
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_TRUE(moves.empty());
    // An index past the end is clamped first.
    nav->setCurrentIndex(40);
    EXPECT_TRUE(press(Qt::Key_Left));
    EXPECT_EQ(moves, (std::vector<Move>{{29, false}}));

    nav->setCellCount(0);
    EXPECT_FALSE(press(Qt::Key_Left));
}

TEST_F(GridNavigation, HeldEnterActivatesOnce) {
    nav->setCurrentIndex(5);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_TRUE(press(Qt::Key_Return, {}, true));
    EXPECT_TRUE(press(Qt::Key_Return, {}, true));
    EXPECT_TRUE(press(Qt::Key_Space));
    EXPECT_TRUE(press(Qt::Key_Enter, Qt::KeypadModifier));
    EXPECT_EQ(activations, (std::vector<int>{5, 5, 5}));
}

TEST_F(GridNavigation, RightToLeftSwapsLeftAndRight) {
    nav->setLayoutDirection(Qt::RightToLeft);
    nav->setCurrentIndex(10);
    press(Qt::Key_Left);
    press(Qt::Key_Right);
    EXPECT_EQ(moves, (std::vector<Move>{{11, false}, {9, false}}));
}

TEST_F(GridNavigation, KeysInATextFieldInsideStayWithTheField) {
    auto *field = new QLineEdit(grid);
    grid->setLayout(new QVBoxLayout);
    grid->layout()->addWidget(field);
    field->setText(QStringLiteral("abc"));
    field->show();
    field->setFocus();
    nav->setCurrentIndex(3);
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Home);
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(field->cursorPosition(), 0);
    // A key the field does not use reaches the grid, which still leaves it alone.
    EXPECT_FALSE(press(Qt::Key_PageDown));
    EXPECT_TRUE(moves.empty());
}

} // namespace
} // namespace qn
