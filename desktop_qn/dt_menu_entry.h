#pragma once

// The kit's menu entry records, shared by the context menus and the menu bar.

#include "component_qn/qn_icons.h"
#include "desktop_qn/dt_button_kind.h"
#include "desktop_qn/shortcut_pair.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace qn {

struct DtMenuItem {
    QString label = {};
    // Empty: the row is disabled.
    std::function<void()> action = {};
    std::optional<ShortcutPair> shortcut = {};
    std::optional<QnIcons> icon = {};
    // The icon's own colour (a mood's); none: the menu's icon colour.
    std::optional<QColor> iconColour = {};
    // None: the entry cannot be checked. With an icon the check mark stands at the
    // row's end, so the icon keeps its place.
    std::optional<bool> checked = {};
    // Shown (as a tooltip) only while the row is disabled.
    std::optional<QString> disabledReason = {};
    std::optional<DtTextEditingRole> textEditingRole = {};
};

// Items the system fills in native menus; context menus never show them.
enum class DtProvidedMenuItemType {
    about,
    quit,
    fullScreen,
    services,
    hide,
    hideOthers,
    showAll,
    minimize,
    zoom,
    bringAllToFront
};

struct DtProvidedMenuItem {
    DtProvidedMenuItemType type = DtProvidedMenuItemType::about;
};

struct DtMenuSeparator {};

struct DtMenuEntry;

struct DtSubmenu {
    QString label;
    std::vector<DtMenuEntry> children;
    // A top-level menu's access letter when its label has no letter to offer
    // (a label in a script without keyboard letters shows it after the label).
    QChar mnemonicHint = {};

    // Defined below, once DtMenuEntry is complete.
    DtSubmenu();
    DtSubmenu(QString label, std::vector<DtMenuEntry> children);
    DtSubmenu(const DtSubmenu &);
    DtSubmenu(DtSubmenu &&) noexcept;
    DtSubmenu &operator=(const DtSubmenu &);
    DtSubmenu &operator=(DtSubmenu &&) noexcept;
    ~DtSubmenu();
};

// One entry of a menu level.
struct DtMenuEntry : std::variant<DtMenuItem, DtSubmenu, DtMenuSeparator, DtProvidedMenuItem> {
    using variant::variant;
    const DtMenuItem *item() const { return std::get_if<DtMenuItem>(this); }
    const DtSubmenu *submenu() const { return std::get_if<DtSubmenu>(this); }
    bool isSeparator() const { return std::holds_alternative<DtMenuSeparator>(*this); }
    bool isProvided() const { return std::holds_alternative<DtProvidedMenuItem>(*this); }
};

inline DtSubmenu::DtSubmenu() = default;
inline DtSubmenu::DtSubmenu(QString l, std::vector<DtMenuEntry> c)
    : label(std::move(l))
    , children(std::move(c)) {}
inline DtSubmenu::DtSubmenu(const DtSubmenu &) = default;
inline DtSubmenu::DtSubmenu(DtSubmenu &&) noexcept = default;
inline DtSubmenu &DtSubmenu::operator=(const DtSubmenu &) = default;
inline DtSubmenu &DtSubmenu::operator=(DtSubmenu &&) noexcept = default;
inline DtSubmenu::~DtSubmenu() = default;

// The entries a context menu shows of a level: no provided items, no
// separator first, after another one or last.
std::vector<DtMenuEntry> cleanMenuEntries(const std::vector<DtMenuEntry> &entries);

// Whether a level gives every row the 16 px leading slot: some item of the
// level has an icon or a checked value.
bool menuLevelHasLeadingColumn(const std::vector<DtMenuEntry> &entries);

} // namespace qn
