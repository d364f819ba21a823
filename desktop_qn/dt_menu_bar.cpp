/*
 * Puts a row of menu titles above a child widget, opens each menu as a context-menu panel, and
 * converts the same menu data into native menu trees and plain-text listings. The menus given to
 * the host pass through rebuild(), which adapts them to the current text focus and replaces the
 * buttons only when the bar itself has to change. Taps, hovering and the keys caught by an
 * application-wide event filter all end in openMenu(), which closes the previous panel, refreshes
 * the text-editing items and opens the new one. The last editable field and its saved selection
 * are shared state, kept while the focus visits a menu so that copying or cutting still has a
 * target.
 */
#include "desktop_qn/dt_menu_bar.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_context_menu.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_text_editing.h"
#include "desktop_qn/shortcut_label.h"

namespace qn {

namespace {

// Returns the entry as it should behave while a text field has the focus. An item with a
// text-editing role acts on that field, submenus are adapted recursively, and other kinds of entry
// pass through. The kind, order and number of entries stay the same, which
// adaptMenusForTextEditing and refreshTextRoles rely on.
DtMenuEntry adaptEntry(const DtMenuEntry &entry, const QPointer<QWidget> &lastEditable,
                       bool isApple, const QPointer<DtMenuBarHost> &host) {
    if (const auto *item = std::get_if<DtMenuItem>(&entry)) {
        DtMenuItem out = *item;
        if (item->textEditingRole) {
            const DtTextEditingRole role = *item->textEditingRole;
            out.action = [role, lastEditable, host] {
                // The selection has to be back before the role runs, or a copy would find nothing
                // selected. The host is held weakly, since the action may outlive it.
                if (host)
                    host->restoreFieldSelection();
                applyTextEditingRole(role, lastEditable);
            };
        } else if (item->shortcut &&
                   isOwnedByTextEditing(item->shortcut->forPlatform(isApple), isApple)) {
            // The key belongs to the field while it is being edited, so the item gives up its
            // shortcut but keeps its action and can still be chosen.
            out.shortcut.reset();
        }
        return out;
    }
    if (const auto *sub = std::get_if<DtSubmenu>(&entry)) {
        DtSubmenu out{sub->label, {}};
        for (const auto &child : sub->children)
            out.children.push_back(adaptEntry(child, lastEditable, isApple, host));
        return out;
    }
    return entry;
}

// The text-editing items of a menu about to open: each acts on the field only
// where its role can act now (a selection to copy, something to undo); else it
// keeps the command it was given (copying an entry), or none, and is disabled.
void refreshTextRoles(std::vector<DtMenuEntry> &shown, const std::vector<DtMenuEntry> &given,
                      const QPointer<QWidget> &lastEditable, const QPointer<DtMenuBarHost> &host) {
    // Both lists are walked in step, so entry i of one must stem from entry i of the other; the
    // bounds stop at the shorter list.
    for (std::size_t i = 0; i < shown.size() && i < given.size(); ++i) {
        if (auto *sub = std::get_if<DtSubmenu>(&shown[i])) {
            if (const auto *from = std::get_if<DtSubmenu>(&given[i]))
                refreshTextRoles(sub->children, from->children, lastEditable, host);
            continue;
        }
        auto *item = std::get_if<DtMenuItem>(&shown[i]);
        const auto *from = std::get_if<DtMenuItem>(&given[i]);
        if (!item || !from || !item->textEditingRole)
            continue;
        // This replaces the action set by adaptEntry, which may still point at an earlier field:
        // moving from one text field to another causes no rebuild.
        const DtTextEditingRole role = *item->textEditingRole;
        if (canApplyTextEditingRole(role, lastEditable))
            item->action = [role, lastEditable, host] {
                if (host)
                    host->restoreFieldSelection();
                applyTextEditingRole(role, lastEditable);
            };
        else
            item->action = from->action;
    }
}

// Declared ahead because nativeMembers and nativeOf call each other for submenus.
DtNativeMenuMember nativeOf(const DtMenuEntry &entry,
                            const std::function<bool(DtProvidedMenuItemType)> &supports);

// Separators cut the entries into groups; a menu of one group holds its items itself.
std::vector<DtNativeMenuMember>
nativeMembers(const std::vector<DtMenuEntry> &entries,
              const std::function<bool(DtProvidedMenuItemType)> &supports) {
    // There is at least one group throughout the loop, so back() is valid even for an empty list.
    std::vector<DtNativeGroup> groups(1);
    for (const auto &entry : entries) {
        if (std::holds_alternative<DtMenuSeparator>(entry)) {
            // A separator starts a group only after a filled one, so leading and doubled
            // separators leave no empty groups. With A, separator, separator, B, separator the
            // groups are {A}, {B} and an empty one, which is dropped after the loop.
            if (!groups.back().members.empty())
                groups.emplace_back();
            continue;
        }
        // Items the system doesn't support are left out before they count as members, so a section
        // made only of them disappears with its separator. An empty supports function accepts
        // every type.
        if (const auto *provided = std::get_if<DtProvidedMenuItem>(&entry))
            if (supports && !supports(provided->type))
                continue;
        groups.back().members.push_back(nativeOf(entry, supports));
    }
    if (groups.back().members.empty())
        groups.pop_back();
    // With no entries left, groups is empty here and the result is an empty list.
    if (groups.size() == 1)
        return std::move(groups.front().members);
    std::vector<DtNativeMenuMember> out;
    for (auto &group : groups)
        out.emplace_back(std::move(group));
    return out;
}

// Converts one entry that is not a separator; nativeMembers filters those out first. The final
// std::get would throw on a separator.
DtNativeMenuMember nativeOf(const DtMenuEntry &entry,
                            const std::function<bool(DtProvidedMenuItemType)> &supports) {
    if (const auto *item = std::get_if<DtMenuItem>(&entry)) {
        DtNativeMenuItem out{item->label, std::nullopt, item->action};
        // Native menus take the Mac form of the shortcut, whatever platform the code runs on.
        if (item->shortcut)
            out.shortcut = item->shortcut->mac;
        return out;
    }
    if (const auto *sub = std::get_if<DtSubmenu>(&entry))
        return DtNativeMenu{sub->label, nativeMembers(sub->children, supports)};
    return std::get<DtProvidedMenuItem>(entry).type;
}

// The names are looked up by the enum's numeric value, so a new or moved enumerator needs the same
// change in this table.
const char *providedName(DtProvidedMenuItemType type) {
    static const char *names[] = {"about", "quit",           "fullScreen", "services",
                                  "hide",  "hideOthers",     "showAll",    "minimize",
                                  "zoom",  "bringAllToFront"};
    return names[static_cast<int>(type)];
}

// Appends one line per entry, two spaces of indent per depth. A checked item without an action,
// labelled Wrap, at depth 1 gives "  [x] (-) Wrap"; an item whose checked value is unset gets no
// box at all.
void describeEntries(QStringList &lines, const std::vector<DtMenuEntry> &entries, int depth,
                     bool isApple) {
    const QString indent(depth * 2, QLatin1Char(' '));
    for (const auto &entry : entries) {
        if (const auto *item = std::get_if<DtMenuItem>(&entry)) {
            QString line = indent;
            if (item->checked)
                line += *item->checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
            if (!item->action)
                line += QStringLiteral("(-) ");
            line += item->label;
            if (item->shortcut)
                line += QLatin1Char('\t') + shortcutLabel(*item->shortcut, isApple);
            lines << line;
        } else if (const auto *sub = std::get_if<DtSubmenu>(&entry)) {
            lines << indent + sub->label + QStringLiteral(" >");
            describeEntries(lines, sub->children, depth + 1, isApple);
        } else if (std::holds_alternative<DtMenuSeparator>(entry)) {
            lines << indent + QStringLiteral("---");
        } else {
            lines << indent + QStringLiteral("<") +
                         QLatin1String(providedName(std::get<DtProvidedMenuItem>(entry).type)) +
                         QStringLiteral(">");
        }
    }
}

// The native counterpart of describeEntries: groups appear as braces with their members one level
// deeper, in place of separator lines.
void describeNative(QStringList &lines, const std::vector<DtNativeMenuMember> &members, int depth) {
    const QString indent(depth * 2, QLatin1Char(' '));
    for (const auto &member : members) {
        if (const auto *item = std::get_if<DtNativeMenuItem>(&member)) {
            QString line =
                indent + (item->action ? QString() : QStringLiteral("(-) ")) + item->label;
            if (item->shortcut)
                line += QLatin1Char('\t') + macShortcutLabel(*item->shortcut);
            lines << line;
        } else if (const auto *menu = std::get_if<DtNativeMenu>(&member)) {
            lines << indent + menu->label + QStringLiteral(" >");
            describeNative(lines, menu->members, depth + 1);
        } else if (const auto *group = std::get_if<DtNativeGroup>(&member)) {
            lines << indent + QStringLiteral("{");
            describeNative(lines, group->members, depth + 1);
            lines << indent + QStringLiteral("}");
        } else {
            lines << indent + QStringLiteral("<") +
                         QLatin1String(providedName(std::get<DtProvidedMenuItemType>(member))) +
                         QStringLiteral(">");
        }
    }
}

// One button of the in-window bar: the menu's label on a hover tint, which
// stays while its menu is open; the access letter underlined on demand.
//
//   ┌─ 10 ─ label ─ 10 ─┐  height 28, radius from the control tokens
class MenuBarButton final : public DtInteractive {
public:
    // Keeps two forms of the title: m_text carries the '&' marks for drawing, m_shownText is what
    // the eye sees and serves for measuring.
    MenuBarButton(const QString &label, const DtMenuMnemonic &mnemonic, QWidget *parent)
        : DtInteractive(parent)
        , m_text(mnemonicLabel(label, mnemonic)) {
        setSemanticLabel(label);
        setIsButton(true);
        setFocusOnTap(false);
        // The hint is part of what the title shows.
        m_shownText = mnemonic.position < 0 && !mnemonic.letter.isNull()
                          ? label + QLatin1Char('(') + mnemonic.letter.toUpper() + QLatin1Char(')')
                          : label;
        // As in the desktop's own programs, the keys reach the bar through F10 and Alt;
        // Tab goes through the window's panes.
        setSkipTraversal(true);
    }
    QSize sizeHint() const override {
        // Measured without the '&' marks, which take no room on screen; measuring m_text would
        // make the button too wide.
        const QFontMetrics fm(buttonLabelStyle(this).font);
        return {fm.horizontalAdvance(m_shownText) + 2 * kPadding, kHeight};
    }
    QString shownText() const { return m_shownText; }
    void setMenuOpen(bool open) {
        // refreshTitles() calls this on every button, so only the ones that really change are
        // repainted.
        if (open != m_menuOpen) {
            m_menuOpen = open;
            update();
        }
    }
    void setShowMnemonic(bool show) {
        if (show != m_showMnemonic) {
            m_showMnemonic = show;
            update();
        }
    }
    // Set by rebuildBar() to report the pointer's arrival, which lets an open menu move along the
    // bar.
    std::function<void()> onHovered;

protected:
    void enterEvent(QEnterEvent *event) override {
        DtInteractive::enterEvent(event);
        if (onHovered)
            onHovered();
    }
    void paintContent(QPainter &p, DtInteractionStates states) override {
        const ThemePalette &palette = themePaletteOf(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The tint is inset by 2 px above and below, so a button 28 px high shows a tint 24 px
        // high.
        const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
        if (m_menuOpen || (states & (DtInteractionState::pressed | DtInteractionState::hovered))) {
            p.setPen(Qt::NoPen);
            p.setBrush(states & DtInteractionState::pressed ? pressedTint(palette)
                                                            : hoverTint(palette));
            p.drawRoundedRect(box, tokens::kControlRadius, tokens::kControlRadius);
        }
        const QnTextStyle style = buttonLabelStyle(this);
        p.setFont(style.font);
        p.setPen(style.colour);
        // Both mnemonic flags swallow the '&' marks and differ only in the underline, so the label
        // doesn't shift when the access letters appear.
        p.drawText(box.adjusted(kPadding, 0, -kPadding, 0),
                   Qt::AlignCenter | Qt::TextSingleLine |
                       (m_showMnemonic ? Qt::TextShowMnemonic : Qt::TextHideMnemonic),
                   m_text);
        if (states & DtInteractionState::focused)
            paintFocusRing(p, box, focusRing(this));
    }

private:
    static constexpr int kPadding = 10;
    static constexpr int kHeight = 28;
    QString m_text;
    QString m_shownText;
    bool m_menuOpen = false;
    bool m_showMnemonic = false;
};

// The bar: background colour with a 1 px bottom border.
class MenuBar final : public QWidget {
public:
    explicit MenuBar(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("dt-menu-bar"));
        auto *row = new QHBoxLayout(this);
        // The bottom margin of 1 px keeps the buttons off the border line drawn in paintEvent.
        row->setContentsMargins(4, 0, 4, 1);
        row->setSpacing(0);
    }
    // The cast holds because the constructor installs a QHBoxLayout; the bar must not be given
    // another kind of layout.
    QHBoxLayout *row() const { return static_cast<QHBoxLayout *>(layout()); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemePalette &palette = themePaletteOf(this);
        QPainter p(this);
        p.fillRect(rect(), palette.background);
        p.fillRect(QRect(0, height() - 1, width(), 1),
                   palette.highContrast ? palette.highContrastBorder() : palette.separator());
    }
};

} // namespace

// Without editing focus the menus come back unchanged, with the actions and shortcuts they were
// given.
DtMenuBarMenus adaptMenusForTextEditing(const DtMenuBarMenus &menus, bool editing,
                                        QPointer<QWidget> lastEditable, bool isApple,
                                        QPointer<DtMenuBarHost> host) {
    if (!editing)
        return menus;
    DtMenuBarMenus out;
    out.reserve(menus.size());
    // std::get can't fail here, since adaptEntry answers a submenu with a submenu.
    for (const auto &menu : menus)
        out.push_back(std::get<DtSubmenu>(adaptEntry(menu, lastEditable, isApple, host)));
    return out;
}

// Each menu keeps its place in the result, even when filtering leaves it without members.
std::vector<DtNativeMenu>
buildNativeMenus(const DtMenuBarMenus &menus,
                 const std::function<bool(DtProvidedMenuItemType)> &supports) {
    std::vector<DtNativeMenu> out;
    for (const auto &menu : menus)
        out.push_back(DtNativeMenu{menu.label, nativeMembers(menu.children, supports)});
    return out;
}

// Top-level titles stand at the margin with their entries from depth 1, one per line and without a
// final line break.
QString describeMenus(const DtMenuBarMenus &menus, bool isApple) {
    QStringList lines;
    for (const auto &menu : menus) {
        lines << menu.label + QStringLiteral(" >");
        describeEntries(lines, menu.children, 1, isApple);
    }
    return lines.join(QLatin1Char('\n'));
}

QString describeNativeMenus(const std::vector<DtNativeMenu> &menus) {
    QStringList lines;
    for (const auto &menu : menus) {
        lines << menu.label + QStringLiteral(" >");
        describeNative(lines, menu.members, 1);
    }
    return lines.join(QLatin1Char('\n'));
}

// Gives each menu an access letter that no earlier menu holds: the first free letter of its label,
// else its hint. For File and Format the results are 'f' at 0 and, with 'f' taken, 'o' at 1.
// Letters are stored in lower case, the form barKeyPress compares with. A menu left without a
// letter still gets an entry, so the result lines up with the menus by index.
std::vector<DtMenuMnemonic> assignMenuMnemonics(const DtMenuBarMenus &menus) {
    std::vector<DtMenuMnemonic> out;
    QString taken;
    for (const DtSubmenu &menu : menus) {
        DtMenuMnemonic m;
        for (int i = 0; i < menu.label.size(); ++i) {
            const QChar c = menu.label.at(i);
            // Only letters a keyboard layout types as such: kana and ideographs
            // have no case and no key of their own.
            if (c.isLetter() && c.toLower() != c.toUpper() && !taken.contains(c.toLower())) {
                m = {c.toLower(), i};
                break;
            }
        }
        const QChar hint = menu.mnemonicHint.toLower();
        // Position -1 marks a letter that isn't in the label; mnemonicLabel and the button then
        // append it in brackets.
        if (m.letter.isNull() && !hint.isNull() && !taken.contains(hint))
            m = {hint, -1};
        if (!m.letter.isNull())
            taken += m.letter;
        out.push_back(m);
    }
    return out;
}

// Marks the access letter with '&' as Qt expects and doubles any '&' of the label itself, so that
// it is drawn as a character. "R&D" with position 0 becomes "&R&&D"; the label "Menu" with letter
// 'x' and position -1 becomes "Menu(&X)".
QString mnemonicLabel(const QString &label, const DtMenuMnemonic &mnemonic) {
    QString out;
    for (int i = 0; i < label.size(); ++i) {
        if (i == mnemonic.position && !mnemonic.letter.isNull())
            out += QLatin1Char('&');
        out += label.at(i);
        if (label.at(i) == QLatin1Char('&'))
            out += QLatin1Char('&');
    }
    if (mnemonic.position < 0 && !mnemonic.letter.isNull())
        out += QStringLiteral("(&") + mnemonic.letter.toUpper() + QLatin1Char(')');
    return out;
}

// Places the child and starts following focus, keyboard layout and keys. The bar itself appears
// only with the first rebuild(), as from setMenus().
DtMenuBarHost::DtMenuBarHost(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child) {
    setObjectName(QStringLiteral("dt-menu-bar-host"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(child, 1);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        Q_UNUSED(old);
        // Back from a menu: the field shows its selection again.
        if (now && now == m_savedSelection.field)
            restoreFieldSelection();
        // A rebuild is needed only when the focus moves between text editing and something else.
        if (updateTextFocus(now))
            rebuild();
    });
    // A new keyboard layout can change what the keys are called.
    connect(QGuiApplication::inputMethod(), &QInputMethod::localeChanged, this, [this] {
        // The titles may well be the same after a layout change, so the raised revision is what
        // makes rebuild() replace the buttons.
        ++m_barRevision;
        rebuild();
    });
    // The focus may already be in a text field, in which case no focusChanged would announce it.
    updateTextFocus(QApplication::focusWidget());
    m_nativeMenus = DtInteractive::isApplePlatform(this);
    // The bar's keys come before the focused widget's own use of them.
    qApp->installEventFilter(this);
}

DtMenuBarHost::~DtMenuBarHost() {
    qApp->removeEventFilter(this);
}

// When the titles stay the same the buttons and an open panel survive; the new entries show the
// next time a menu is opened.
void DtMenuBarHost::setMenus(DtMenuBarMenus menus) {
    m_menus = std::move(menus);
    rebuild();
}

// Tells whether the focus is merely visiting a menu. The widget must not be null, as its window is
// asked for; callers check this first.
bool DtMenuBarHost::isInsideBarOrPopup(QWidget *widget) const {
    if (m_bar && (widget == m_bar || m_bar->isAncestorOf(widget)))
        return true;
    if (const DtOverlayLayer *layer = DtOverlayHost::layerOf(widget))
        if (layer->kind() == DtLayerKind::menu)
            return true;
    const QWidget *top = widget->window();
    return top->windowType() == Qt::Popup || qobject_cast<const QMenu *>(top);
}

// Records the text field that has the focus and returns true only when the editing state flips,
// the caller's cue to rebuild. Going from one field to another updates the target but returns
// false.
bool DtMenuBarHost::updateTextFocus(QWidget *focus) {
    // Focus that leaves for a menu, the bar or another application keeps the
    // claim of the text field that had it.
    if (!focus || isInsideBarOrPopup(focus))
        return false;
    const bool editing = isEditableFocusNode(focus);
    if (editing) {
        QWidget *field = editableTextOf(focus);
        if (m_lastEditableFocus != field) {
            if (m_lastEditableFocus)
                m_lastEditableFocus->removeEventFilter(this);
            if (field)
                field->installEventFilter(this);
        }
        m_lastEditableFocus = field;
        // A selection saved for another field is dropped, so it can't be restored after the user
        // has moved on.
        if (m_savedSelection.field != field)
            m_savedSelection = {};
    }
    if (editing == m_textEditingFocus)
        return false;
    m_textEditingFocus = editing;
    return true;
}

// Sees the events of the whole application, since the filter sits on qApp. The text field is also
// filtered directly, so a key that isn't consumed can arrive twice when that field has the focus;
// the key handlers have to bear a repeated call.
bool DtMenuBarHost::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (takesBarKeys(watched) && barKeyPress(static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::KeyRelease:
        if (takesBarKeys(watched) && barKeyRelease(static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationDeactivate:
        // Alt held for a click or while leaving the window is no tap.
        if (m_altTap) {
            m_altTap = false;
            // The underlines stay only while a menu opened from the keyboard is showing.
            setMnemonicsShown(m_openLayer && m_openedByKeyboard);
        }
        break;
    default:
        break;
    }
    // Seen before the field's own focus-out, which drops the selection.
    if (event->type() == QEvent::FocusOut && watched == m_lastEditableFocus) {
        // Only a QLineEdit has its selection saved; for other kinds of field this is null and
        // nothing is stored.
        auto *line = qobject_cast<QLineEdit *>(m_lastEditableFocus.data());
        // Qt has already switched the focus widget when the focus-out arrives, so this is the
        // widget gaining the focus. It is null when the focus leaves the application, and then
        // nothing is saved.
        QWidget *next = QApplication::focusWidget();
        if (line && line->hasSelectedText() && next && isInsideBarOrPopup(next))
            m_savedSelection = {line, line->selectionStart(), int(line->selectedText().size())};
    }
    return QWidget::eventFilter(watched, event);
}

// Decides whether a key event seen by the filter is meant for this bar: the bar must be drawn and
// usable, and the key must be going to this host's own window.
bool DtMenuBarHost::takesBarKeys(QObject *watched) const {
    if (!m_bar || m_nativeMenus || !isVisible() || !isEnabled())
        return false;
    // A key climbs the parent chain through the filter: only its delivery to
    // the focused widget (or to the window, when nothing has the focus) counts.
    QWidget *focus = QApplication::focusWidget();
    QWidget *target = focus ? focus : QApplication::activeWindow();
    if (watched != target || !target || target->window() != window())
        return false;
    // Beneath a dialog or popover the bar is out of reach.
    const DtOverlayHost *overlays = DtOverlayHost::existing(DtOverlayHost::rootOf(m_child));
    return !(overlays && overlays->hasModalLayer());
}

// Returns true when the bar consumes the key. Pressing Alt alone is passed on and merely starts a
// possible tap, which barKeyRelease completes.
bool DtMenuBarHost::barKeyPress(QKeyEvent *event) {
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const int count = static_cast<int>(m_shown.size());
    if (event->key() == Qt::Key_Alt) {
        if (!event->isAutoRepeat()) {
            // Alt together with Ctrl, Shift or Meta is the start of a shortcut, so its release
            // must not open a menu.
            m_altTap = !(mods & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier));
            setMnemonicsShown(true);
        }
        return false;
    }
    // Any other key ends the tap: after Alt+F, releasing Alt does nothing more.
    m_altTap = false;
    // F10 works as a toggle and is consumed even when there are no menus to open.
    if (event->key() == Qt::Key_F10 && mods == Qt::NoModifier) {
        if (m_openLayer)
            closeOpenMenu();
        else if (count > 0)
            openMenu(0, true);
        return true;
    }
    if (mods == Qt::AltModifier) {
        // The typed text comes first, so letters outside A to Z can match too. When Alt suppresses
        // the text, the key code stands in, as Key_A to Key_Z equal the capital letters' codes.
        QString text = event->text();
        if (text.isEmpty() && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
            text = QChar(event->key());
        const QChar letter = text.size() == 1 ? text.front().toLower() : QChar();
        for (int i = 0; !letter.isNull() && i < static_cast<int>(m_mnemonics.size()); ++i) {
            if (m_mnemonics[i].letter == letter) {
                openMenu(i, true);
                return true;
            }
        }
    }
    // A key without Alt takes the underlines away again, unless a menu opened from the keyboard
    // needs them.
    if (!(mods & Qt::AltModifier))
        setMnemonicsShown(m_openLayer && m_openedByKeyboard);
    return false;
}

bool DtMenuBarHost::barKeyRelease(QKeyEvent *event) {
    if (event->key() != Qt::Key_Alt || event->isAutoRepeat())
        return false;
    // The flag is read and cleared at once, so one press of Alt yields at most one tap.
    const bool tap = std::exchange(m_altTap, false);
    if (tap) {
        if (m_openLayer)
            closeOpenMenu();
        else if (!m_shown.empty())
            openMenu(0, true);
    }
    // This comes after opening or closing because it reads the state they leave: underlines on for
    // the menu just opened, off after closing.
    setMnemonicsShown(m_openLayer && m_openedByKeyboard);
    return tap;
}

void DtMenuBarHost::setMnemonicsShown(bool shown) {
    if (shown == m_mnemonicsShown)
        return;
    m_mnemonicsShown = shown;
    refreshTitles();
}

// Brings every button in line with the shared state. Buttons are found by the object names given
// in rebuildBar(), so the two must use the same pattern; an index without a button is skipped.
void DtMenuBarHost::refreshTitles() {
    if (!m_bar)
        return;
    for (int i = 0; i < static_cast<int>(m_shown.size()); ++i) {
        if (auto *button = m_bar->findChild<MenuBarButton *>(QStringLiteral("menu-bar-") +
                                                             QString::number(i))) {
            button->setShowMnemonic(m_mnemonicsShown);
            button->setMenuOpen(i == openMenuIndex());
        }
    }
}

void DtMenuBarHost::titleHovered(int index) {
    // Pointing at another title while a menu is open moves to its menu.
    if (m_openLayer && m_openLayer->isOpen() && index != m_openIndex)
        openMenu(index, false);
}

// Gives -1 when no panel is open, which matches no button and so clears every title's open look.
int DtMenuBarHost::openMenuIndex() const {
    return m_openLayer && m_openLayer->isOpen() ? m_openIndex : -1;
}

void DtMenuBarHost::closeOpenMenu() {
    // The pointer is cleared before dismiss(), so a closed signal sent from within it finds no
    // open layer and simply resets the state.
    if (QPointer<DtOverlayLayer> layer = std::exchange(m_openLayer, nullptr); layer)
        layer->dismiss();
    m_openIndex = -1;
    refreshTitles();
}

// The saved selection is used up by the first call, so later calls do nothing. A selection the
// field has by now is left alone.
void DtMenuBarHost::restoreFieldSelection() {
    const SavedSelection saved = std::exchange(m_savedSelection, {});
    if (saved.field && !saved.field->hasSelectedText() && saved.start >= 0)
        saved.field->setSelection(saved.start, saved.length);
}

void DtMenuBarHost::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // The platform is looked up through this widget, so a new parent can change the answer between
    // a drawn bar and native menus.
    if (event->type() == QEvent::ParentChange)
        rebuild();
}

// Recomputes the menus on show from m_menus, the originals, so that adaptations never pile up on
// one another.
void DtMenuBarHost::rebuild() {
    ++m_rebuildCount;
    const bool wasNative = m_nativeMenus;
    m_nativeMenus = DtInteractive::isApplePlatform(this);
    // The old titles are collected before m_shown is overwritten, to tell afterwards whether the
    // buttons still fit.
    QStringList titles;
    for (const auto &menu : m_shown)
        titles << menu.label;
    m_shown = adaptMenusForTextEditing(m_menus, m_textEditingFocus, m_lastEditableFocus,
                                       m_nativeMenus, this);
    QStringList newTitles;
    for (const auto &menu : m_shown)
        newTitles << menu.label;
    // The buttons read the menus when pressed, so a panel that is open stays open
    // unless the bar itself has to change.
    if (!m_bar || wasNative != m_nativeMenus || titles != newTitles ||
        m_builtRevision != m_barRevision)
        rebuildBar();
}

void DtMenuBarHost::rebuildBar() {
    m_builtRevision = m_barRevision;
    if (m_bar) {
        // The old bar leaves the layout and the screen at once, but its deletion waits for the
        // event loop, so a call that came from one of its buttons can still return to it.
        m_column->removeWidget(m_bar);
        m_bar->hide();
        m_bar->deleteLater();
        m_bar = nullptr;
    }
    // Assigned from the same m_shown as the buttons below, one entry per menu, so both can be read
    // with the same index.
    m_mnemonics = assignMenuMnemonics(m_shown);
    // On Apple platforms the system bar shows the menus; nothing is drawn here.
    if (m_nativeMenus)
        return;
    auto *bar = new MenuBar(this);
    for (int i = 0; i < static_cast<int>(m_shown.size()); ++i) {
        auto *button = new MenuBarButton(m_shown[i].label, m_mnemonics[i], bar);
        button->setObjectName(QStringLiteral("menu-bar-") + QString::number(i));
        button->setOnTap([this, i] { openMenu(i); });
        button->onHovered = [this, i] { titleHovered(i); };
        button->setShowMnemonic(m_mnemonicsShown);
        bar->row()->addWidget(button);
    }
    bar->row()->addStretch(1);
    m_column->insertWidget(0, bar);
    m_bar = bar;
}

// Opens the menu at the index in place of any open one; an index out of range, or a bar that isn't
// drawn, makes it do nothing. From the keyboard, the first usable row is focused.
void DtMenuBarHost::openMenu(int index, bool fromKeyboard) {
    const int count = static_cast<int>(m_shown.size());
    if (!m_bar || index < 0 || index >= count)
        return;
    closeOpenMenu();
    auto *button =
        m_bar->findChild<QWidget *>(QStringLiteral("menu-bar-") + QString::number(index));
    if (!button)
        return;
    // A copy: choosing an item may rebuild the bar while the panel is open.
    DtSubmenu menu = m_shown[index];
    // The field's selection, dropped when the focus went to the bar, counts.
    restoreFieldSelection();
    // This must follow the restored selection, because whether copy or cut can act depends on it.
    if (index < static_cast<int>(m_menus.size()))
        refreshTextRoles(menu.children, m_menus[index].children, m_lastEditableFocus, this);
    DtContextMenuOptions options;
    if (fromKeyboard) {
        // The focused row counts the cleaned entries, so the search runs over those and not over
        // the raw list. Separators and items without an action are passed over; if nothing fits,
        // the option keeps its default.
        const std::vector<DtMenuEntry> rows = cleanMenuEntries(menu.children);
        for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
            const DtMenuItem *item = rows[row].item();
            if (rows[row].submenu() || (item && item->action)) {
                options.focusedRow = row;
                break;
            }
        }
    }
    QPointer<DtMenuBarHost> self(this);
    // Left and Right that the panel leaves unused move to the neighbouring menu. The guard covers
    // a host destroyed while the panel is still open.
    options.onUnhandledKey = [self, index, count](QKeyEvent *event) {
        if (!self || (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right))
            return false;
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        // Adding count keeps the left operand of % from going negative, so the ends wrap: with 3
        // menus, Left from 0 gives (0 - 1 + 3) % 3 = 2 and Right from 2 gives 0.
        self->openMenu((index + step + count) % count, true);
        return true;
    };
    // The panel hangs from the button's bottom-left corner, like a pulled-down menu.
    DtOverlayLayer *layer =
        openDtContextMenu(button, menu.children, button->mapToGlobal(QPoint(0, button->height())),
                          std::move(options));
    if (!layer) {
        refreshTitles();
        return;
    }
    m_openLayer = layer;
    m_openIndex = index;
    m_openedByKeyboard = fromKeyboard;
    connect(layer, &DtOverlayLayer::closed, this, [this, layer] {
        // A late signal from a previous panel must not wipe the state of the one opened since.
        // With no layer recorded, the reset still runs.
        if (m_openLayer != layer && m_openLayer)
            return;
        m_openLayer = nullptr;
        m_openIndex = -1;
        setMnemonicsShown(false);
        refreshTitles();
    });
    // Set directly and not through setMnemonicsShown(), which skips the refresh when the value is
    // unchanged; the titles need one anyway because the open index has moved.
    m_mnemonicsShown = fromKeyboard || m_mnemonicsShown;
    refreshTitles();
}

} // namespace qn
