/*
 * Checks a list that keeps widgets for few of its rows and rebinds them as the view moves. The rig
 * places the list in a scroll area between two text fields, counts the bind calls and names each
 * row widget after its index, so the tests can tell which item a widget shows. They cover how the
 * widget count stays the same as the list grows, keyboard focus moving through rows that have to
 * be scrolled in, and changing the row count or putting another widget in a row's place.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "desktop_qn/dt_list_row.h"
#include "desktop_qn/dt_virtual_list.h"

namespace qn {
namespace {

// A list of count rows titled "Row N" in a 240 × 200 scroll area, between two fields.
struct Rig {
    QWidget window;
    QLineEdit *before = new QLineEdit(&window);
    QScrollArea *scroll = new QScrollArea(&window);
    DtVirtualList *list;
    QLineEdit *after;
    int binds = 0;

    explicit Rig(int count) {
        auto *column = new QVBoxLayout(&window);
        column->addWidget(before);
        column->addWidget(scroll);
        // With no frame and a fixed size the view is 200 px high, the figure the row limits in the
        // tests are worked out from. The scroll area takes no focus, so Tab goes from the first
        // field straight to a row.
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setFixedSize(240, 200);
        scroll->setFocusPolicy(Qt::NoFocus);
        list = new DtVirtualList({.createRow = [](QWidget *parent) -> QWidget * {
                                      auto *row = new DtListRow(QString(), parent);
                                      row->setOnTap([] {});
                                      return row;
                                  },
                                  .bindRow =
                                      [this](QWidget *row, int index) {
                                          ++binds;
                                          static_cast<DtListRow *>(row)->setTitle(
                                              QStringLiteral("Row %1").arg(index));
                                          // The name follows the binding, so a search by name
                                          // shows whether two widgets claim the same item.
                                          row->setObjectName(QStringLiteral("row-%1").arg(index));
                                      }});
        scroll->setWidget(list);
        list->setRowCount(count);
        // Made after the list: next in the focus chain.
        after = new QLineEdit(&window);
        column->addWidget(after);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Empty when the row has no widget at the moment.
    QString titleAt(int index) const {
        auto *row = qobject_cast<DtListRow *>(list->rowWidget(index));
        return row ? row->title() : QString();
    }
    // True only if the whole row lies inside the viewport; a partly visible row or one without a
    // widget gives false.
    bool inView(int index) const {
        QWidget *row = list->rowWidget(index);
        if (!row)
            return false;
        const QRect shown(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
        return scroll->viewport()->rect().contains(shown);
    }
};

TEST(DtVirtualList, MakesRowWidgetsForTheRowsInViewHoweverManyRowsThereAre) {
    // The same view over 50 and over 20,000 rows holds the same few row widgets.
    std::vector<int> made;
    for (const int count : {50, 20000}) {
        Rig rig(count);
        const int h = rig.list->rowHeight();
        ASSERT_GT(h, 0);
        EXPECT_EQ(rig.list->height(), count * h) << "the list is as tall as all its rows";
        EXPECT_EQ(rig.titleAt(0), QStringLiteral("Row 0"));
        // The last row has its widget even though the view is still at the top.
        EXPECT_EQ(rig.titleAt(count - 1), QStringLiteral("Row %1").arg(count - 1));
        made.push_back(rig.list->rowWidgetCount());
        // The rows that fit plus a few extra: at a row height of 40 this allows 200 / 40 + 5 = 10,
        // whatever the count.
        EXPECT_LE(rig.list->boundRows().size(), std::size_t(200 / h + 5));
        EXPECT_LE(rig.list->rowWidgetCount(), 40);
        // Searching the whole window finds row widgets the list might have lost track of.
        EXPECT_EQ(rig.window.findChildren<DtListRow *>().size(), rig.list->rowWidgetCount());

        // Scrolled half-way: the rows there are bound, each at its place, and no more widgets.
        const int middle = count / 2;
        // The scroll value is in pixels, so this puts the middle row at the top of the view.
        rig.scroll->verticalScrollBar()->setValue(middle * h);
        EXPECT_TRUE(rig.inView(middle));
        EXPECT_EQ(rig.titleAt(middle), QStringLiteral("Row %1").arg(middle));
        EXPECT_EQ(rig.list->rowWidget(middle)->geometry(), rig.list->rowRect(middle));
        EXPECT_EQ(rig.titleAt(middle + 3), QStringLiteral("Row %1").arg(middle + 3));
        EXPECT_LE(rig.list->boundRows().size(), std::size_t(200 / h + 5));
        EXPECT_LE(rig.list->rowWidgetCount(), 40);
        // A row put away keeps no name of the item it showed.
        for (QWidget *row : rig.list->findChildren<DtListRow *>())
            if (rig.list->indexOfRow(row) < 0) {
                EXPECT_TRUE(row->isHidden());
                EXPECT_TRUE(row->objectName().isEmpty());
            }
        // Exactly one widget may carry the name; a second would be a reused row that kept its old
        // one.
        EXPECT_EQ(rig.window.findChildren<QWidget *>(QStringLiteral("row-%1").arg(middle)).size(),
                  1);
    }
    // The number of widgets depends on the view and not on the number of rows.
    EXPECT_EQ(made[0], made[1]);
}

TEST(DtVirtualList, TabAndBacktabWalkTheRowsInOrderAndBringEachIntoView) {
    Rig rig(1000);
    rig.before->setFocus();
    QTest::keyClick(rig.before, Qt::Key_Tab);
    ASSERT_TRUE(rig.list->rowWidget(0) && rig.list->rowWidget(0)->hasFocus());
    // Twelve steps lead out of the first view: at 40 px a row, five rows fit and row 12 ends at
    // 520 px. Each step therefore needs the next row bound and scrolled in before it can take
    // focus.
    for (int i = 1; i <= 12; ++i) {
        // The key goes to whichever widget has focus now, since focus moves at each step.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(rig.list->rowWidget(i) && rig.list->rowWidget(i)->hasFocus()) << i;
        EXPECT_TRUE(rig.inView(i)) << i;
        EXPECT_EQ(rig.list->focusedIndex(), i);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(rig.list->rowWidget(11)->hasFocus());
    EXPECT_TRUE(rig.inView(11));

    // From the last row Tab leaves the list for what follows it; Backtab comes back to it.
    rig.list->focusRow(999);
    EXPECT_TRUE(rig.inView(999));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(rig.after->hasFocus());
    QTest::keyClick(rig.after, Qt::Key_Backtab);
    EXPECT_TRUE(rig.list->rowWidget(999) && rig.list->rowWidget(999)->hasFocus());
    // The focused row stays bound while the list scrolls away from it.
    rig.scroll->verticalScrollBar()->setValue(0);
    // If the widget were reused for a row in view, the keyboard focus would be lost or pass to
    // another item.
    EXPECT_TRUE(rig.list->rowWidget(999)->hasFocus());
    EXPECT_EQ(rig.titleAt(999), QStringLiteral("Row 999"));
}

TEST(DtVirtualList, NewItemsRebindTheRowsAndAWidgetCanStandInForOne) {
    Rig rig(100);
    const int before = rig.binds;
    rig.list->setRowCount(3);
    // Rows already bound may show outdated items, so a new count binds them again even when it is
    // smaller.
    EXPECT_GT(rig.binds, before) << "the bound rows show the new items";
    EXPECT_EQ(rig.list->boundRows().size(), 3u);
    EXPECT_EQ(rig.list->sizeHint().height(), 3 * rig.list->rowHeight());

    auto *editor = new QLineEdit;
    // The editor was made without a parent; the list takes it as a child and places it where row 1
    // would be. Row 1 then has no row widget of its own.
    rig.list->setRowOverride(1, editor);
    EXPECT_EQ(rig.list->rowWidget(1), nullptr);
    EXPECT_EQ(editor->parentWidget(), rig.list);
    EXPECT_EQ(editor->geometry().top(), rig.list->rowRect(1).top());
    // Clearing the override hides the editor but does not delete it at once, and the row is bound
    // again in its place.
    rig.list->setRowOverride(std::nullopt, nullptr);
    EXPECT_TRUE(editor->isHidden());
    EXPECT_EQ(rig.titleAt(1), QStringLiteral("Row 1"));
}

} // namespace
} // namespace qn
