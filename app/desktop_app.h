#pragma once

#include <QWidget>
#include <memory>

#include "app/shell/window_close_controller.h"
#include "app/shell/window_layout.h"
#include "app/startup_seeds.h"

namespace qn {

class AccessibilityNotifier;
class AppPreferencesController;
class PaneLayoutController;
class WindowController;

// What the entry routine hands to the view; it owns nothing.
struct DesktopApp {
    StartupSeeds seeds;
    DtWindowLayout windowLayout;
    WindowController *windowController = nullptr;
    AccessibilityNotifier *accessibility = nullptr;
};

// The root of the application's views: owns the application-wide controllers for
// the life of the window.
class DesktopAppRoot : public QWidget {
    Q_OBJECT
public:
    explicit DesktopAppRoot(DesktopApp app, QWidget *parent = nullptr);
    ~DesktopAppRoot() override;

    AppPreferencesController &preferences();
    PaneLayoutController &paneLayout();

private:
    DesktopApp m_app;
    std::unique_ptr<AppPreferencesController> m_preferences;
    std::unique_ptr<PaneLayoutController> m_paneLayout;
    WindowCloseController *m_closeController = nullptr;
    WindowCloseController::HookId m_flushWindowBounds = 0;
};

} // namespace qn
