#include "desktop_qn/dt_pointer_recheck.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWidget>
#include <QWindow>

namespace qn {

void dtRecheckPointer(QWidget *viewport) {
    if (!viewport || !viewport->isVisible())
        return;
    // A held button belongs to the widget it went down on until it is let go, and a
    // popup takes every pointer event of the application.
    if (QGuiApplication::mouseButtons() != Qt::NoButton || QApplication::activePopupWidget())
        return;
    QWidget *top = viewport->window();
    // A window behind a modal one takes no pointer events.
    if (const QWidget *modal = QApplication::activeModalWidget(); modal && modal != top)
        return;
    QWindow *window = top->windowHandle();
    if (!window)
        return;
    // The window's own enter and leave come from the window system: over another
    // program's window in front of this one, the pointer is not over this one.
    if (!top->underMouse())
        return;
    const QPoint global = QCursor::pos();
    if (!viewport->rect().contains(viewport->mapFromGlobal(global)))
        return;
    // Through the window, which finds the widget now under the pointer and sends the
    // leave and enter events and the move, as for a move of the pointer.
    const QPointF local = top->mapFromGlobal(QPointF(global));
    QMouseEvent move(QEvent::MouseMove, local, local, QPointF(global), Qt::NoButton, Qt::NoButton,
                     QGuiApplication::keyboardModifiers(), Qt::MouseEventSynthesizedByApplication,
                     QPointingDevice::primaryPointingDevice());
    QCoreApplication::sendEvent(window, &move);
}

} // namespace qn
