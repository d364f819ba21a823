#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "component_qn/qn_icons.h"
#include "desktop_qn/dt_button_kind.h"
#include "desktop_qn/shortcut_pair.h"

namespace qn {

// The keys of the text-editing commands a menu item can stand for; while a text
// field has the focus such an item acts on that field.
ShortcutPair textEditingRoleShortcut(DtTextEditingRole role);

// Items that the system's own menu supplies (macOS); in-window menus leave them out.
enum class DtProvidedMenuItemType {
    about,
    quit,
    toggleFullScreen,
    services,
    hide,
    hideOthers,
    showAll,
    minimize,
    zoom,
    bringAllToFront
};

struct DtMenuItem {
    QString label;
    // None: the item is shown disabled.
    std::function<void()> action;
    std::optional<ShortcutPair> shortcut;
    std::optional<QnIcons> icon;
    // None: the item cannot be checked.
    std::optional<bool> checked;
    // Shown on a disabled item only.
    QString disabledReason;
    std::optional<DtTextEditingRole> role;
    bool enabled() const { return static_cast<bool>(action); }
};

struct DtMenuSeparator {};

struct DtProvidedMenuItem {
    DtProvidedMenuItemType type;
};

struct DtSubmenu;
using DtMenuEntry = std::variant<DtMenuItem, DtSubmenu, DtMenuSeparator, DtProvidedMenuItem>;

struct DtSubmenu {
    QString label;
    std::vector<DtMenuEntry> children;
};

} // namespace qn
