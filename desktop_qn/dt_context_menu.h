#pragma once

// The kit's pop-up menu: opened at a screen position (a right-click, the
// context-menu key) as a menu layer of the overlay host, kept inside the
// window, with submenus, keyboard navigation (Up, Down, Home, End; Right opens
// a submenu, Left and Escape close one level; Enter and Space choose) and the
// entrance reveal. Choosing an item closes the menu, then runs the item.
//
//   co_await showDtContextMenu(this, {DtMenuItem{…}, DtMenuSeparator{}, …}, globalPos);
//
// The same rows (buildMenuRows) draw the menus of the in-window menu bar.

#include "component_qn/design_tokens.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_menu_entry.h"
#include "desktop_qn/dt_state_animator.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QScrollArea;

namespace qn {

class DtOverlayLayer;
class DtContextMenu;
class DtVirtualList;

struct DtContextMenuOptions {
    // Plays the entrance reveal (at once with reduced motion).
    bool animate = true;
    // The row (among the shown rows, separators counted) that takes the focus
    // when the menu opens; none: the panel holds it until an arrow key.
    std::optional<int> focusedRow = {};
    // The panel is at least this wide (a select's field).
    int minWidth = 0;
    // Each row is at least this wide (a select's menu takes 0).
    int rowMinWidth = 300;
    // A key press the menu does not use (Left on the top level, Right on an
    // item): the menu bar moves to the neighbouring menu with it. True: used.
    std::function<bool(QKeyEvent *)> onUnhandledKey = {};
};

// Opens the menu and completes when it closes, for any reason. A call made by
// the very click whose press closed this context's menu opens nothing and is
// complete at once.
QCoro::Task<> showDtContextMenu(QWidget *context, std::vector<DtMenuEntry> entries,
                                QPoint globalPosition, DtContextMenuOptions options = {});
// The same without awaiting: the menu's layer, or null when the call was swallowed.
DtOverlayLayer *openDtContextMenu(QWidget *context, std::vector<DtMenuEntry> entries,
                                  QPoint globalPosition, DtContextMenuOptions options = {});

// One row of a menu: an item or a submenu button.
class DtMenuRow : public DtInteractive {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 300;
    static constexpr int kHeight = 28;

    DtMenuRow(const DtMenuItem &item, bool leadingColumn, QWidget *parent = nullptr);
    DtMenuRow(const DtSubmenu &submenu, bool leadingColumn, QWidget *parent = nullptr);
    // Shows another item (a row of a long menu bound again as it scrolls).
    void setItem(const DtMenuItem &item);

    bool isSubmenu() const { return m_submenu.has_value(); }
    // An item with an icon and a check state shows its check mark at the end.
    bool hasTrailingCheck() const;
    const std::optional<DtMenuItem> &item() const { return m_item; }
    const std::optional<DtSubmenu> &submenu() const { return m_submenu; }
    QString label() const;
    bool hasLeadingSlot() const { return m_leadingColumn; }
    bool isEnabledRow() const { return hasOnTap(); }
    QWidget *shortcutHint() const { return m_hint; }
    // Highlighted: hovered, focused, or the opener of the open submenu.
    bool isHighlighted() const;
    void setMinimumRowWidth(int width);
    void setSubmenuOpen(bool open);
    bool isSubmenuOpen() const { return m_submenuOpen; }

