#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "desktop_qn/dt_menu_entry.h"

class QHBoxLayout;
class QKeyEvent;
class QLineEdit;
class QVBoxLayout;

namespace qn {

// The top-level menus of a window, each one submenu.
using DtMenuBarMenus = std::vector<DtSubmenu>;

// The menus as they act while a text field has (or just had) the focus: the
// role items work on that field, and items whose key the field owns give the
// key up but keep their action. Unchanged while editing is false.
class DtMenuBarHost;
DtMenuBarMenus adaptMenusForTextEditing(const DtMenuBarMenus &menus, bool editing,
                                        QPointer<QWidget> lastEditable, bool isApple,
                                        QPointer<DtMenuBarHost> host = nullptr);

// The system menu bar's structure (macOS), built from the adapted menus: the
// mac activators, no check marks, icons or reasons; separators become groups.
struct DtNativeMenuItem {
    QString label;
    std::optional<ShortcutActivator> shortcut;
    std::function<void()> action; // none: disabled
};
struct DtNativeMenu;
struct DtNativeGroup;
using DtNativeMenuMember =
    std::variant<DtNativeMenuItem, DtNativeMenu, DtNativeGroup, DtProvidedMenuItemType>;
struct DtNativeGroup {
    std::vector<DtNativeMenuMember> members;
};
struct DtNativeMenu {
    QString label;
    std::vector<DtNativeMenuMember> members;
};
// supportsProvided tells which system items the platform has; the rest are left out.
std::vector<DtNativeMenu>
buildNativeMenus(const DtMenuBarMenus &menus,
                 const std::function<bool(DtProvidedMenuItemType)> &supportsProvided = {});

// A one-line-per-entry outline of menus, for tests and logs: "[x]" checked,
// "(-)" disabled, the shortcut's label after a tab.
QString describeMenus(const DtMenuBarMenus &menus, bool isApple);
QString describeNativeMenus(const std::vector<DtNativeMenu> &menus);

// The access letter of a top-level menu: Alt with it opens the menu. position
// is the letter's index in the label, or -1 when it comes from the menu's hint
// and is shown after the label.
struct DtMenuMnemonic {
    QChar letter = {}; // lower case; none: the menu has no letter
    int position = -1;
    friend bool operator==(const DtMenuMnemonic &, const DtMenuMnemonic &) = default;
};
// Per menu, the first letter of its label (of a script with upper and lower
// case) that no earlier menu took, else its hint when that is free.
std::vector<DtMenuMnemonic> assignMenuMnemonics(const DtMenuBarMenus &menus);
// The label as the bar draws it with Qt::TextShowMnemonic: "&" before the
// letter, or the hint in brackets after the label.
QString mnemonicLabel(const QString &label, const DtMenuMnemonic &mnemonic);

class DtOverlayLayer;

// Shows the menus: as the system menu bar on Apple platforms, else as a bar at
// the top of the window over the child. Follows the focus so the menus adapt to
// a text field that has it. The in-window bar answers the keyboard as desktop
// menu bars do: F10 or a tap on Alt opens the first menu, Alt with a menu's
// letter opens that menu, Left and Right go to the neighbouring menu, and while
// a menu is open, pointing at another title opens that one.
class DtMenuBarHost : public QWidget {
    Q_OBJECT
public:
    explicit DtMenuBarHost(QWidget *child, QWidget *parent = nullptr);
    ~DtMenuBarHost() override;

    void setMenus(DtMenuBarMenus menus);

    bool nativeMenus() const { return m_nativeMenus; }
    bool textEditingFocus() const { return m_textEditingFocus; }
    QWidget *lastEditableFocus() const { return m_lastEditableFocus; }
    int barRevision() const { return m_barRevision; }
    // Rebuilds of the menus so far (new menus, focus flag changes, keyboard layout).
    int rebuildCount() const { return m_rebuildCount; }
    // The menus after adaptation, as the bar or the system bar shows them.
    const DtMenuBarMenus &shownMenus() const { return m_shown; }
    std::vector<DtNativeMenu> nativeMenuStructure() const { return buildNativeMenus(m_shown); }
    QWidget *bar() const { return m_bar; }
    // Runs the focus rule for this focus; true when the flag changed.
    bool updateTextFocus(QWidget *focus);
    // Opens the named top-level menu as a click on its button does; from the
    // keyboard its first enabled row takes the focus.
    void openMenu(int index, bool fromKeyboard = false);
    // The open top-level menu, or -1.
    int openMenuIndex() const;
    const std::vector<DtMenuMnemonic> &mnemonics() const { return m_mnemonics; }
    // Whether the titles underline their letters now (Alt held, or a menu
    // opened from the keyboard).
    bool mnemonicsShown() const { return m_mnemonicsShown; }

    // Puts back the selection a line field lost when a menu took the focus.
    void restoreFieldSelection();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void rebuildBar();
    bool isInsideBarOrPopup(QWidget *widget) const;
    bool takesBarKeys(QObject *watched) const;
    bool barKeyPress(QKeyEvent *event);
    bool barKeyRelease(QKeyEvent *event);
    void titleHovered(int index);
    void closeOpenMenu();
    void setMnemonicsShown(bool shown);
    void refreshTitles();

    QWidget *m_child;
    QVBoxLayout *m_column;
    QWidget *m_bar = nullptr;
    DtMenuBarMenus m_menus;
    DtMenuBarMenus m_shown;
    std::vector<DtMenuMnemonic> m_mnemonics;
    QPointer<DtOverlayLayer> m_openLayer;
    int m_openIndex = -1;
    bool m_openedByKeyboard = false;
    // Alt went down with nothing else pressed since: its release opens the bar.
    bool m_altTap = false;
    bool m_mnemonicsShown = false;
    bool m_nativeMenus = false;
    bool m_textEditingFocus = false;
    QPointer<QWidget> m_lastEditableFocus;
    int m_barRevision = 0;
    // A line field drops its selection when the focus leaves it for anything but a
    // system popup; the kit's menus are layers in the window, so it is kept here.
    struct SavedSelection {
        QPointer<QLineEdit> field;
        int start = -1;
        int length = 0;
    };
    SavedSelection m_savedSelection;
    int m_builtRevision = -1;
    int m_rebuildCount = 0;
};

} // namespace qn
