#include "app/features/lock/lock_overlay.h"

#include <QApplication>
#include <QLayout>
#include <QTimer>

#include "app/features/lock/app_lock_controller.h"
#include "app/features/lock/app_lock_state.h"
#include "desktop_qn/dt_overlay_host.h"

namespace qn {

LockOverlay::LockOverlay(AppLockState &state, QWidget *root, std::function<void()> applyGate)
    : QObject(root)
    , m_state(state)
    , m_root(root)
    , m_applyGate(std::move(applyGate)) {
    m_connection = connect(&m_state, &AppLockState::lockedChanged, this,
                           [this](bool locked) { onLockedChanged(locked); });
    if (m_state.locked())
        onLockedChanged(true);
}

LockOverlay::~LockOverlay() {
    disconnect(m_connection);
    if (m_window)
        m_window->removeEventFilter(this);
}

bool LockOverlay::belongsToLock(const QWidget *widget) const {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->objectName() == QStringLiteral("app-lock-screen") ||
            w->objectName() == QStringLiteral("lock-password-prompt"))
            return true;
    return false;
}

void LockOverlay::onLockedChanged(bool locked) {
    if (locked) {
        // A dialog closing gives the focus back to where it was before it: that
        // is the place to come back to.
        closeContentLayers();
        parkFocusWhileLocked();
        hideWindowViews();
        // Layers the content opens later (a late progress dialog, a toast) are
        // closed as they come; the window is their overlay root.
        QWidget *window = m_root ? m_root->window() : nullptr;
        if (window != m_window) {
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = window;
            if (m_window)
                m_window->installEventFilter(this);
        }
        if (m_applyGate)
            m_applyGate();
        return;
    }
    if (QWidget *focus = QApplication::focusWidget(); focus && belongsToLock(focus))
        focus->clearFocus();
    if (m_applyGate)
        m_applyGate();
    showWindowViews();
    if (!m_parked)
        return;
    QTimer::singleShot(0, this, [this] { restoreFocusAfterUnlock(); });
}

void LockOverlay::parkFocusWhileLocked() {
    QWidget *focus = QApplication::focusWidget();
    if (focus && m_root && m_root->window() == focus->window() && !belongsToLock(focus)) {
        m_parked = focus;
        focus->clearFocus();
    }
}

void LockOverlay::restoreFocusAfterUnlock() {
    QPointer<QWidget> parked = std::exchange(m_parked, nullptr);
    if (!m_root || m_state.locked() || !parked)
        return;
    if (parked->isVisible() && parked->isEnabled() && parked->focusPolicy() != Qt::NoFocus)
        parked->setFocus(Qt::OtherFocusReason);
}

void LockOverlay::hideWindowViews() {
    QWidget *window = m_root ? m_root->window() : nullptr;
    if (!window)
        return;
    for (QObject *child : window->children()) {
        auto *view = qobject_cast<QWidget *>(child);
        if (!view || view->isWindow() || view->isHidden() || view == m_root ||
            view->isAncestorOf(m_root) || qobject_cast<DtOverlayLayer *>(view) ||
            belongsToLock(view))
            continue;
        // The root's own pages (the content and the lock screen) follow the gate.
        if (window == m_root && m_root->layout() && m_root->layout()->indexOf(view) >= 0)
            continue;
        view->hide();
        m_hiddenViews.emplace_back(view);
    }
}

void LockOverlay::showWindowViews() {
    for (const QPointer<QWidget> &view : std::exchange(m_hiddenViews, {}))
        if (view)
            view->show();
}

void LockOverlay::closeContentLayers() {
    QWidget *window = m_root ? m_root->window() : nullptr;
    DtOverlayHost *host = window ? DtOverlayHost::existing(window) : nullptr;
    if (!host)
        return;
    const auto layers = host->layers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        if (!belongsToLock((*it)->owner()) && !belongsToLock((*it)->content()))
            (*it)->dismiss();
}

bool LockOverlay::eventFilter(QObject *watched, QEvent *event) {
    // A child added to the window may be a layer in the making (it is no layer yet
    // while it is being built); look once it is open.
    if (watched == m_window && event->type() == QEvent::ChildAdded && m_state.locked())
        QTimer::singleShot(0, this, [this] {
            if (m_state.locked())
                closeContentLayers();
        });
    return false;
}

ActivityDetector::ActivityDetector(IdleTimer &timer, QObject *parent)
    : QObject(parent)
    , m_timer(timer) {
    qApp->installEventFilter(this);
}

ActivityDetector::~ActivityDetector() {
    qApp->removeEventFilter(this);
}

bool ActivityDetector::eventFilter(QObject *watched, QEvent *event) {
    // A key or pointer event climbs through its parents; only its first receiver,
    // a widget, counts it.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        if (watched->isWidgetType())
            m_timer.recordActivity();
        break;
    default:
        break;
    }
    return false;
}

} // namespace qn
