/*
 * Sets up the native main window and passes its events on to the rest of the shell.
 * setUpMainWindow finds the window, picks a frame from the saved bounds or the default size, then
 * installs the event listener and the channel handler before showing it. Frame events are
 * published as bounds, while close and exit requests are put to the handlers set from outside. The
 * operations on the window do nothing until set-up has found one. The free functions hold the
 * frame arithmetic and touch no window.
 */
#include "app/shell/window_controller.h"

#include "core/log.h"

#include <algorithm>

namespace qn {
namespace {

constexpr double kTitleStrip = 28;
constexpr double kUnbounded = 1000000000;

// Rectangles that do not meet give an inverted result, right before left or bottom above top, so
// test it with isEmptyRect before using its size.
QRectF intersect(const QRectF &a, const QRectF &b) {
    const double l = std::max(a.left(), b.left()), t = std::max(a.top(), b.top());
    const double r = std::min(a.right(), b.right()), btm = std::min(a.bottom(), b.bottom());
    return QRectF(QPointF(l, t), QPointF(r, btm));
}

// Rectangles that only share an edge count as not overlapping.
bool isEmptyRect(const QRectF &r) {
    return r.left() >= r.right() || r.top() >= r.bottom();
}

} // namespace

bool canRestoreBounds(const DtWindowBounds &b, const std::vector<QRectF> &workAreas) {
    if (!(b.left < b.right) || !(b.top < b.bottom) || workAreas.empty())
        return false;
    const QRectF frame(QPointF(b.left, b.top), QPointF(b.right, b.bottom));
    const QRectF strip(QPointF(b.left, b.top), QPointF(b.right, b.top + kTitleStrip));
    const double frameArea = frame.width() * frame.height();
    bool areaOk = false, stripOk = false;
    // The two tests may be met by different displays. On a 1920 x 1080 area at the origin, a 1280
    // x 820 frame at left 1600 shows 320 x 820 = 262400, exactly a quarter, and still passes; at
    // left 1601 it fails.
    for (const QRectF &area : workAreas) {
        const QRectF overlap = intersect(area, frame);
        if (!isEmptyRect(overlap) && overlap.width() * overlap.height() >= 0.25 * frameArea)
            areaOk = true;
        if (!isEmptyRect(intersect(area, strip)))
            stripOk = true;
    }
    return areaOk && stripOk;
}

// On a 1920 x 1080 area at the origin, a 2000 x 1200 frame at (100, 50) becomes 1920 x 1052 at (0,
// 28).
QRectF fitFrameToWorkArea(const QRectF &frame, const QRectF &area) {
    if (area.contains(frame))
        return frame;
    const double w = std::min(frame.width(), area.width());
    const double h = std::min(frame.height(), std::max(0.0, area.height() - kTitleStrip));
    const double left = std::clamp(frame.left(), area.left(), area.right() - w);
    // std::clamp needs its low bound not above its high one. On an area shorter than the title
    // strip, h is 0 and the strip would end below the area, so the lower of the two values is
    // taken.
    const double top = std::clamp(
        frame.top(), std::min(area.top() + kTitleStrip, area.bottom() - h), area.bottom() - h);
    return QRectF(left, top, w, h);
}

QRectF workAreaOf(const QRectF &frame, const std::vector<QRectF> &workAreas) {
    QRectF best = workAreas.empty() ? QRectF() : workAreas.front();
    double bestOverlap = 0;
    for (const QRectF &area : workAreas) {
        const QRectF overlap = intersect(area, frame);
        const double size = isEmptyRect(overlap) ? 0 : overlap.width() * overlap.height();
        // Strictly greater, so on a tie the display listed earlier wins, and a frame on no display
        // keeps the first one.
        if (size > bestOverlap) {
            bestOverlap = size;
            best = area;
        }
    }
    return best;
}

// 1280 x 820 on a 1920 x 1080 area at the origin gives left 320 and top 28 + (1080 - 28 - 820) / 2
// = 144.
QRectF firstFrame(QSizeF defaultSize, const QRectF &area) {
    const double w = std::min(defaultSize.width(), area.width());
    const double h = std::min(defaultSize.height(), std::max(0.0, area.height() - kTitleStrip));
    const double below = area.top() + kTitleStrip;
    return QRectF(area.left() + (area.width() - w) / 2, below + (area.bottom() - below - h) / 2, w,
                  h);
}

WindowController::WindowController(MainWindowLookup lookup, BinaryMessenger &messenger)
    : m_lookup(std::move(lookup))
    , m_messenger(&messenger) {}

WindowController::~WindowController() = default;

QCoro::Task<> WindowController::setUpMainWindow(std::optional<DtWindowBounds> saved,
                                                QSizeF defaultSize, QSizeF minimumSize,
                                                QString title, DtTitleBarStyle style) {
    NativeWindow *window = m_lookup ? m_lookup() : nullptr;
    if (!window)
        co_return;
    // Set before the displays are listed, since listDisplayWorkAreas reads them through m_window.
    m_window = window;
    window->setTitle(title);
    const std::vector<QRectF> areas = listDisplayWorkAreas();
    // Unreadable displays leave nothing to fit to.
    const bool known = !areas.empty() && areas.front().width() < kUnbounded;
    if (!saved || !canRestoreBounds(*saved, areas)) {
        const QRectF area = known ? areas.front() : QRectF();
        // The minimum shrinks with the display, or it would force the window past the screen: 900
        // x 600 on an 800 x 500 area becomes 800 x 472.
        window->setMinimumSize(known ? minimumSize.boundedTo(firstFrame(minimumSize, area).size())
                                     : minimumSize);
        if (known) {
            window->setBounds(firstFrame(defaultSize, area));
        } else {
            window->setSize(defaultSize);
            window->center();
        }
    } else {
        // A frame saved on a larger screen, or at another scale, fits this one.
        QRectF frame(saved->left, saved->top, saved->width(), saved->height());
        if (known) {
            const QRectF area = workAreaOf(frame, areas);
            frame = fitFrameToWorkArea(frame, area);
            window->setMinimumSize(minimumSize.boundedTo(firstFrame(minimumSize, area).size()));
        } else {
            window->setMinimumSize(minimumSize);
        }
        window->setBounds(frame);
        if (saved->maximized)
            window->maximize();
    }
    if (style == DtTitleBarStyle::hidden) {
        window->setTitleBarHidden();
        // Asked rather than assumed: QtNativeWindow answers false, so the flag stays false for it.
        m_titleBarHidden = window->titleBarIsHidden();
    }
    if (!m_listening) {
        m_listening = true;
        window->setEventListener([this](NativeWindowEvent e) { return handleWindowEvent(e); });
    }
    m_channel = std::make_unique<MethodChannel>(*m_messenger, QStringLiteral("desktop_qn/window"));
    m_channel->setMethodCallHandler(
        [this](MethodCall call) { return handleWindowChannelCall(std::move(call)); });
    // Shown last, so the window appears with its frame already set and its first events find the
    // listener.
    window->show();
    window->focus();
}

std::vector<QRectF> WindowController::listDisplayWorkAreas() const {
    try {
        if (m_window)
            return m_window->displayWorkAreas();
    } catch (const std::exception &e) {
        logText("DtWindow: telas indisponíveis (", QString::fromStdString(errorTypeName(e)) + ")");
    }
    // Also returned when there is no window yet. It is wide enough for canRestoreBounds to accept
    // an ordinary saved frame, so unreadable displays do not discard it.
    return {QRectF(QPointF(-kUnbounded, -kUnbounded), QPointF(kUnbounded, kUnbounded))};
}

std::optional<DtWindowBounds> WindowController::readWindowBounds() const {
    if (!m_window)
        return std::nullopt;
    const QRectF r = m_window->bounds();
    return DtWindowBounds{r.x(), r.y(), r.x() + r.width(), r.y() + r.height(),
                          m_window->isMaximized()};
}

QCoro::Task<> WindowController::bringToFront() {
    if (m_window) {
        m_window->show();
        m_window->focus();
    }
    co_return;
}

QCoro::Task<> WindowController::hideMainWindow() {
    if (m_window && m_window->isVisible())
        m_window->hide();
    co_return;
}

QCoro::Task<> WindowController::toggleFullScreen() {
    if (m_window)
        m_window->setFullScreen(!m_window->isFullScreen());
    co_return;
}

QCoro::Task<> WindowController::closeMainWindow() {
    if (m_window)
        m_window->close();
    co_return;
}

QCoro::Task<bool> WindowController::handleWindowEvent(NativeWindowEvent event) {
    switch (event) {
    case NativeWindowEvent::closeRequest:
        // With no handler set, the window simply closes.
        if (!m_closeHandler)
            co_return true;
        {
            const bool allow = co_await m_closeHandler();
            co_return allow;
        }
    case NativeWindowEvent::moved:
    case NativeWindowEvent::resized:
    case NativeWindowEvent::maximized:
    case NativeWindowEvent::unmaximized:
        // The frame is read from the window now, not taken from the event, so all four kinds
        // publish the same full bounds, maximized flag included.
        if (auto bounds = readWindowBounds())
            m_boundsChanges.publish(*bounds);
        co_return true;
    }
    co_return true;
}

QCoro::Task<EncodableValue> WindowController::handleWindowChannelCall(MethodCall call) {
    if (call.method == "reopen") {
        m_reopenRequests.publish(ReopenRequest{});
        co_return EncodableValue();
    }
    // The reply is the text exit or cancel. A missing handler, or one that throws a standard
    // exception, answers exit, so an error here does not hold up the quit.
    if (call.method == "exitRequested") {
        if (!m_exitHandler)
            co_return EncodableValue(std::string("exit"));
        try {
            const bool ok = co_await m_exitHandler();
            co_return EncodableValue(std::string(ok ? "exit" : "cancel"));
        } catch (const std::exception &e) {
            logText("DtWindow: pedido de sair (", QString::fromStdString(errorTypeName(e)) + ")");
        }
        co_return EncodableValue(std::string("exit"));
    }
    co_return EncodableValue();
}

} // namespace qn
