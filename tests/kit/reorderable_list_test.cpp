/*
 * Drives a reorderable list by pointer, keyboard and accessibility actions, and checks the moves
 * it reports. The list doesn't reorder any data itself: it calls back with a from and a to index,
 * and Owner changes its names and asks for a rebuild. The tests therefore compare the recorded
 * callbacks, the resulting names and the list's selection. Pointer positions are written in canvas
 * coordinates and turned into viewport ones through the current scroll offset.
 */
#include "desktop_qn/dt_reorderable_list.h"
#include "desktop_qn/keyboard_mode.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <gtest/gtest.h>

namespace qn {
namespace {

// Positions and scroll offsets are written as multiples of the row extent, so they follow if it
// changes.
constexpr int kRow = DtReorderableList::kRowExtent;

// The owner: a list of names that applies every move it is told about.
struct Owner {
    explicit Owner(int n, int height = 200) {
        for (int i = 0; i < n; ++i)
            names.push_back(QStringLiteral("q%1").arg(i));
        // The list is a child of window, which deletes it; Owner keeps a plain pointer.
        // Activations and deletions are recorded without changing names.
        list = new DtReorderableList(
            n,
            {[this](int i, bool) { return new QLabel(names[i]); },
             [this](int from, int to) {
                 // The target index counts rows after the moved one is taken out. For 2 to 3, q0
                 // q1 q2 q3 q4 first becomes q0 q1 q3 q4, and inserting at 3 gives q0 q1 q3 q2 q4.
                 moves.emplace_back(from, to);
                 // Copied first, because erase shifts the later names into its place.
                 const QString moved = names[from];
                 names.erase(names.begin() + from);
                 names.insert(names.begin() + to, moved);
                 // The rows were built from the old order, so they must be built anew once names
                 // has changed.
                 list->rebuild();
             },
             [this](int i) { activated.push_back(i); },
             [this](int i) { deleted.push_back(i); },
             [this](int i) { return names[i]; },
             QStringLiteral("Guiding questions"),
             {QStringLiteral("Move up"), QStringLiteral("Move down"),
              QStringLiteral("Move to start"), QStringLiteral("Move to end")}},
            &window);
        window.resize(300, height);
        list->setGeometry(0, 0, 300, height);
        window.show();
        window.activateWindow();
        // The tests on focus and shortcuts need an active window. An EXPECT, since GoogleTest's
        // fatal assertions can't be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // With the list scrolled by 120, canvas y 150 is viewport y 30. The offset is read at the
    // call, so a position worked out before a scroll is stale after it.
    QPoint at(int canvasY) const { return QPoint(50, canvasY - list->scrollOffset()); }
    // Pointer input at viewport positions, delivered as the window would: the
    // press to the widget under the pointer, the rest to that same widget.
    void press(QPoint vpPos, int delay = -1) {
        QWidget *vp = list->viewport();
        QWidget *under = vp->childAt(vpPos);
        // Remembered for the moves and the release that follow; the viewport stands in where no
        // child lies under the point.
        target = under ? under : vp;
        QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(vp, vpPos), delay);
    }
    // During a drag the list holds the pointer (the rows under it may go).
    QWidget *receiver() const {
        // Outside a drag, events go to the pressed widget, as Qt's implicit mouse grab would have
        // it.
        return list->isDragging() ? list->scrollArea()->widget() : target.data();
    }
    void move(QPoint vpPos) {
        QTest::mouseMove(receiver(), receiver()->mapFrom(list->viewport(), vpPos));
    }
    void release(QPoint vpPos) {
        QWidget *w = receiver();
        QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFrom(list->viewport(), vpPos));
    }
    // A click at a chosen time, in milliseconds (QTest moves its own clock on
    // after every release).
    void clickAt(QPoint vpPos, ulong time) {
        QWidget *vp = list->viewport();
        QWidget *under = vp->childAt(vpPos);
        QWidget *w = under ? under : vp;
        const QPoint local = w->mapFrom(vp, vpPos);
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The buttons argument is the state after the event, so the release reports none held.
            QMouseEvent e(type, local, w->mapToGlobal(local), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
            // The explicit timestamp fixes the gap between two clicks without any real waiting.
            e.setTimestamp(time);
            QApplication::sendEvent(w, &e);
        }
    }
    void click(QPoint vpPos) {
        press(vpPos);
        release(vpPos);
    }
    // A short step of 6 px comes before the jump to the target, so the list sees a pointer that
    // starts to move near the row it pressed.
    void drag(int fromY, int toY) {
        press(at(fromY));
        move(at(fromY + 6));
        move(at(toY));
        release(at(toY));
    }
    void keys(std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> presses) {
        for (const auto &[key, mods] : presses)
            QTest::keyClick(list, key, mods);
    }
    QWidget window;
    DtReorderableList *list = nullptr;
    std::vector<QString> names;
    std::vector<std::pair<int, int>> moves;
    std::vector<int> activated;
    std::vector<int> deleted;
    // A QPointer, because a rebuild may delete the pressed row; it then turns null instead of
    // dangling.
    QPointer<QWidget> target;
};

TEST(ReorderableList, DropSlotsAndIndicator) {
    Owner o(5);
    // Row 2 into the gap after row 3.
    o.press(o.at(2 * kRow + 20));
    o.move(o.at(2 * kRow + 30));
    ASSERT_TRUE(o.list->isDragging());
    ASSERT_NE(o.list->floatingCopy(), nullptr);
    // The copy keeps its grip: the press was 20 px below the row's top, so with the pointer at 2 *
    // kRow + 30 the top is at 2 * kRow + 10.
    EXPECT_EQ(o.list->floatingCopy()->geometry().top(), 2 * kRow + 10);
    EXPECT_EQ(o.list->selectedIndex(), 2);
    o.move(o.at(4 * kRow + 5));
    // Slot n is the gap above row n, counted with the dragged row still in place.
    EXPECT_EQ(o.list->dropSlot(), 4);
    EXPECT_TRUE(o.list->showsDropIndicator());
    o.release(o.at(4 * kRow + 5));
    // Slot 4 becomes index 3, because taking row 2 out moves the later rows up by one.
    EXPECT_EQ(o.moves, (std::vector<std::pair<int, int>>{{2, 3}}));
    EXPECT_EQ(o.names, (std::vector<QString>{"q0", "q1", "q3", "q2", "q4"}));
    EXPECT_EQ(o.list->selectedIndex(), 3);
    EXPECT_FALSE(o.list->isDragging());

    // The gaps just above and just below the dragged row move nothing.
    o.moves.clear();
    // These positions give slots 2 and 3, the two gaps around row 2. Either would put the row back
    // at index 2, so no indicator shows and no move is reported.
    for (int y : {2 * kRow + 5, 3 * kRow + 5}) {
        o.press(o.at(2 * kRow + 20));
        o.move(o.at(2 * kRow + 28));
        o.move(o.at(y));
        EXPECT_TRUE(o.list->isDragging());
        EXPECT_FALSE(o.list->showsDropIndicator()) << y;
        o.release(o.at(y));
    }
    EXPECT_TRUE(o.moves.empty());
}

TEST(ReorderableList, DragAndKeysGiveTheSameOrder) {
    // A slot below the row loses one for the row's removal: from 1 to slot 3 ends at index 2, one
    // press down. A slot above is the index itself: from 3 to slot 1 takes two presses up.
    const struct {
        int from;
        int slot;    // the gap the drag ends in
        int presses; // Alt+Down (positive) or Alt+Up (negative) on the same row
    } rows[] = {{0, 5, 4}, {4, 0, -4}, {1, 3, 1}, {3, 1, -2}};
    for (const auto &r : rows) {
        // At 300 px high there is room below the last row, which the drop into slot 5 needs.
        Owner byDrag(5, 300);
        byDrag.drag(r.from * kRow + 20, r.slot * kRow + 3);
        Owner byKeys(5, 300);
        byKeys.list->setFocus();
        byKeys.list->selectIndex(r.from);
        for (int i = 0; i < std::abs(r.presses); ++i)
            QTest::keyClick(byKeys.list, r.presses > 0 ? Qt::Key_Down : Qt::Key_Up,
                            Qt::AltModifier);
        EXPECT_EQ(byDrag.names, byKeys.names) << r.from << " to slot " << r.slot;
        EXPECT_EQ(byDrag.list->selectedIndex(), byKeys.list->selectedIndex());
        // Guards against both ways agreeing merely because neither moved anything.
        EXPECT_NE(byDrag.names, (std::vector<QString>{"q0", "q1", "q2", "q3", "q4"}));
    }
}

TEST(ReorderableList, KeyboardSelectionActivationAndDeletion) {
    Owner o(30, 200); // 5 rows in view: page size 4
    o.list->setFocus();
    EXPECT_EQ(o.list->pageSize(), 4);
    // Nothing is selected yet, so Return has no row to activate.
    QTest::keyClick(o.list, Qt::Key_Return);
    EXPECT_TRUE(o.activated.empty());
    QTest::keyClick(o.list, Qt::Key_PageDown);
    // With no selection the step counts from -1, so a page of 4 lands on row 3.
    EXPECT_EQ(o.list->selectedIndex(), 3); // pageSize - 1 from none
    QTest::keyClick(o.list, Qt::Key_PageDown);
    EXPECT_EQ(o.list->selectedIndex(), 7);
    // The list scrolls just far enough to bring the bottom of row 7, at 8 * kRow, to the bottom of
    // the 200 px view.
    EXPECT_EQ(o.list->scrollOffset(), 8 * kRow - 200);
    QTest::keyClick(o.list, Qt::Key_End);
    EXPECT_EQ(o.list->selectedIndex(), 29);
    QTest::keyClick(o.list, Qt::Key_Down);
    EXPECT_EQ(o.list->selectedIndex(), 29);
    QTest::keyClick(o.list, Qt::Key_PageUp);
    // One page up from the last row: 29 − 4 = 25.
    EXPECT_EQ(o.list->selectedIndex(), 25);
    QTest::keyClick(o.list, Qt::Key_Home);
    EXPECT_EQ(o.list->selectedIndex(), 0);
    EXPECT_EQ(o.list->scrollOffset(), 0);
    QTest::keyClick(o.list, Qt::Key_Up);
    EXPECT_EQ(o.list->selectedIndex(), 0);
    QTest::keyClick(o.list, Qt::Key_Return);
    QTest::keyClick(o.list, Qt::Key_Delete);
    // Both keys report a deletion. Owner merely records it, so row 0 is still selected for the
    // second key.
    QTest::keyClick(o.list, Qt::Key_Backspace);
    EXPECT_EQ(o.activated, (std::vector<int>{0}));
    EXPECT_EQ(o.deleted, (std::vector<int>{0, 0}));

    // Alt moves stop at the ends; Control and Meta pass on.
    QTest::keyClick(o.list, Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(o.list, Qt::Key_Down, Qt::ControlModifier);
    // Row 0 can't move up, and Control+Down neither moves the row nor changes the selection.
    EXPECT_TRUE(o.moves.empty());
    EXPECT_EQ(o.list->selectedIndex(), 0);
    QTest::keyClick(o.list, Qt::Key_End);
    QTest::keyClick(o.list, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(o.moves.empty());
    QTest::keyClick(o.list, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(o.moves, (std::vector<std::pair<int, int>>{{29, 28}}));
    // The selection follows the moved row, so repeated presses carry the same item on.
    EXPECT_EQ(o.list->selectedIndex(), 28);

    // A shorter list keeps the selection inside it.
    o.list->setItemCount(3);
    // Row 28 no longer exists, so the selection falls back to the last row, 2.
    EXPECT_EQ(o.list->selectedIndex(), 2);
    o.list->setItemCount(0);
    // With no rows left the selection is empty, not 0.
    EXPECT_FALSE(o.list->selectedIndex().has_value());
}

// Tab into the list lands on a row the ring shows and Alt+Down moves; the first row
// from before the list, the last from after it.
TEST(ReorderableList, TabIntoTheListSelectsARowToMove) {
    Owner o(3);
    auto *before = new QLineEdit(&o.window);
    auto *after = new QLineEdit(&o.window);
    // Sets the chain before, list, after, so that Tab and Backtab reach the list from opposite
    // sides.
    QWidget::setTabOrder(before, o.list);
    QWidget::setTabOrder(o.list, after);
    before->show();
    after->show();
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(o.list->hasFocus());
    EXPECT_EQ(o.list->selectedIndex(), 0);
    QTest::keyClick(o.list, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(o.moves, (std::vector<std::pair<int, int>>{{0, 1}}));
    // Leaving and coming back keeps the row the keyboard was on.
    QTest::keyClick(o.list, Qt::Key_Tab);
    ASSERT_TRUE(after->hasFocus());
    QTest::keyClick(after, Qt::Key_Backtab);
    ASSERT_TRUE(o.list->hasFocus());
    // The Alt+Down above left the selection on row 1. Coming back from behind would pick row 2 if
    // the list had forgotten it.
    EXPECT_EQ(o.list->selectedIndex(), 1);
    // An empty list selects nothing.
    o.list->setItemCount(0);
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_FALSE(o.list->selectedIndex().has_value());

    // A new list with no selection yet, as one left over would hide which end Backtab picks.
    Owner back(3);
    auto *next = new QLineEdit(&back.window);
    QWidget::setTabOrder(back.list, next);
    next->show();
    next->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(next, Qt::Key_Backtab);
    ASSERT_TRUE(back.list->hasFocus());
    EXPECT_EQ(back.list->selectedIndex(), 2);
}

TEST(ReorderableList, TwoClicksWithin450MsActivateOnce) {
    Owner o(5);
    o.clickAt(o.at(kRow + 10), 10000);
    o.clickAt(o.at(kRow + 10), 10400);
    // The clicks are 400 ms apart, inside the limit, and the pair reports row 1 once.
    EXPECT_EQ(o.activated, (std::vector<int>{1}));
    EXPECT_TRUE(o.list->hasFocus());
    EXPECT_EQ(o.list->selectedIndex(), 1);
    o.clickAt(o.at(3 * kRow + 10), 20000);
    o.clickAt(o.at(3 * kRow + 10), 20500);
    // 500 ms is too long: the second pair still selects row 3 but adds no activation.
    EXPECT_EQ(o.activated.size(), 1u);
    EXPECT_EQ(o.list->selectedIndex(), 3);
}

TEST(ReorderableList, EscapeCancelsADragAndIsNotSeenAround) {
    Owner o(5);
    int shortcutHits = 0;
    // Qt lets the focused widget claim a key before window shortcuts see it. A count of 0 shows
    // that the list takes Escape during a drag.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), &o.window);
    QObject::connect(escape, &QShortcut::activated, [&] { ++shortcutHits; });
    o.press(o.at(10));
    o.move(o.at(20));
    o.move(o.at(4 * kRow));
    ASSERT_TRUE(o.list->isDragging());
    QTest::keyClick(o.list, Qt::Key_Escape);
    EXPECT_FALSE(o.list->isDragging());
    EXPECT_EQ(shortcutHits, 0);
    // The button is still down after the cancel; letting it go over another row must not complete
    // the move.
    o.release(o.at(4 * kRow));
    EXPECT_TRUE(o.moves.empty());
    // Without a drag Escape passes on.
    QTest::keyClick(o.list, Qt::Key_Escape);
    EXPECT_EQ(shortcutHits, 1);
}

TEST(ReorderableList, AutoScrollNearTheEdges) {
    // The speed grows over the last 32 px before an edge: 16 px away it is 900 × 16 / 32 = 450 px
    // a second, and on or past the edge it stays at 900. Negative means up.
    const struct {
        double y;
        double speed;
    } rows[] = {{16, -450}, {0, -900}, {-40, -900}, {100, 0}, {200 - 16, 450}, {260, 900}};
    for (const auto &r : rows)
        EXPECT_DOUBLE_EQ(dtAutoScrollSpeed(r.y, 200), r.speed) << r.y;

    Owner o(30, 200);
    o.press(o.at(100));
    o.move(o.at(110));
    o.move(QPoint(50, 200 - 16));
    ASSERT_TRUE(o.list->isDragging());
    o.list->autoScrollBy(0.1);
    // The pointer is 16 px from the bottom edge, so 0.1 s at 450 px a second scrolls 45 px.
    EXPECT_EQ(o.list->scrollOffset(), 45);
    o.list->autoScrollBy(1000);
    // However long the time step, the offset stops where the last row meets the bottom of the
    // view.
    EXPECT_EQ(o.list->scrollOffset(), 30 * kRow - 200);
    o.release(QPoint(50, 200 - 16));
}

TEST(ReorderableList, RowActionsAndNodes) {
    Owner four(4);
    auto labels = [&](int i) {
        std::vector<QString> out;
        for (const auto &a : four.list->rowActions(i))
            out.push_back(a.label);
        return out;
    };
    // Row 1 has no "Move to start", because "Move up" already takes it there. An action that would
    // leave the row in place is missing too, as for the first and last rows below.
    EXPECT_EQ(labels(1), (std::vector<QString>{"Move up", "Move down", "Move to end"}));
    EXPECT_EQ(labels(0), (std::vector<QString>{"Move down", "Move to end"}));
    EXPECT_EQ(labels(3), (std::vector<QString>{"Move up", "Move to start"}));
    Owner two(2);
    // With two rows the step and the jump to the end coincide, which leaves one action for each
    // row.
    EXPECT_EQ(two.list->rowActions(0).size(), 1u);
    EXPECT_EQ(two.list->rowActions(1).size(), 1u);

    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(four.list->row(2));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("q2"));
    node->actionInterface()->doAction(QStringLiteral("Move to start"));
    // The accessibility action goes through the same move callback as dragging and keys, so Owner
    // reorders its names as usual.
    EXPECT_EQ(four.moves, (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_EQ(four.names[0], QStringLiteral("q2"));
    EXPECT_EQ(four.list->objectName(), QStringLiteral("DtReorderableList"));
    EXPECT_EQ(four.list->viewport()->objectName(), QStringLiteral("DtReorderableList.viewport"));
}

TEST(ReorderableList, ClickSelectsWithoutTheKeyboardRing) {
    Owner o(4);
    // Keyboard mode is shared state that earlier key presses may have switched on, so it is
    // cleared before the click.
    ensureKeyboardModeObservers().setValue(false);
    o.click(o.at(kRow + 10));
    EXPECT_EQ(o.list->selectedIndex(), 1);
    EXPECT_FALSE(ensureKeyboardModeObservers().value());
    // The selection is still told to assistive technology, although no ring is drawn for a pointer
    // user.
    EXPECT_TRUE(o.list->isRowSelectedForAccessibility(1));
}

} // namespace
} // namespace qn
