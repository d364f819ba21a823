#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "engine/engine_view.h"

namespace qn {
namespace {

// A root that counts the paints it gets, and the later repaints Qt posts to it or below it.
class CountedRoot : public QWidget {
public:
    CountedRoot() { qApp->installEventFilter(this); }
    int paints = 0;
    int laterRepaints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::UpdateLater && widget &&
            (widget == this || isAncestorOf(widget)))
            ++laterRepaints;
        return false;
    }
};

// Settles the posted repaints, then the ones they ask for.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

// A root attached while the window waits for its first expose is drawn by that expose
// alone: the repaint Qt posts for each widget shown would draw the whole window again once
// the expose has. One attached to a window already on screen keeps its repaint, and so does
// the next root once the window has been hidden and shown again.
TEST(EngineView, ARootAttachedBeforeTheFirstExposeIsDrawnByItAlone) {
    EngineView view;
    view.resize(400, 300);
    view.show();
    ASSERT_FALSE(view.windowHandle()->isExposed()) << "the display exposed the window at once";
    auto *first = new CountedRoot;
    new QWidget(first);
    view.runApp(first);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    EXPECT_EQ(first->laterRepaints, 0);
    EXPECT_GE(first->paints, 1);

    auto *second = new CountedRoot;
    view.runApp(second);
    settle();
    EXPECT_GE(second->laterRepaints, 1);
    EXPECT_GE(second->paints, 1);

    view.hide();
    settle();
    view.show();
    auto *third = new CountedRoot;
    view.runApp(third);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    EXPECT_GE(third->laterRepaints, 1);
    EXPECT_GE(third->paints, 1);
}

} // namespace
} // namespace qn
