#include "app/desktop_app.h"

#include "app/accessibility.h"
#include "app/app_preferences_controller.h"
#include "app/service_registry.h"
#include "app/shell/pane_layout_controller.h"
#include "app/shell/window_controller.h"

namespace qn {

DesktopAppRoot::DesktopAppRoot(DesktopApp app, QWidget *parent)
    : QWidget(parent), m_app(std::move(app)) {
    setObjectName(QStringLiteral("desktop-app"));
    setAutoFillBackground(true);
    if (m_app.accessibility)
        m_app.accessibility->setParent(this);

    auto &registry = ServiceRegistry::instance();
    m_closeController = &registry.locateService<WindowCloseController>();
    m_closeController->attachCloseController();
    m_flushWindowBounds = m_closeController->addFlushHook([this]() -> QCoro::Task<bool> {
        co_await paneLayout().flushPendingBounds();
        co_return true;
    });

    const StartupSeeds &s = m_app.seeds;
    preferences().add(AppStarted{s.themeMode, s.language, s.lightVariant, s.darkVariant,
                                 s.timeFormat.value_or(defaultTimeFormat(s.language)),
                                 s.weekFirstDay.value_or(defaultWeekFirstDay(s.language)),
                                 s.fontFamily, s.homeView});
}

DesktopAppRoot::~DesktopAppRoot() {
    if (m_closeController)
        m_closeController->removeFlushHook(m_flushWindowBounds);
    if (m_paneLayout)
        m_paneLayout->disposePaneLayout();
}

AppPreferencesController &DesktopAppRoot::preferences() {
    if (!m_preferences)
        m_preferences = ServiceRegistry::instance().makeService<AppPreferencesController>();
    return *m_preferences;
}

PaneLayoutController &DesktopAppRoot::paneLayout() {
    if (!m_paneLayout)
        m_paneLayout = std::make_unique<PaneLayoutController>(
            ServiceRegistry::instance().locateService<WindowLayoutStore>(), m_app.windowLayout,
            *m_app.windowController);
    return *m_paneLayout;
}

} // namespace qn
