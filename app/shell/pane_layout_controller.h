#pragma once

#include <QTimer>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/shell/window_layout.h"
#include "core/broadcast.h"

namespace qn {

class WindowController;

// The live window layout: every frame change is written after 500 ms of quiet,
// and what is still pending is written by the flush hook at close or quit. The
// sidebar's width and visibility are written at once, and only when they change.
class PaneLayoutController {
public:
    PaneLayoutController(WindowLayoutStore &store, DtWindowLayout layout, WindowController &window,
                         int debounceMs = 500);
    ~PaneLayoutController();

    const DtWindowLayout &layout() const { return m_layout; }
    // The caller clamps the width to the sidebar's limits.
    void setSidebarWidth(double width);
    void setSidebarVisible(bool visible);
    // The new layout after each sidebar change (bounds changes are not told).
    Broadcast<DtWindowLayout> &changes() { return m_changes; }
    // Writes the pending bounds now (and cancels the timer).
    QCoro::Task<> flushPendingBounds();
    // Cancels the timer and the subscription without writing.
    void disposePaneLayout();

private:
    void onBoundsChanged(const DtWindowBounds &bounds);

    WindowLayoutStore *m_store;
    DtWindowLayout m_layout;
    QTimer m_timer;
    std::optional<DtWindowBounds> m_pending;
    Subscription m_subscription;
    Broadcast<DtWindowLayout> m_changes;
};

} // namespace qn
