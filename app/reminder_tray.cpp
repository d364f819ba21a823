/*
 * Keeps one tray icon with a two-entry menu in step with the daily reminder. setReminderEnabled
 * decides whether closing the window hides it or quits, then shows or hides the icon; icon and
 * menu are built at the first showing and reused after that. An event filter on the scope widget
 * has the menu's texts read again, while showing the window and quitting go through callbacks
 * passed in Parts.
 */
#include "app/reminder_tray.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "app/shell/window_close_controller.h"
#include "component_qn/qn_icons.h"
#include "component_qn/qn_scope.h"

namespace qn {

// m_scopeContext is read from m_parts because parts has been moved from by then; this needs
// m_parts to be declared first.
ReminderTray::ReminderTray(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_scopeContext(m_parts.scopeContext) {
    // The tray can be built before the window's catalogues exist: its texts follow the
    // scope as it arrives and as it changes.
    if (m_scopeContext)
        m_scopeContext->installEventFilter(this);
    if (m_parts.closeController)
        m_parts.closeController->setCloseAction(DtCloseAction::quit);
}

ReminderTray::~ReminderTray() {
    // m_scopeContext is a QPointer, so it is null when the watched widget was destroyed first.
    if (m_scopeContext)
        m_scopeContext->removeEventFilter(this);
}

bool ReminderTray::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_scopeContext &&
        (event->type() == kQnScopeChangedEvent || event->type() == QEvent::ParentChange))
        retranslate();
    return QObject::eventFilter(watched, event);
}

void ReminderTray::setReminderEnabled(bool enabled) {
    // The tray is asked about at each enabling; without one, closing still quits and no icon is
    // shown.
    const bool keep = enabled && m_parts.trayAvailable && m_parts.trayAvailable();
    m_keepsRunning = keep;
    if (m_parts.closeController)
        m_parts.closeController->setCloseAction(keep ? DtCloseAction::hide : DtCloseAction::quit);
    if (keep)
        showTray();
    else if (m_icon)
        m_icon->hide();
}

void ReminderTray::showTray() {
    if (!m_icon) {
        m_menu = std::make_unique<QMenu>();
        m_menu->setObjectName(QStringLiteral("reminder-tray-menu"));
        QAction *show = m_menu->addAction(QString());
        show->setObjectName(QStringLiteral("reminder-tray-show"));
        connect(show, &QAction::triggered, this, [this] {
            if (m_parts.showWindow)
                m_parts.showWindow();
        });
        QAction *quit = m_menu->addAction(QString());
        quit->setObjectName(QStringLiteral("reminder-tray-quit"));
        connect(quit, &QAction::triggered, this, [this] {
            if (m_parts.quit)
                m_parts.quit();
        });
        m_icon = std::make_unique<QSystemTrayIcon>(QIcon(appLogoGlyphPath()));
        m_icon->setToolTip(QStringLiteral("Quillnest"));
        // setContextMenu takes no ownership: m_menu keeps the menu and, declared before m_icon,
        // outlives the icon.
        m_icon->setContextMenu(m_menu.get());
        connect(m_icon.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger ||
                        reason == QSystemTrayIcon::DoubleClick) {
                        if (m_parts.showWindow)
                            m_parts.showWindow();
                    }
                });
        // The entries were added with empty texts, and no scope event need follow to fill them.
        retranslate();
    }
    m_icon->show();
}

void ReminderTray::retranslate() {
    if (!m_menu)
        return;
    const auto actions = m_menu->actions();
    // Texts go by position: showTray adds the show entry first and the quit entry second.
    if (actions.size() == 2) {
        actions[0]->setText(m_parts.showText ? m_parts.showText() : QString());
        actions[1]->setText(m_parts.quitText ? m_parts.quitText() : QString());
    }
}

} // namespace qn
