#pragma once

#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/keyboard_mode.h"
#include "tests/support/wait.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace qn::test {

// A shown, active window with a pane to open overlays from.
class OverlayWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ensureKeyboardModeObservers().setValue(false);
        window.resize(1000, 700);
        pane = new QWidget(&window);
        pane->setGeometry(0, 0, 1000, 700);
        pane->setFocusPolicy(Qt::StrongFocus);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        pane->setFocus();
    }

    DtOverlayHost *host() { return DtOverlayHost::of(pane); }

    // Key press and release sent to the focused widget, as the platform would.
    static void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QWidget *target = QApplication::focusWidget();
        ASSERT_TRUE(target);
        QTest::keyClick(target, k, mods);
    }

    // Spins the loop until the event queue settles (deferred focus, resumes).
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    QWidget window;
    QWidget *pane = nullptr;
};

} // namespace qn::test
