#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace qn {

class AppLockState;
class IdleTimer;

// Keeps the journal out of reach while it is locked, around the root's lock gate
// (which puts the lock screen in place of the content): the focus is parked when
// the lock comes and given back after the unlock, and the dialogs, menus and
// toasts of the content are closed, then and for as long as the lock stands.
class LockOverlay : public QObject {
    Q_OBJECT
public:
    // root: the view the content and the lock screen share; applyGate switches
    // between them.
    LockOverlay(AppLockState &state, QWidget *root, std::function<void()> applyGate);
    ~LockOverlay() override;

    // The widget that had the focus when the lock came, while it is remembered.
    QWidget *parkedFocus() const { return m_parked; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onLockedChanged(bool locked);
    void parkFocusWhileLocked();
    void restoreFocusAfterUnlock();
    void closeContentLayers();
    // Views of the content placed on the window itself, beside the root (the
    // photo viewer over the whole window), hidden while locked and shown again.
    void hideWindowViews();
    void showWindowViews();
    bool belongsToLock(const QWidget *widget) const;

    AppLockState &m_state;
    QPointer<QWidget> m_root;
    QPointer<QWidget> m_window;
    std::function<void()> m_applyGate;
    QPointer<QWidget> m_parked;
    std::vector<QPointer<QWidget>> m_hiddenViews;
    QMetaObject::Connection m_connection;
};

// Reports pointer and key activity anywhere in the application to the lock's
// idle timer, without taking any event.
class ActivityDetector : public QObject {
    Q_OBJECT
public:
    ActivityDetector(IdleTimer &timer, QObject *parent = nullptr);
    ~ActivityDetector() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    IdleTimer &m_timer;
};

} // namespace qn
