#pragma once

#include "app/home/home_commands.h"
#include "desktop_qn/dt_menu_bar.h"

namespace qn {

class AppLocalizations;
class ComponentQnLocalizations;
class DesktopQnLocalizations;

// The catalogues the home window's menus and shortcut list read.
struct HomeTexts {
    const AppLocalizations &app;
    const DesktopQnLocalizations &desktop;
    const ComponentQnLocalizations &component;
};

struct HomeMenuState {
    bool listShowing = false;
    bool locked = false;
    bool sidebarVisible = true;
    bool isApple = false;
};

// The home window's menus for the platform; an absent command is a disabled
// item with the reason why.
DtMenuBarMenus buildMenuBar(const HomeTexts &texts, const HomeCommands &commands,
                            const HomeMenuState &state);

} // namespace qn
