#include "app/shell/native_window.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWindowStateChangeEvent>

#include <cstdint>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "core/error.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14
#endif

namespace qn {

QN_ERROR_TYPE(DisplayError, Error);

namespace {

// The first paint writes every pixel of a backing store the display server has just made
// for the window, faulting in each of its pages: a thousand of them and 3 to 4 ms of the UI
// thread for a 1280×820 window. Made as the window is shown, the store's pages are faulted
// in by a thread of its own while the window maps. Nothing is written: a kernel without
// the call, or another platform than X11, leaves the faults to the paint, as before.
void faultInBackingStore(QWidget *window) {
    // On X11 the store has its image as soon as it has a size; other platforms' stores may
    // make theirs only when a paint begins.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QBackingStore *store = window->backingStore();
    if (!store || window->size().isEmpty())
        return;
    // The size the repaint manager gives it, so that the first paint takes this store.
    if (store->size() != window->size())
        store->resize(window->size());
    QPaintDevice *device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto *image = static_cast<const QImage *>(device);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(image->constBits());
    const auto to = from + static_cast<std::uintptr_t>(image->sizeInBytes());
    if (from == 0 || to <= from || page == 0)
        return;
    const std::uintptr_t begin = from & ~(page - 1);
    try {
        // A store replaced meanwhile is unmapped by then, and the call fails harmlessly.
        std::thread([begin, to] {
            (void)madvise(reinterpret_cast<void *>(begin), to - begin, MADV_POPULATE_WRITE);
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the paint faults the pages in, as without this.
    }
}

} // namespace

QtNativeWindow::QtNativeWindow(QWidget *window)
    : QObject(window)
    , m_window(window) {
    window->installEventFilter(this);
}

void QtNativeWindow::setTitle(const QString &title) {
    m_window->setWindowTitle(title);
}
void QtNativeWindow::setMinimumSize(QSizeF size) {
    m_window->setMinimumSize(size.toSize());
}
void QtNativeWindow::setSize(QSizeF size) {
    m_window->resize(size.toSize());
}

void QtNativeWindow::center() {
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    m_window->move(frame.topLeft());
}

void QtNativeWindow::setBounds(QRectF frame) {
    m_window->setGeometry(frame.toRect());
}
void QtNativeWindow::maximize() {
    m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
}
bool QtNativeWindow::isMaximized() const {
    return m_window->isMaximized();
}
QRectF QtNativeWindow::bounds() const {
    return QRectF(m_window->geometry());
}

void QtNativeWindow::setTitleBarHidden() {
    // Linux desktops draw their own title bar; the window keeps its controls.
}

void QtNativeWindow::show() {
    // Showing a minimised window brings it back, as a second launch expects.
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    const bool hidden = !m_window->isVisible();
    m_window->show();
    // Qt marks a window it shows as dirty for the paint its mapping brings, and also posts a
    // later repaint of all of it: a second full frame that first waits for the display
    // server to take the first one, 4 to 6 ms before the start can go on.
    if (hidden) {
        QCoreApplication::removePostedEvents(m_window, QEvent::UpdateLater);
        faultInBackingStore(m_window);
    }
}

void QtNativeWindow::focus() {
    m_window->raise();
    m_window->activateWindow();
}

void QtNativeWindow::hide() {
    m_window->hide();
}
bool QtNativeWindow::isVisible() const {
    return m_window->isVisible();
}
bool QtNativeWindow::isFullScreen() const {
    return m_window->isFullScreen();
}

void QtNativeWindow::setFullScreen(bool on) {
    m_window->setWindowState(on ? (m_window->windowState() | Qt::WindowFullScreen)
                                : (m_window->windowState() & ~Qt::WindowFullScreen));
}

void QtNativeWindow::close() {
    m_window->close();
}

std::vector<QRectF> QtNativeWindow::displayWorkAreas() const {
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty())
        throw DisplayError("no displays");
    std::vector<QRectF> areas;
    for (QScreen *s : screens)
        areas.emplace_back(s->availableGeometry());
    return areas;
}

void QtNativeWindow::setEventListener(Listener listener) {
    m_listener = std::move(listener);
}

QCoro::Task<> QtNativeWindow::decideClose() {
    m_closeDeciding = true;
    QPointer<QtNativeWindow> self(this);
    bool allow = true;
    try {
        allow = co_await m_listener(NativeWindowEvent::closeRequest);
    } catch (...) {
        // A failing handler does not cancel the close.
        allow = true;
    }
    if (!self)
        co_return;
    m_closeDeciding = false;
    if (allow && m_window) {
        // The answer may come while the first close event is still being handled,
        // and Qt ignores a close from inside a close: carry it out afterwards.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_window)
                    return;
                m_passNextClose = true;
                m_window->close();
            },
            Qt::QueuedConnection);
    }
}

bool QtNativeWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Close:
        if (m_passNextClose || !m_listener) {
            m_passNextClose = false;
            return false;
        }
        // Hold the close back until the listener answers.
        event->ignore();
        if (!m_closeDeciding)
            decideClose();
        return true;
    case QEvent::Move:
        if (m_listener && m_window->isVisible())
            m_listener(NativeWindowEvent::moved);
        break;
    case QEvent::Resize:
        if (m_listener && m_window->isVisible())
            m_listener(NativeWindowEvent::resized);
        break;
    case QEvent::WindowStateChange:
        if (m_listener)
            m_listener(m_window->isMaximized() ? NativeWindowEvent::maximized
                                               : NativeWindowEvent::unmaximized);
        break;
    default:
        break;
    }
    return false;
}

} // namespace qn
