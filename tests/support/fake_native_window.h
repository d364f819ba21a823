#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <stdexcept>
#include <vector>

#include "app/shell/native_window.h"
#include "tests/support/wait.h"

namespace qn::test {

// The platform's window as the window controller sees it, with what was asked of it
// kept for the test to read. Closing asks the listener first, as the real window's
// close does; closeButton is the user's click on the system's close button.
class FakeNativeWindow : public NativeWindow {
public:
    QString title;
    QSizeF minimum, size;
    QRectF frame{0, 0, 100, 100};
    bool centered = false, maximized = false, visible = false, fullScreen = false;
    // Whether the system's title bar goes when asked to.
    bool titleBarHides = true;
    int closes = 0, listenerSets = 0, shows = 0;
    bool displaysFail = false;
    std::vector<QRectF> areas{QRectF(QPointF(0, 25), QPointF(1440, 900))};
    Listener listener;

    void setTitle(const QString &t) override { title = t; }
    void setMinimumSize(QSizeF s) override { minimum = s; }
    void setSize(QSizeF s) override {
        size = s;
        frame.setSize(s);
    }
    void center() override { centered = true; }
    void setBounds(QRectF f) override { frame = f; }
    void maximize() override { maximized = true; }
    bool isMaximized() const override { return maximized; }
    QRectF bounds() const override { return frame; }
    void setTitleBarHidden() override {}
    bool titleBarIsHidden() const override { return titleBarHides; }
    void show() override {
        visible = true;
        ++shows;
    }
    void focus() override {}
    void hide() override { visible = false; }
    bool isVisible() const override { return visible; }
    bool isFullScreen() const override { return fullScreen; }
    void setFullScreen(bool on) override { fullScreen = on; }
    void close() override {
        ++closes;
        if (listener && test::waitFor(listener(NativeWindowEvent::closeRequest)))
            visible = false;
    }
    // True when the listener lets the window close.
    bool closeButton() { return test::waitFor(listener(NativeWindowEvent::closeRequest)); }
    std::vector<QRectF> displayWorkAreas() const override {
        if (displaysFail)
            throw std::runtime_error("no displays");
        return areas;
    }
    void setEventListener(Listener l) override {
        listener = std::move(l);
        ++listenerSets;
    }
};

} // namespace qn::test
