/*
 * Keeps the live layout in memory and writes its changes to the store. Frame changes arrive
 * through the window's subscription and restart a single-shot timer, so a burst of them ends in
 * one write of the last frame; sidebar changes are published and written within the same call.
 */
#include "app/shell/pane_layout_controller.h"

#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "app/shell/window_controller.h"

namespace qn {

PaneLayoutController::PaneLayoutController(WindowLayoutStore &store, DtWindowLayout layout,
                                           WindowController &window, int debounceMs)
    : m_store(&store)
    , m_layout(std::move(layout)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(debounceMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { flushPendingBounds(); });
    m_subscription =
        window.boundsChanges().subscribe([this](const DtWindowBounds &b) { onBoundsChanged(b); });
}

PaneLayoutController::~PaneLayoutController() {
    disposePaneLayout();
}

void PaneLayoutController::setSidebarWidth(double width) {
    if (width == m_layout.sidebarWidth)
        return;
    m_layout.sidebarWidth = width;
    m_changes.publish(m_layout);
    m_store->writeLayoutKey(QString(settings_keys::desktopSidebarWidth), encodeLayoutNumber(width));
}

void PaneLayoutController::setSidebarVisible(bool visible) {
    if (visible == m_layout.sidebarVisible)
        return;
    m_layout.sidebarVisible = visible;
    m_changes.publish(m_layout);
    m_store->writeLayoutKey(QString(settings_keys::desktopSidebarVisible),
                            setting_values::encodeBool(visible));
}

void PaneLayoutController::onBoundsChanged(const DtWindowBounds &bounds) {
    m_layout.bounds = bounds;
    m_pending = bounds;
    // Starting a running timer begins its interval again: with 500 ms, moves at 0, 200 and 400 ms
    // give one write at about 900 ms.
    m_timer.start();
}

QCoro::Task<> PaneLayoutController::flushPendingBounds() {
    m_timer.stop();
    // Taken out before the write, so a second flush finds nothing to write, and a frame that
    // arrives during the write stays pending.
    auto pending = std::exchange(m_pending, std::nullopt);
    if (pending)
        co_await m_store->writeWindowBounds(*pending);
}

void PaneLayoutController::disposePaneLayout() {
    m_timer.stop();
    m_subscription.cancel();
}

} // namespace qn
