#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

namespace qn {

// What a title bar area asks of the main window. The default acts on the
// area's top-level window; tests and the native window controller give
// their own.
struct DtWindowActions {
    // Starts a system move with the pointer.
    std::function<void()> startDragging;
    // The system's title-bar double-click action (zoom or minimise).
    std::function<void()> performTitleBarDoubleClick;
};

// What the desktop does on a double-click of a title bar, as the user set it.
enum class DtTitleBarDoubleClickAction { zoom, minimize, none };
// From GNOME's "action-double-click-titlebar" value ('toggle-maximize', 'minimize', …).
DtTitleBarDoubleClickAction titleBarActionFromDesktopSetting(QString value);
// The running desktop's choice, read once (zoom when it cannot be read).
DtTitleBarDoubleClickAction systemTitleBarDoubleClickAction();
// Milliseconds on a steady clock; tests give their own.
using DtPressClock = std::function<qint64()>;

// Makes a widget behave like a title bar: dragging it moves the window and a
// double press does what a double-click on the system title bar does. The
// widget keeps receiving its own pointer events.
class DtTitleBarArea : public QObject {
    Q_OBJECT
public:
    static constexpr int kDoublePressMs = 300;
    static constexpr double kDoublePressDistance = 100.0;

    // Attaches to area; the area owns it.
    explicit DtTitleBarArea(QWidget *area, std::optional<DtWindowActions> actions = std::nullopt,
                            DtPressClock clock = {});

    // A press at p in logical pixels: the second of
    // two presses within 300 ms and 100 px runs the double-click action.
    void press(QPointF p);
    bool isWaitingForSecondPress() const;
    std::optional<QPointF> lastPress() const { return m_lastPress; }
    // Lets the 300 ms wait run out now, as its timer does.
    void expirePressTimer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DtWindowActions defaultActions() const;
    QPointer<QWidget> m_area;
    DtWindowActions m_actions;
    std::optional<QPointF> m_lastPress;
    qint64 m_lastPressAt = 0;
    DtPressClock m_clock;
    QElapsedTimer m_steady;
    // Clears the first press when the wait runs out, as the clock says too.
    QTimer m_pressTimer;
    std::optional<QPointF> m_dragOrigin;
};

// Brings the main window to the front: shows it, gives it the focus and,
// when it was hidden, tells publishVisible that it is visible again. Does
// nothing without a window.
void showMainWindow(QWidget *window, const std::function<void(bool)> &publishVisible = {});

} // namespace qn