    QSize sizeHint() const override;
    // A row's width for its label's width, with the leading column when its level has
    // one and the check's or chevron's place at its end when it has one, before a
    // shortcut hint.
    static double widthFor(double labelWidth, bool leadingColumn, bool trailingIcon);
    QSize minimumSizeHint() const override;

signals:
    void hovered(qn::DtMenuRow *row);

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override;
    void onScopeChanged() override { m_anim.finish(); }
    void enterEvent(QEnterEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void init();
    std::optional<DtMenuItem> m_item;
    std::optional<DtSubmenu> m_submenu;
    bool m_leadingColumn;
    int m_minRowWidth = kMinWidth;
    bool m_submenuOpen = false;
    QWidget *m_hint = nullptr;
    DtStateAnimator m_anim;
};

// A horizontal divider 9 px high.
class DtMenuDivider : public QWidget {
    Q_OBJECT
public:
    explicit DtMenuDivider(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

// The rows of one menu level, cleaned of provided entries and stray
// separators, with the level's leading column decided.
std::vector<QWidget *> buildMenuRows(QWidget *context, const std::vector<DtMenuEntry> &entries);

// One menu panel: the surface, its rows and the reveal.
class DtMenuPanel : public QWidget {
    Q_OBJECT
public:
    // Room around the surface for its shadow.
    static constexpr int kShadowMargin = 12;
    static constexpr int kPadding = 4;
    static constexpr double kRadius = tokens::kSurfaceRadius;
    // A level of more plain items than this (no separators, submenus or shortcuts, all
    // enabled) is a scrolling virtual list: row widgets only for the rows in view.
    static constexpr int kVirtualRowsFrom = 40;

    // A long level takes its items over; a short one builds its rows from them.
    DtMenuPanel(QWidget *context, std::vector<DtMenuEntry> entries, int minWidth = 0,
                QWidget *parent = nullptr, int rowMinWidth = DtMenuRow::kMinWidth);

    // The rows that have widgets, in order (every row, unless the panel is virtual).
    const std::vector<QWidget *> &rows() const { return m_rows; }
    std::vector<DtMenuRow *> focusableRows() const;
    bool isVirtual() const { return m_list != nullptr; }
    // Every row of the level, with a widget or not.
    int rowCount() const;
    // Scrolls to the row of the level at index and focuses it.
    void focusRowAt(int index);
    // Runs wire on every row widget, now and as rows are made.
    void setRowWiring(std::function<void(DtMenuRow *)> wire);
    // The height the rows may take at most (the window's); more scroll.
    void setAvailableHeight(int height);
    DtVirtualList *list() const { return m_list; }
    // The surface inside the widget (without the shadow margin).
    QRect surfaceRect() const;
    double reveal() const { return m_reveal; }
    void setReveal(double t);
    // Plays the reveal from 0 over 250 ms (at once with reduced motion).
    void playReveal();
    bool isRevealRunning() const { return m_animation.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;

private:
    void place();
    void syncRows();
    int rowsHeight() const;
    std::vector<QWidget *> m_rows;
    QWidget *m_clip;
    // A long level: its items, the scrolling list that shows them and its width.
    std::vector<DtMenuItem> m_items;
    bool m_leading = false;
    int m_virtualWidth = 0;
    int m_availableHeight = 1 << 24;
    QScrollArea *m_scroll = nullptr;
    DtVirtualList *m_list = nullptr;
    std::function<void(DtMenuRow *)> m_wire;
    int m_minWidth;
    int m_rowMinWidth;
    double m_reveal = 1.0;
    QVariantAnimation m_animation;
};

// The open menu: its panels (the root and the open submenus) and their keys.
class DtContextMenu : public QObject {
    Q_OBJECT
public:
    DtContextMenu(DtOverlayLayer *layer, DtMenuPanel *root,
                  std::function<bool(QKeyEvent *)> onUnhandledKey = {});
    // Root first, then each open submenu.
    const std::vector<DtMenuPanel *> &panels() const { return m_panels; }
    DtMenuPanel *rootPanel() const { return m_panels.front(); }
    // Opens the submenu of a row of the panel at depth, closing deeper ones.
    DtMenuPanel *openSubmenu(DtMenuRow *row, bool focusFirst);
    // Closes the submenus deeper than depth.
    void closeBelow(int depth);
    bool handleKey(QKeyEvent *event);
    static DtContextMenu *of(const DtOverlayLayer *layer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleMenuKey(QKeyEvent *event);
    int depthOf(const QWidget *widget) const;
    void rowHovered(DtMenuRow *row);
    void choose(DtMenuRow *row);
    void updateRegions();
    void wireRows(DtMenuPanel *panel);

    QPointer<DtOverlayLayer> m_layer;
    std::function<bool(QKeyEvent *)> m_onUnhandledKey;
    std::vector<DtMenuPanel *> m_panels;
    std::vector<DtMenuRow *> m_openedFrom;
};

} // namespace qn
