#include "desktop_qn/dt_menu_bar.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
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

DtMenuEntry adaptEntry(const DtMenuEntry &entry, const QPointer<QWidget> &lastEditable,
                       bool isApple, const QPointer<DtMenuBarHost> &host) {
    if (const auto *item = std::get_if<DtMenuItem>(&entry)) {
        DtMenuItem out = *item;
        if (item->textEditingRole) {
            const DtTextEditingRole role = *item->textEditingRole;
            out.action = [role, lastEditable, host] {
                if (host)
                    host->restoreFieldSelection();
                applyTextEditingRole(role, lastEditable);
            };
        } else if (item->shortcut &&
                   isOwnedByTextEditing(item->shortcut->forPlatform(isApple), isApple)) {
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

DtNativeMenuMember nativeOf(const DtMenuEntry &entry,
                            const std::function<bool(DtProvidedMenuItemType)> &supports);

// Separators cut the entries into groups; a menu of one group holds its items itself.
std::vector<DtNativeMenuMember>
nativeMembers(const std::vector<DtMenuEntry> &entries,
              const std::function<bool(DtProvidedMenuItemType)> &supports) {
    std::vector<DtNativeGroup> groups(1);
    for (const auto &entry : entries) {
        if (std::holds_alternative<DtMenuSeparator>(entry)) {
            if (!groups.back().members.empty())
                groups.emplace_back();
            continue;
        }
        if (const auto *provided = std::get_if<DtProvidedMenuItem>(&entry))
            if (supports && !supports(provided->type))
                continue;
        groups.back().members.push_back(nativeOf(entry, supports));
    }
    if (groups.back().members.empty())
        groups.pop_back();
    if (groups.size() == 1)
        return std::move(groups.front().members);
    std::vector<DtNativeMenuMember> out;
    for (auto &group : groups)
        out.emplace_back(std::move(group));
    return out;
}

DtNativeMenuMember nativeOf(const DtMenuEntry &entry,
                            const std::function<bool(DtProvidedMenuItemType)> &supports) {
    if (const auto *item = std::get_if<DtMenuItem>(&entry)) {
        DtNativeMenuItem out{item->label, std::nullopt, item->action};
        if (item->shortcut)
            out.shortcut = item->shortcut->mac;
        return out;
    }
    if (const auto *sub = std::get_if<DtSubmenu>(&entry))
        return DtNativeMenu{sub->label, nativeMembers(sub->children, supports)};
    return std::get<DtProvidedMenuItem>(entry).type;
}

const char *providedName(DtProvidedMenuItemType type) {
    static const char *names[] = {"about", "quit",           "fullScreen", "services",
                                  "hide",  "hideOthers",     "showAll",    "minimize",
                                  "zoom",  "bringAllToFront"};
    return names[static_cast<int>(type)];
}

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

// One button of the in-window bar: the menu's label on a hover tint.
//
//   ┌─ 10 ─ label ─ 10 ─┐  height 28, radius from the control tokens
class MenuBarButton final : public DtInteractive {
public:
    MenuBarButton(const QString &label, QWidget *parent)
        : DtInteractive(parent)
        , m_label(label) {
        setSemanticLabel(label);
        setIsButton(true);
        setFocusOnTap(false);
        // As in the desktop's own programs, the keys reach the bar through F10 and Alt;
        // Tab goes through the window's panes.
        setSkipTraversal(true);
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(buttonLabelStyle(this).font);
        return {fm.horizontalAdvance(m_label) + 2 * kPadding, kHeight};
    }

protected:
    void paintContent(QPainter &p, DtInteractionStates states) override {
        const ThemePalette palette = themePaletteOf(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
        if (states & (DtInteractionState::pressed | DtInteractionState::hovered)) {
            p.setPen(Qt::NoPen);
            p.setBrush(states & DtInteractionState::pressed ? pressedTint(palette)
                                                            : hoverTint(palette));
            p.drawRoundedRect(box, tokens::kControlRadius, tokens::kControlRadius);
        }
        paintStyledText(p, box.adjusted(kPadding, 0, -kPadding, 0), m_label, buttonLabelStyle(this),
                        Qt::AlignCenter);
        if (states & DtInteractionState::focused)
            paintFocusRing(p, box, focusRing(this));
    }

private:
    static constexpr int kPadding = 10;
    static constexpr int kHeight = 28;
    QString m_label;
};

// The bar: background colour with a 1 px bottom border.
class MenuBar final : public QWidget {
public:
    explicit MenuBar(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("dt-menu-bar"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 0, 4, 1);
        row->setSpacing(0);
    }
    QHBoxLayout *row() const { return static_cast<QHBoxLayout *>(layout()); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemePalette palette = themePaletteOf(this);
        QPainter p(this);
        p.fillRect(rect(), palette.background);
        p.fillRect(QRect(0, height() - 1, width(), 1),
                   palette.highContrast ? palette.highContrastBorder() : palette.separator());
    }
};

} // namespace

DtMenuBarMenus adaptMenusForTextEditing(const DtMenuBarMenus &menus, bool editing,
                                        QPointer<QWidget> lastEditable, bool isApple,
                                        QPointer<DtMenuBarHost> host) {
    if (!editing)
        return menus;
    DtMenuBarMenus out;
    out.reserve(menus.size());
    for (const auto &menu : menus)
        out.push_back(std::get<DtSubmenu>(adaptEntry(menu, lastEditable, isApple, host)));
    return out;
}

std::vector<DtNativeMenu>
buildNativeMenus(const DtMenuBarMenus &menus,
                 const std::function<bool(DtProvidedMenuItemType)> &supports) {
    std::vector<DtNativeMenu> out;
    for (const auto &menu : menus)
        out.push_back(DtNativeMenu{menu.label, nativeMembers(menu.children, supports)});
    return out;
}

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

DtMenuBarHost::DtMenuBarHost(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_opener(openMenuPanel) {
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
        if (updateTextFocus(now))
            rebuild();
    });
    // A new keyboard layout can change what the keys are called.
    connect(QGuiApplication::inputMethod(), &QInputMethod::localeChanged, this, [this] {
        ++m_barRevision;
        rebuild();
    });
    updateTextFocus(QApplication::focusWidget());
    m_nativeMenus = DtInteractive::isApplePlatform(this);
}

DtMenuBarHost::~DtMenuBarHost() = default;

void DtMenuBarHost::setMenus(DtMenuBarMenus menus) {
    m_menus = std::move(menus);
    rebuild();
}

bool DtMenuBarHost::isInsideBarOrPopup(QWidget *widget) const {
    if (m_bar && (widget == m_bar || m_bar->isAncestorOf(widget)))
        return true;
    if (const DtOverlayLayer *layer = DtOverlayHost::layerOf(widget))
        if (layer->kind() == DtLayerKind::menu)
            return true;
    const QWidget *top = widget->window();
    return top->windowType() == Qt::Popup || qobject_cast<const QMenu *>(top);
}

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
        if (m_savedSelection.field != field)
            m_savedSelection = {};
    }
    if (editing == m_textEditingFocus)
        return false;
    m_textEditingFocus = editing;
    return true;
}

