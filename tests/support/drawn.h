#pragma once

#include <QTest>
#include <QWidget>

namespace qn::test {

// Waits until the widget's window is on screen and draws the widget, as a user sees a
// control before it changes: a control never drawn shows its new state at once.
inline bool drawn(QWidget *widget) {
    if (!QTest::qWaitForWindowExposed(widget->window()))
        return false;
    widget->repaint();
    return true;
}

} // namespace qn::test
