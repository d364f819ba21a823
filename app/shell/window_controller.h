#pragma once

#include <QRectF>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/shell/native_window.h"
#include "app/shell/window_layout.h"
#include "core/broadcast.h"
#include "engine/method_channel.h"

namespace qn {

class BinaryMessenger;

struct ReopenRequest {
    friend bool operator==(const ReopenRequest &, const ReopenRequest &) = default;
};

enum class DtTitleBarStyle { normal, hidden };

// The saved frame is used only when it has a size, a quarter of it lies on some
// display and its title strip is on some display.
bool canRestoreBounds(const DtWindowBounds &bounds, const std::vector<QRectF> &workAreas);

// The frame to open a window with on a work area: a frame that lies inside it
// as it is; else shrunk to it, with room above for the system's title bar, and
// moved inside it.
QRectF fitFrameToWorkArea(const QRectF &frame, const QRectF &workArea);
// The work area a frame lies on most (the first one when it lies on none).
QRectF workAreaOf(const QRectF &frame, const std::vector<QRectF> &workAreas);
// The first window: the default size shrunk to the work area (the primary
// display's, listed first) and centred in it below a title bar's room.
QRectF firstFrame(QSizeF defaultSize, const QRectF &workArea);

// The application's one handle on the native main window.
class WindowController {
public:
    using MainWindowLookup = std::function<NativeWindow *()>;
    WindowController(MainWindowLookup lookup, BinaryMessenger &messenger);
    ~WindowController();

    QCoro::Task<> setUpMainWindow(std::optional<DtWindowBounds> savedBounds,
                                  QSizeF defaultSize = {1280, 820}, QSizeF minimumSize = {900, 600},
                                  QString title = QStringLiteral("Quillnest"),
                                  DtTitleBarStyle style = DtTitleBarStyle::hidden);

    std::vector<QRectF> listDisplayWorkAreas() const;
    std::optional<DtWindowBounds> readWindowBounds() const;
    QCoro::Task<> bringToFront();
    QCoro::Task<> hideMainWindow();
    QCoro::Task<> toggleFullScreen();
    QCoro::Task<> closeMainWindow();
    QCoro::Task<bool> handleWindowEvent(NativeWindowEvent event);
    QCoro::Task<EncodableValue> handleWindowChannelCall(MethodCall call);

    Broadcast<DtWindowBounds> &boundsChanges() { return m_boundsChanges; }
    Broadcast<ReopenRequest> &reopenRequests() { return m_reopenRequests; }

    using Decision = std::function<QCoro::Task<bool>()>;
    void setCloseHandler(Decision handler) { m_closeHandler = std::move(handler); }
    void setExitHandler(Decision handler) { m_exitHandler = std::move(handler); }
    bool hasExitHandler() const { return static_cast<bool>(m_exitHandler); }
    NativeWindow *nativeWindow() const { return m_window; }
    // True once set-up hid the system title bar.
    bool titleBarHidden() const { return m_titleBarHidden; }

private:
    MainWindowLookup m_lookup;
    BinaryMessenger *m_messenger;
    NativeWindow *m_window = nullptr;
    bool m_listening = false;
    bool m_titleBarHidden = false;
    std::unique_ptr<MethodChannel> m_channel;
    Broadcast<DtWindowBounds> m_boundsChanges;
    Broadcast<ReopenRequest> m_reopenRequests;
    Decision m_closeHandler;
    Decision m_exitHandler;
};

} // namespace qn