bool DtMenuBarHost::eventFilter(QObject *watched, QEvent *event) {
    // Seen before the field's own focus-out, which drops the selection.
    if (event->type() == QEvent::FocusOut && watched == m_lastEditableFocus) {
        auto *line = qobject_cast<QLineEdit *>(m_lastEditableFocus.data());
        QWidget *next = QApplication::focusWidget();
        if (line && line->hasSelectedText() && next && isInsideBarOrPopup(next))
            m_savedSelection = {line, line->selectionStart(), int(line->selectedText().size())};
    }
    return QWidget::eventFilter(watched, event);
}

void DtMenuBarHost::restoreFieldSelection() {
    const SavedSelection saved = std::exchange(m_savedSelection, {});
    if (saved.field && !saved.field->hasSelectedText() && saved.start >= 0)
        saved.field->setSelection(saved.start, saved.length);
}

void DtMenuBarHost::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        rebuild();
}

void DtMenuBarHost::rebuild() {
    ++m_rebuildCount;
    const bool wasNative = m_nativeMenus;
    m_nativeMenus = DtInteractive::isApplePlatform(this);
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
        m_column->removeWidget(m_bar);
        m_bar->hide();
        m_bar->deleteLater();
        m_bar = nullptr;
    }
    // On Apple platforms the system bar shows the menus; nothing is drawn here.
    if (m_nativeMenus)
        return;
    auto *bar = new MenuBar(this);
    for (int i = 0; i < static_cast<int>(m_shown.size()); ++i) {
        auto *button = new MenuBarButton(m_shown[i].label, bar);
        button->setObjectName(QStringLiteral("menu-bar-") + QString::number(i));
        button->setOnTap([this, i] { openMenu(i); });
        bar->row()->addWidget(button);
    }
    bar->row()->addStretch(1);
    m_column->insertWidget(0, bar);
    m_bar = bar;
}

void DtMenuBarHost::openMenu(int index) {
    if (!m_bar || index < 0 || index >= static_cast<int>(m_shown.size()) || !m_opener)
        return;
    auto *button =
        m_bar->findChild<QWidget *>(QStringLiteral("menu-bar-") + QString::number(index));
    // A copy: choosing an item may rebuild the bar while the panel is open.
    const DtSubmenu menu = m_shown[index];
    m_opener(button, menu);
}

void openMenuPanel(QWidget *button, const DtSubmenu &menu) {
    if (!button)
        return;
    // The panel hangs from the button's bottom-left corner, like a pulled-down menu.
    openDtContextMenu(button, menu.children, button->mapToGlobal(QPoint(0, button->height())));
}

} // namespace qn
