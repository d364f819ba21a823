/*
 * Builds, places and runs context menus with nested submenus. openDtContextMenu puts a root
 * DtMenuPanel in an overlay layer and attaches a DtContextMenu controller, which wires the rows,
 * follows hover and keys, and keeps a stack of open panels beside the rows that opened them.
 * Choosing an item dismisses the layer before the item's action runs. A short level gets one
 * widget for each entry, while a long level of plain items goes through a virtual list that reuses
 * its rows. A process-wide guard counts pointer presses, so the press that closes a menu on its
 * caller does not open it again.
 */
#include "desktop_qn/dt_context_menu.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_icons.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_menu_reveal.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_scrollbar.h"
#include "desktop_qn/dt_shortcut_hint.h"
#include "desktop_qn/dt_tooltip.h"
#include "desktop_qn/dt_virtual_list.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

namespace qn {

namespace {
// Row: 12 | leading 16 | 8 | label | 24 | shortcut | 12, at least 300 × 28.
constexpr int kRowPad = 12, kLeadingGap = 8, kHintGap = 24;
constexpr int kScreenMargin = 8;
constexpr int kDividerHeight = 9;

// --- the process-wide reopen guard ------------------------------------------

struct ReopenGuard : QObject {
    // Numbers the presses; a dismissal stores the number of its press, and a later request to open
    // is compared with it.
    int pointerDownCount = 0;
    bool pointerIsDown = false;
    bool lastDownPrimaryOnly = false;
    QPoint lastDownGlobal;
    quint64 lastIdentity = 0;
    QPointer<QWidget> dismissedContext;
    int dismissedAt = -1;

    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // One press climbs through several receivers; count it once.
            const QPointF g = mouse->globalPosition();
            // Folds the time, the position in quarter pixels and the button into one number, so
            // copies of one press delivered to several receivers match. For example, x = 10.25
            // enters as 41.
            const quint64 identity = (static_cast<quint64>(mouse->timestamp()) << 24) ^
                                     (static_cast<quint64>(qRound(g.x() * 4)) << 12) ^
                                     static_cast<quint64>(qRound(g.y() * 4)) ^
                                     (static_cast<quint64>(mouse->button()) << 56);
            // A match counts as a copy just while the pointer is down; after a release the same
            // number would be a new press.
            if (identity == lastIdentity && pointerIsDown)
                break;
            lastIdentity = identity;
            ++pointerDownCount;
            pointerIsDown = true;
            lastDownGlobal = g.toPoint();
            // buttons() holds everything pressed at that moment, so a left press while the right
            // button is held does not count as primary only.
            lastDownPrimaryOnly = mouse->buttons() == Qt::LeftButton;
            break;
        }
        case QEvent::MouseButtonRelease:
            // On a release, buttons() lists what is still held, so the pointer counts as up when
            // the last button is let go.
            if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
                pointerIsDown = false;
            break;
        case QEvent::TouchCancel:
            pointerIsDown = false;
            break;
        default:
            break;
        }
        // The guard only watches; returning false lets the event travel on to its receiver.
        return false;
    }
};

ReopenGuard &reopenGuard() {
    // Installed after the overlay host's own filter, so it sees each press
    // before a menu is closed by it.
    static ReopenGuard *guard = [] {
        auto *g = new ReopenGuard;
        qApp->installEventFilter(g);
        return g;
    }();
    return *guard;
}

// Remembers the caller when its menu closes during a primary press that landed on it. A menu
// closed by key, by another button or by a press elsewhere leaves no record, so the next request
// opens as usual. A hidden or empty caller has no area to hit and is ignored.
void recordDismissal(QWidget *context) {
    ReopenGuard &g = reopenGuard();
    if (!g.pointerIsDown || !g.lastDownPrimaryOnly || !context || !context->isVisible() ||
        context->size().isEmpty())
        return;
    const QRect box(context->mapToGlobal(QPoint(0, 0)), context->size());
    if (!box.contains(g.lastDownGlobal))
        return;
    g.dismissedContext = context;
    g.dismissedAt = g.pointerDownCount;
}

bool swallowedByGuard(QWidget *context) {
    // True when the request comes from the same press that closed this caller's menu. If press 7
    // on a button closes the menu, 7 is stored; the click that follows still finds the count at 7
    // and is swallowed, while press 8 opens the menu again.
    ReopenGuard &g = reopenGuard();
    // Both fields are cleared by the act of asking, so one record stops at most one opening, even
    // if the question came from a different caller.
    const QPointer<QWidget> recorded = std::exchange(g.dismissedContext, nullptr);
    const int at = std::exchange(g.dismissedAt, -1);
    return recorded && recorded == context && at == g.pointerDownCount;
}

QColor scaledAlpha(QColor c, double factor) {
    c.setAlphaF(static_cast<float>(c.alphaF() * factor));
    return c;
}
} // namespace

// --- entries ----------------------------------------------------------------

std::vector<DtMenuEntry> cleanMenuEntries(const std::vector<DtMenuEntry> &entries) {
    // Drops provided entries and any separator that would lead, trail or double. Separator, A,
    // separator, separator, B, separator becomes A, separator, B.
    std::vector<DtMenuEntry> out;
    for (const DtMenuEntry &entry : entries) {
        // Skipped before the separator test, so the separators on both sides of a provided entry
        // meet and merge into one.
        if (entry.isProvided())
            continue;
        if (entry.isSeparator() && (out.empty() || out.back().isSeparator()))
            continue;
        out.push_back(entry);
    }
    while (!out.empty() && out.back().isSeparator())
        out.pop_back();
    return out;
}

bool menuLevelHasLeadingColumn(const std::vector<DtMenuEntry> &entries) {
    // One icon or check state reserves the column for the whole level, which keeps the labels
    // aligned. A check state of false counts too, because the item can become checked.
    return std::any_of(entries.begin(), entries.end(), [](const DtMenuEntry &e) {
        const DtMenuItem *item = e.item();
        return item && (item->icon || item->checked);
    });
}

std::vector<QWidget *> buildMenuRows(QWidget *context, const std::vector<DtMenuEntry> &entries) {
    // Decided once for the level and handed to each item and submenu row, since a row cannot see
    // its neighbours.
    const bool leading = menuLevelHasLeadingColumn(entries);
    std::vector<QWidget *> rows;
    // The widgets start as children of context; DtMenuPanel then moves them into its clip and
    // shows them.
    for (const DtMenuEntry &entry : cleanMenuEntries(entries)) {
        if (const DtMenuItem *item = entry.item())
            rows.push_back(new DtMenuRow(*item, leading, context));
        else if (const DtSubmenu *submenu = entry.submenu())
            rows.push_back(new DtMenuRow(*submenu, leading, context));
        else
            rows.push_back(new DtMenuDivider(context));
    }
    return rows;
}

// --- rows -------------------------------------------------------------------

DtMenuRow::DtMenuRow(const DtMenuItem &item, bool leadingColumn, QWidget *parent)
    : DtInteractive(parent)
    , m_item(item)
    , m_leadingColumn(leadingColumn)
    , m_anim(this, tokens::kHoverMs) {
    init();
}

DtMenuRow::DtMenuRow(const DtSubmenu &submenu, bool leadingColumn, QWidget *parent)
    : DtInteractive(parent)
    , m_submenu(submenu)
    , m_leadingColumn(leadingColumn)
    , m_anim(this, tokens::kHoverMs) {
    init();
}

void DtMenuRow::init() {
    setObjectName(isSubmenu() ? QStringLiteral("DtSubmenu") : QStringLiteral("DtMenuItem"));
    setSemanticLabel(label());
    setExcludeContentSemantics(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Menus track the pointer: a row under it is highlighted and focused.
    setMouseTracking(true);
    if (m_item) {
        // An empty tap marks the row as pressable until DtContextMenu::wireRows puts the real one
        // in its place. An item without an action gets none.
        if (m_item->action)
            setOnTap([] {});
        if (m_item->shortcut) {
            m_hint = new DtShortcutHint(*m_item->shortcut, this);
            // The hint lies over the row, so pointer events must pass through it for hover and
            // presses to reach the row.
            m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        if (!m_item->action && m_item->disabledReason)
            DtTooltip::attach(this, *m_item->disabledReason);
        if (m_item->checked)
            setAccessibleChecked(*m_item->checked);
    } else {
        setOnTap([] {});
    }
}

// Gives an existing row another item, which is how the virtual list reuses its rows. The shortcut
// hint, the tooltip and the tap are not rebuilt; this suffices for long levels, as
// isLongPlainLevel admits no shortcuts, disabled reasons or items without an action.
void DtMenuRow::setItem(const DtMenuItem &item) {
    m_item = item;
    setSemanticLabel(label());
    setAccessibleChecked(item.checked);
    updateGeometry();
    update();
}

// An item with both an icon and a check state shows the icon in front, so its check moves to the
// end. This holds for an unchecked item too, which keeps the space reserved and the width steady
// when the check changes.
bool DtMenuRow::hasTrailingCheck() const {
    return m_item && m_item->icon && m_item->checked;
}

QString DtMenuRow::label() const {
    return m_item ? m_item->label : m_submenu->label;
}

bool DtMenuRow::isHighlighted() const {
    return isEnabledRow() &&
           (hasFocus() || m_submenuOpen || states().testFlag(DtInteractionState::hovered));
}

void DtMenuRow::setSubmenuOpen(bool open) {
    if (open == m_submenuOpen)
        return;
    m_submenuOpen = open;
    update();
}

// The width of a row without its shortcut. A label of 100 with a leading column and a trailing
// icon, both 16 px, needs 12 + 100 + 12 + 16 + 8 + 24 + 16 = 188.
double DtMenuRow::widthFor(double labelWidth, bool leadingColumn, bool trailingIcon) {
    double w = kRowPad + labelWidth + kRowPad;
    if (leadingColumn)
        w += tokens::kIconSize + kLeadingGap;
    if (trailingIcon)
        w += kHintGap + tokens::kIconSize;
    return w;
}

QSize DtMenuRow::sizeHint() const {
    const QFontMetricsF metrics(bodyStyle(this).font);
    double w = widthFor(metrics.horizontalAdvance(label()), m_leadingColumn,
                        isSubmenu() || hasTrailingCheck());
    if (m_hint)
        w += kHintGap + m_hint->sizeHint().width();
    return {qMax(m_minRowWidth, static_cast<int>(std::ceil(w))), kHeight};
}

QSize DtMenuRow::minimumSizeHint() const {
    return {m_minRowWidth, kHeight};
}

void DtMenuRow::setMinimumRowWidth(int width) {
    m_minRowWidth = width;
    updateGeometry();
}

void DtMenuRow::onStatesChanged(DtInteractionStates states) {
    m_anim.sync(states);
}

void DtMenuRow::enterEvent(QEnterEvent *event) {
    DtInteractive::enterEvent(event);
    emit hovered(this);
}

void DtMenuRow::resizeEvent(QResizeEvent *) {
    if (m_hint) {
        const QSize hint = m_hint->sizeHint();
        // The hint ends at the row's padding, or before the trailing check if there is one: in a
        // 300 px row with a 16 px check it ends at 300 - 12 - 40 = 248.
        const int end = width() - kRowPad - (hasTrailingCheck() ? tokens::kIconSize + kHintGap : 0);
        m_hint->setGeometry(end - hint.width(), (height() - hint.height()) / 2, hint.width(),
                            hint.height());
    }
}

//  +--------------------------------------------------------------------+
//  | 12 [✓ or icon 16] 8  label (14/400)          24  shortcut hint  12 |  28 high
//  +--------------------------------------------------------------------+
//  submenu rows end in a 16 px chevron instead of the hint.
void DtMenuRow::paintContent(QPainter &p, DtInteractionStates states) {
    const ThemePalette &palette = themePaletteOf(this);
    const bool enabled = isEnabledRow();
    const QRectF box = QRectF(rect());
    if (enabled) {
        // Focus and an open submenu highlight the row at once, while plain hover follows the fade.
        // The row that opened a submenu stays lit when the pointer moves into that submenu.
        const double highlight = (hasFocus() || m_submenuOpen) ? 1.0 : m_anim.hovered();
        const double press = states.testFlag(DtInteractionState::pressed) ? 1.0 : 0.0;
        if (highlight > 0.0) {
            p.setPen(Qt::NoPen);
            p.setBrush(scaledAlpha(hoverTint(palette), highlight));
            p.drawRoundedRect(box.adjusted(4, 0, -4, 0), 4, 4);
        }
        if (press > 0.0) {
            p.setPen(Qt::NoPen);
            p.setBrush(pressedTint(palette));
            p.drawRoundedRect(box.adjusted(4, 0, -4, 0), 4, 4);
        }
    }
    const QColor fg = enabled ? palette.text : palette.secondaryText;
    p.save();
    if (!enabled)
        p.setOpacity(disabledContentOpacity(palette.secondaryText, palette.text));
    double x = kRowPad;
    const double iconY = (height() - tokens::kIconSize) / 2.0;
    if (m_leadingColumn) {
        const QPointF at(x, iconY);
        if (m_item && m_item->icon) {
            const QColor colour = m_item->iconColour.value_or(palette.iconColour());
            paintQnIcon(p, at, tokens::kIconSize, *m_item->icon, enabled ? colour : fg,
                        componentSettingsOf(this));
        } else if (m_item && m_item->checked && *m_item->checked) {
            paintQnIcon(p, at, tokens::kIconSize, QnIcons::check, palette.iconColour(),
                        componentSettingsOf(this));
        }
        x += tokens::kIconSize + kLeadingGap;
    }
    // The label's right limit moves left past the trailing icon and then the shortcut. A submenu
    // row 300 wide with a 16 px chevron goes from 288 to 248, and a label that needs more must fit
    // in what remains.
    double right = width() - kRowPad;
    if (isSubmenu() || hasTrailingCheck()) {
        const QPointF at(width() - kRowPad - tokens::kIconSize, iconY);
        if (isSubmenu())
            paintQnIcon(p, at, tokens::kIconSize, QnIcons::chevronRight, palette.iconColour(),
                        componentSettingsOf(this));
        else if (*m_item->checked)
            paintQnIcon(p, at, tokens::kIconSize, QnIcons::check, palette.iconColour(),
                        componentSettingsOf(this));
        right -= tokens::kIconSize + kHintGap;
    }
    if (m_hint)
        right -= m_hint->sizeHint().width() + kHintGap;
    paintStyledText(p, QRectF(x, 0, qMax(0.0, right - x), height()), label(),
                    bodyStyle(this).withColour(fg));
    p.restore();
}

DtMenuDivider::DtMenuDivider(QWidget *parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DtMenuDivider::sizeHint() const {
    return {DtMenuRow::kMinWidth, kDividerHeight};
}

void DtMenuDivider::paintEvent(QPaintEvent *) {
    const ThemePalette &palette = themePaletteOf(this);
    QPainter p(this);
    // In the divider's height of 9 the line lies at y = 4, with 4 px above it and 4 below.
    p.fillRect(QRect(0, height() / 2, width(), 1),
               palette.highContrast ? palette.highContrastBorder() : palette.separator());
}

// --- panel ------------------------------------------------------------------

namespace {

// A level the panel shows as a scrolling virtual list: many plain, enabled items.
bool isLongPlainLevel(const std::vector<DtMenuEntry> &entries) {
    // The count must be greater than kVirtualRowsFrom, so a level of exactly that many entries
    // still gets a widget for each.
    if (static_cast<int>(entries.size()) <= DtMenuPanel::kVirtualRowsFrom)
        return false;
    // One separator, submenu, disabled item or shortcut sends the whole level down the ordinary
    // path, because setItem can rebind no more than a plain item.
    return std::all_of(entries.begin(), entries.end(), [](const DtMenuEntry &e) {
        const DtMenuItem *item = e.item();
        return item && item->action && !item->shortcut && !item->disabledReason;
    });
}

// The widest label of many, in the menus' text style. Each label's width is first
// estimated from the advances of its characters; the few estimated widest are then
// measured whole, which keeps the cost flat in the number of labels.
double widestLabel(const QFont &font, const std::vector<DtMenuItem> &items) {
    // How many of the widest estimates are measured whole. The estimate ignores kerning and
    // shaping, so the true widest label need not come first; checking several leaves room for
    // that.
    constexpr std::size_t kMeasured = 32;
    const QFontMetricsF metrics(font);
    // A table for the character codes below 0x800, where -1 means not measured yet; higher codes
    // go to the hash. Each distinct character is thus measured once, however many labels use it.
    std::vector<double> advances(0x800, -1.0);
    QHash<char16_t, double> others;
    auto advance = [&](QChar c) {
        const char16_t u = c.unicode();
        if (u < advances.size()) {
            double &a = advances[u];
            if (a < 0)
                a = metrics.horizontalAdvance(c);
            return a;
        }
        auto found = others.constFind(u);
        if (found == others.constEnd())
            found = others.insert(u, metrics.horizontalAdvance(c));
        return *found;
    };
    std::vector<std::pair<double, std::size_t>> estimates;
    estimates.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        double width = 0;
        for (const QChar c : items[i].label)
            width += advance(c);
        estimates.emplace_back(width, i);
    }
    const std::size_t measured = std::min(kMeasured, estimates.size());
    // Puts just the first `measured` entries in descending order, which costs less than sorting
    // the lot. The pairs compare by width and then by index.
    std::partial_sort(estimates.begin(), estimates.begin() + std::ptrdiff_t(measured),
                      estimates.end(), [](const auto &a, const auto &b) { return a > b; });
    double widest = 0;
    for (std::size_t i = 0; i < measured; ++i)
        widest = std::max(widest, metrics.horizontalAdvance(items[estimates[i].second].label));
    return widest;
}

} // namespace

DtMenuPanel::DtMenuPanel(QWidget *context, std::vector<DtMenuEntry> entries, int minWidth,
                         QWidget *parent, int rowMinWidth)
    : QWidget(parent)
    , m_minWidth(minWidth)
    , m_rowMinWidth(rowMinWidth) {
    // The rows live in this inner widget, which is shorter than the panel during the reveal and
    // cuts off the rows below its edge.
    m_clip = new QWidget(this);
    // A level of plain items only is clean as it is.
    if (isLongPlainLevel(entries)) {
        m_leading = menuLevelHasLeadingColumn(entries);
        m_items.reserve(entries.size());
        // get_if cannot return null here, because isLongPlainLevel has found an item in each
        // entry. The items are moved out, so m_items is what the list reads from now on.
        for (DtMenuEntry &entry : entries)
            m_items.push_back(std::move(*std::get_if<DtMenuItem>(&entry)));
        // Rows with an icon keep the check's place at their end, chosen or not.
        const double w = DtMenuRow::widthFor(
            widestLabel(bodyStyle(context).font, m_items), m_leading,
            std::any_of(m_items.begin(), m_items.end(),
                        [](const DtMenuItem &item) { return item.icon && item.checked; }));
        // The list has widgets for part of the level, so the width is worked out from all the
        // items beforehand and does not change while scrolling.
        m_virtualWidth = std::max(rowMinWidth, static_cast<int>(std::ceil(w)));
        m_scroll = new QScrollArea(m_clip);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setWidgetResizable(true);
        m_list = new DtVirtualList(
            {.createRow = [this, rowMinWidth](QWidget *p) -> QWidget * {
                 // Made enabled: the binding gives it an item of the level, all enabled.
                 auto *row = new DtMenuRow(DtMenuItem{.action = [] {}}, m_leading, p);
                 row->setMinimumRowWidth(rowMinWidth);
                 // Rows made before setRowWiring find no wiring here and are wired by that call;
                 // rows made later are wired as they are created.
                 if (m_wire)
                     m_wire(row);
                 return row;
             },
             .bindRow =
                 [this](QWidget *row, int index) {
                     static_cast<DtMenuRow *>(row)->setItem(m_items[std::size_t(index)]);
                 }});
        m_scroll->setWidget(m_list);
        // The rows lie on the panel's surface, as the rows of a short menu do.
        m_list->setAutoFillBackground(false);
        m_scroll->viewport()->setAutoFillBackground(false);
        new DtScrollbar(m_scroll, {});
        // Connected before the row count is set, so that the first rows are reported too.
        connect(m_list, &DtVirtualList::rowsChanged, this, [this] { syncRows(); });
        m_list->setRowCount(static_cast<int>(m_items.size()));
        syncRows();
    } else {
        for (QWidget *row : buildMenuRows(context, entries)) {
            if (auto *menuRow = qobject_cast<DtMenuRow *>(row))
                menuRow->setMinimumRowWidth(rowMinWidth);
            row->setParent(m_clip);
            row->show();
            m_rows.push_back(row);
        }
    }
    m_animation.setDuration(tokens::kEntranceMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setReveal(v.toDouble()); });
    // Comes last because the size depends on the rows or the list built above.
    resize(sizeHint());
}

void DtMenuPanel::syncRows() {
    m_rows = m_list->boundRows();
    // Rows bound in the middle of the reveal have no opacity effect yet; applying the current step
    // again gives them theirs, so they do not appear at full strength early.
    if (m_reveal < 1.0)
        setReveal(m_reveal);
}

int DtMenuPanel::rowCount() const {
    return m_list ? m_list->rowCount() : static_cast<int>(m_rows.size());
}

void DtMenuPanel::focusRowAt(int index) {
    // In a short menu the index counts the rows left after cleaning, dividers included. An index
    // outside the rows, on a divider or on a disabled row leaves the focus where it is.
    if (m_list) {
        m_list->focusRow(index, Qt::OtherFocusReason);
        return;
    }
    if (index >= 0 && index < static_cast<int>(m_rows.size()))
        if (auto *row = qobject_cast<DtMenuRow *>(m_rows[std::size_t(index)]);
            row && row->isEnabledRow())
            row->setFocus(Qt::OtherFocusReason);
}

void DtMenuPanel::setRowWiring(std::function<void(DtMenuRow *)> wire) {
    m_wire = std::move(wire);
    // Rows already made need the wiring now. A list can also hold row widgets that are not bound
    // at the moment, so its direct children are added to the bound rows.
    std::vector<QWidget *> made = m_rows;
    if (m_list)
        for (QWidget *w : m_list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            made.push_back(w);
    // The two sources overlap, and a row wired twice would report each hover twice; sorting brings
    // equal pointers together for unique() to drop.
    std::sort(made.begin(), made.end());
    made.erase(std::unique(made.begin(), made.end()), made.end());
    for (QWidget *w : made)
        if (auto *row = qobject_cast<DtMenuRow *>(w))
            m_wire(row);
}

void DtMenuPanel::setAvailableHeight(int height) {
    if (height == m_availableHeight)
        return;
    m_availableHeight = height;
    // Just a long level changes its size with the available height; a short one keeps the height
    // of its rows.
    if (m_list)
        resize(sizeHint());
}

int DtMenuPanel::rowsHeight() const {
    if (m_list) {
        // A long level is as tall as its rows or as the space allows, whichever is less: 100 rows
        // of 28 px want 2800, but with 584 available they get 584 less the padding and scroll.
        const int all = m_list->rowCount() * std::max(1, m_list->rowHeight());
        return std::max(0, std::min(all, m_availableHeight - 2 * kPadding));
    }
    int h = 0;
    for (QWidget *row : m_rows)
        h += row->sizeHint().height();
    return h;
}

// Leaves out dividers and disabled rows, so key movement steps over them. In a long level it
// covers the rows that have widgets now.
std::vector<DtMenuRow *> DtMenuPanel::focusableRows() const {
    std::vector<DtMenuRow *> out;
    for (QWidget *w : m_rows)
        if (auto *row = qobject_cast<DtMenuRow *>(w); row && row->isEnabledRow())
            out.push_back(row);
    return out;
}

QSize DtMenuPanel::sizeHint() const {
    int w = qMax(m_minWidth, m_rowMinWidth);
    if (m_list)
        w = qMax(w, m_virtualWidth);
    else
        for (QWidget *row : m_rows)
            w = qMax(w, row->sizeHint().width());
    // The panel is larger than the visible surface by a shadow margin on each side, since a widget
    // cannot paint outside itself.
    return {w + 2 * kShadowMargin, rowsHeight() + 2 * kPadding + 2 * kShadowMargin};
}

QRect DtMenuPanel::surfaceRect() const {
    const QRect full =
        rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    const int rowsHeight = full.height() - 2 * kPadding;
    // The reveal scales the rows' part of the height and leaves the padding whole: 200 px of rows
    // at a factor of 0.5 show 100 plus both paddings.
    const int shown = static_cast<int>(std::round(rowsHeight * menuRevealHeightFactor(m_reveal)));
    return QRect(full.left(), full.top(), full.width(), shown + 2 * kPadding);
}

void DtMenuPanel::place() {
    const QRect surface = surfaceRect();
    const QRect full =
        rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    // The clip follows the surface's current height while the rows below are laid out at full
    // size, so they are uncovered from the top down and not squeezed.
    m_clip->setGeometry(full.left(), full.top() + kPadding, full.width(),
                        surface.height() - 2 * kPadding);
    if (m_scroll) {
        // The rows keep their full height while the clip grows over them.
        m_scroll->setGeometry(0, 0, full.width(), std::max(0, full.height() - 2 * kPadding));
        return;
    }
    int y = 0;
    for (QWidget *row : m_rows) {
        const int h = row->sizeHint().height();
        row->setGeometry(0, y, full.width(), h);
        y += h;
    }
}

// Applies one step of the reveal to the rows, the clip and the painted surface. The value is held
// to 0 to 1, and a repeated call with the same value is harmless, which syncRows relies on.
void DtMenuPanel::setReveal(double t) {
    m_reveal = qBound(0.0, t, 1.0);
    const int count = static_cast<int>(m_rows.size());
    for (int i = 0; i < count; ++i) {
        QWidget *row = m_rows[i];
        // A long level staggers the rows it has widgets for, by their place in view.
        const int place = m_list ? m_list->indexOfRow(row) : i;
        if (m_reveal >= 1.0) {
            // Removing the effect also deletes it. A finished menu should keep none, because a
            // widget with an effect is drawn through an offscreen image on each repaint.
            if (row->graphicsEffect())
                row->setGraphicsEffect(nullptr);
            continue;
        }
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(row);
            row->setGraphicsEffect(effect);
        }
        effect->setOpacity(menuRevealItemOpacity(place, count, m_reveal));
    }
    place();
    update();
}

void DtMenuPanel::playReveal() {
    m_animation.stop();
    // Reduced motion is read once, at the start.
    if (isMotionReduced(this)) {
        // Going straight to 1 also removes effects left by a reveal that was stopped halfway.
        setReveal(1.0);
        return;
    }
    setReveal(0.0);
    m_animation.start();
}

void DtMenuPanel::resizeEvent(QResizeEvent *) {
    place();
}

void DtMenuPanel::paintEvent(QPaintEvent *) {
    const ThemePalette &palette = themePaletteOf(this);
    const double factor = menuRevealStyleFactor(m_reveal);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = QRectF(surfaceRect());
    for (const QnShadow &shadow : popoverShadows(palette)) {
        QnShadow faded = shadow;
        faded.colour = scaledAlpha(shadow.colour, factor);
        paintShadow(p, surface, kRadius, faded);
    }
    // The stroke is centred on its path, so the box is inset by half the border, 0.75 for a border
    // of 1.5. The radius shrinks by the same amount, which keeps the outer corner at kRadius.
    const double border = palette.highContrast ? 1.5 : 1.0;
    const QColor outline = palette.highContrast ? palette.text : withAlpha(palette.text, 0.14);
    p.setBrush(scaledAlpha(palette.background, factor));
    p.setPen(QPen(scaledAlpha(outline, factor), border));
    const QRectF box = surface.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.drawRoundedRect(box, kRadius - border / 2, kRadius - border / 2);
}

bool DtMenuPanel::event(QEvent *event) {
    if (event->type() == kQnScopeChangedEvent) {
        // A new scope can bring another font and so another size; if the size does change, the
        // resize event places the rows again.
        resize(sizeHint());
        update();
        return true;
    }
    return QWidget::event(event);
}

// --- the open menu ----------------------------------------------------------

namespace {
// Keeps a surface inside the area with a margin of 8. In an area 800 wide, a 300 px menu at x =
// 700 would end at 1000, past 792, so it moves to end at flipLeftTo. It flips upwards just when it
// fits above, and otherwise the clamp slides it into view.
QRect placeSurface(const QRect &area, QPoint at, QSize surface, int flipLeftTo) {
    int x = at.x();
    if (x + surface.width() > area.right() + 1 - kScreenMargin)
        x = flipLeftTo - surface.width();
    int y = at.y();
    if (y + surface.height() > area.bottom() + 1 - kScreenMargin &&
        at.y() - surface.height() >= kScreenMargin)
        y = at.y() - surface.height();
    // The upper bound is raised to the margin for a surface wider than the area, since qBound
    // needs its limits in order; the surface then starts at the margin and runs over the far edge.
    x = qBound(kScreenMargin, x,
               qMax(kScreenMargin, area.right() + 1 - kScreenMargin - surface.width()));
    y = qBound(kScreenMargin, y,
               qMax(kScreenMargin, area.bottom() + 1 - kScreenMargin - surface.height()));
    return QRect(QPoint(x, y), surface);
}

QSize surfaceSize(const DtMenuPanel *panel) {
    const QSize hint = panel->sizeHint();
    return {hint.width() - 2 * DtMenuPanel::kShadowMargin,
            hint.height() - 2 * DtMenuPanel::kShadowMargin};
}

// Undoes the margin that surfaceSize removed: placement works on the visible surface, while the
// widget's geometry includes its shadow.
QRect panelGeometryFor(const QRect &surface) {
    const int m = DtMenuPanel::kShadowMargin;
    return surface.adjusted(-m, -m, m, m);
}
} // namespace

DtContextMenu::DtContextMenu(DtOverlayLayer *layer, DtMenuPanel *root,
                             std::function<bool(QKeyEvent *)> onUnhandledKey)
    : QObject(layer)
    , m_layer(layer)
    , m_onUnhandledKey(std::move(onUnhandledKey)) {
    // DtContextMenu::of finds the controller by this name among the layer's direct children, so
    // the two strings must stay equal.
    setObjectName(QStringLiteral("DtContextMenu controller"));
    m_panels.push_back(root);
    wireRows(root);
}

bool DtContextMenu::eventFilter(QObject *watched, QEvent *event) {
    if (m_layer && watched == m_layer->parentWidget() && event->type() == QEvent::Resize)
        m_layer->dismiss();
    // The resize itself must still reach the window, so it is not consumed.
    return false;
}

DtContextMenu *DtContextMenu::of(const DtOverlayLayer *layer) {
    return layer ? layer->findChild<DtContextMenu *>(QStringLiteral("DtContextMenu controller"),
                                                     Qt::FindDirectChildrenOnly)
                 : nullptr;
}

void DtContextMenu::wireRows(DtMenuPanel *panel) {
    panel->setRowWiring([this](DtMenuRow *row) {
        connect(row, &DtMenuRow::hovered, this, &DtContextMenu::rowHovered);
        // This tap replaces the empty one set in DtMenuRow::init. Disabled rows get no tap, though
        // their hover is reported and then ignored in rowHovered.
        if (row->isEnabledRow())
            row->setOnTap([this, row] { choose(row); });
    });
}

int DtContextMenu::depthOf(const QWidget *widget) const {
    // Searches from the deepest panel up and returns -1 for a widget outside the menu, including
    // null.
    for (int i = static_cast<int>(m_panels.size()) - 1; i >= 0; --i)
        if (widget && (m_panels[i] == widget || m_panels[i]->isAncestorOf(widget)))
            return i;
    return -1;
}

void DtContextMenu::rowHovered(DtMenuRow *row) {
    const int depth = depthOf(row);
    if (depth < 0 || !row->isEnabledRow())
        return;
    // Hovering a submenu row opens its panel but leaves the focus on the row, while hovering a
    // plain item closes whatever is open below its level.
    if (row->isSubmenu())
        openSubmenu(row, false);
    else
        closeBelow(depth);
    row->setFocus(Qt::MouseFocusReason);
}

void DtContextMenu::choose(DtMenuRow *row) {
    if (row->isSubmenu()) {
        openSubmenu(row, true);
        return;
    }
    // The menu closes first, then the item runs (it may open a dialog that
    // should find the focus back where it was).
    const auto action = row->item() ? row->item()->action : std::function<void()>();
    if (m_layer)
        m_layer->dismiss();
    if (action)
        action();
}

DtMenuPanel *DtContextMenu::openSubmenu(DtMenuRow *row, bool focusFirst) {
    const int depth = depthOf(row);
    if (depth < 0 || !row->isSubmenu() || !m_layer)
        return nullptr;
    DtMenuPanel *panel = nullptr;
    // m_openedFrom[i] is the row that opened m_panels[i + 1], so it is one shorter than m_panels.
    // If this row's panel is already open it is used again, and moving the pointer over the row
    // does not restart the reveal.
    if (static_cast<int>(m_openedFrom.size()) > depth && m_openedFrom[depth] == row) {
        panel = m_panels[depth + 1];
    } else {
        closeBelow(depth);
        panel = new DtMenuPanel(m_layer, row->submenu()->children, 0, m_layer);
        DtMenuPanel *parent = m_panels[depth];
        const QRect parentSurface(parent->mapTo(m_layer, parent->surfaceRect().topLeft()),
                                  parent->surfaceRect().size());
        const QPoint rowTop = row->mapTo(m_layer, QPoint(0, 0));
        // The submenu starts at the parent's right edge, or ends at its left edge when there is no
        // room. Raising it by the padding puts its first row level with the row that opened it.
        const QRect surface = placeSurface(
            m_layer->rect(), QPoint(parentSurface.right() + 1, rowTop.y() - DtMenuPanel::kPadding),
            surfaceSize(panel), parentSurface.left());
        panel->setGeometry(panelGeometryFor(surface));
        panel->show();
        panel->raise();
        m_panels.push_back(panel);
        m_openedFrom.push_back(row);
        row->setSubmenuOpen(true);
        wireRows(panel);
        updateRegions();
        panel->playReveal();
    }
    // With no focusable row the panel itself takes the focus, so depthOf still finds this level
    // for the next key.
    if (focusFirst) {
        const auto rows = panel->focusableRows();
        if (!rows.empty())
            rows.front()->setFocus(Qt::OtherFocusReason);
        else
            panel->setFocus(Qt::OtherFocusReason);
    }
    return panel;
}

void DtContextMenu::closeBelow(int depth) {
    // Keeps panels 0 to depth and closes the rest from the deepest up, popping both stacks
    // together so they stay in step. With three panels open, closeBelow(0) leaves the root.
    while (static_cast<int>(m_panels.size()) > depth + 1) {
        DtMenuPanel *panel = m_panels.back();
        m_panels.pop_back();
        m_openedFrom.back()->setSubmenuOpen(false);
        m_openedFrom.pop_back();
        panel->hide();
        // Deletion waits for the event loop, because the call can come from a key event delivered
        // to a row inside this panel.
        panel->deleteLater();
    }
    updateRegions();
}

void DtContextMenu::updateRegions() {
    if (!m_layer)
        return;
    std::vector<QRect> regions;
    // Starts at 1 because the root panel is the layer's own content; the submenus are the areas
    // the layer has to be told about.
    for (std::size_t i = 1; i < m_panels.size(); ++i)
        regions.push_back(m_panels[i]->geometry());
    m_layer->setExtraRegions(regions);
}

bool DtContextMenu::handleKey(QKeyEvent *event) {
    // Arrow and Enter keys can carry the keypad flag, which is no real modifier. With Shift, Ctrl
    // or the like held, the key is left unhandled.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return false;
    const int key = event->key();
    if (handleMenuKey(event))
        return true;
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && m_onUnhandledKey) {
        // The call may close this menu and destroy the controller together with its member, so a
        // copy is what runs.
        auto onUnhandled = m_onUnhandledKey;
        return onUnhandled(event);
    }
    return false;
}

bool DtContextMenu::handleMenuKey(QKeyEvent *event) {
    QWidget *focus = QApplication::focusWidget();
    int depth = depthOf(focus);
    // When the focus is outside the panels, the keys go to the deepest open one.
    if (depth < 0)
        depth = static_cast<int>(m_panels.size()) - 1;
    DtMenuPanel *panel = m_panels[depth];
    const auto rows = panel->focusableRows();
    auto current = std::find(rows.begin(), rows.end(), focus);
    auto focusRow = [](DtMenuRow *row) { row->setFocus(Qt::TabFocusReason); };
    switch (event->key()) {
    case Qt::Key_Down:
        if (rows.empty())
            return true;
        // With no row focused, Down starts at the first row and Up at the last. Neither wraps: on
        // the final row Down leaves the focus in place.
        if (current == rows.end())
            focusRow(rows.front());
        else if (current + 1 != rows.end())
            focusRow(*(current + 1));
        // Hover may have opened a submenu below this level; moving by key closes it.
        closeBelow(depth);
        return true;
    case Qt::Key_Up:
        if (rows.empty())
            return true;
        if (current == rows.end())
            focusRow(rows.back());
        else if (current != rows.begin())
            focusRow(*(current - 1));
        closeBelow(depth);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!rows.empty())
            focusRow(event->key() == Qt::Key_Home ? rows.front() : rows.back());
        closeBelow(depth);
        return true;
    case Qt::Key_Right:
        if (current != rows.end() && (*current)->isSubmenu()) {
            openSubmenu(*current, true);
            return true;
        }
        // Right on a plain item is not handled here, so handleKey can offer it to the
        // onUnhandledKey callback.
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (current != rows.end() && (*current)->isSubmenu()) {
            openSubmenu(*current, true);
            return true;
        }
        return false;
    case Qt::Key_Left:
    case Qt::Key_Escape:
        if (depth > 0) {
            // Read before closeBelow pops it. The row belongs to the parent panel, which stays
            // open, so it can take the focus back.
            DtMenuRow *from = m_openedFrom[depth - 1];
            closeBelow(depth - 1);
            from->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // At the root Escape closes the whole menu, whereas Left returns false and goes on to
        // handleKey's callback.
        if (event->key() == Qt::Key_Escape && m_layer) {
            m_layer->dismiss();
            return true;
        }
        return false;
    default:
        return false;
    }
}

// --- showing ----------------------------------------------------------------

DtOverlayLayer *openDtContextMenu(QWidget *context, std::vector<DtMenuEntry> entries,
                                  QPoint globalPosition, DtContextMenuOptions options) {
    DtOverlayHost *host = DtOverlayHost::of(context);
    if (!host)
        return nullptr;
    reopenGuard();
    // Asked before anything is built, so a swallowed request creates no panel; the caller gets
    // null, as it does without a host.
    if (swallowedByGuard(context))
        return nullptr;

    QWidget *root = host->root();
    auto *panel = new DtMenuPanel(context, std::move(entries), options.minWidth, nullptr,
                                  options.rowMinWidth);
    panel->setObjectName(QStringLiteral("DtContextMenu"));
    panel->setFocusPolicy(Qt::StrongFocus);
    // Converted once to the root's coordinates and captured by the placement, so each later layout
    // starts from the same point.
    const QPoint at = root->mapFromGlobal(globalPosition);
    DtLayerOptions layerOptions;
    layerOptions.kind = DtLayerKind::menu;
    layerOptions.debugLabel = QStringLiteral("DtContextMenu layer");
    layerOptions.placement = [at, panel](const QRect &area, QWidget *) {
        // A long menu keeps inside the window and scrolls.
        panel->setAvailableHeight(area.height() - 2 * kScreenMargin);
        return panelGeometryFor(placeSurface(area, at, surfaceSize(panel), at.x()));
    };
    DtOverlayLayer *layer = host->open(context, panel, std::move(layerOptions));
    // The layer's scope now holds the caller's palette: build again inside it.
    panel->resize(panel->sizeHint());
    // The new palette or font may have changed the panel's size, so the layer places it again.
    layer->relayout();
    auto *menu = new DtContextMenu(layer, panel, options.onUnhandledKey);
    QPointer<DtContextMenu> guard(menu);
    // The layer keeps this handler, so it holds the controller weakly and reports keys as
    // unhandled once the controller is gone.
    layer->setKeyHandler([guard](QKeyEvent *event) { return guard && guard->handleKey(event); });
    QPointer<QWidget> caller(context);
    // The caller may be destroyed while its menu is open, so the pointer is checked before the
    // dismissal is recorded.
    QObject::connect(layer, &DtOverlayLayer::closed, layer, [caller] {
        if (caller)
            recordDismissal(caller);
    });
    // A resized window closes the menu, as native menus do.
    root->installEventFilter(menu);
    if (options.animate)
        panel->playReveal();
    // An index outside the rows is ignored and the menu opens without focusing a row.
    if (options.focusedRow && *options.focusedRow >= 0 && *options.focusedRow < panel->rowCount())
        panel->focusRowAt(*options.focusedRow);
    return layer;
}

QCoro::Task<> showDtContextMenu(QWidget *context, std::vector<DtMenuEntry> entries,
                                QPoint globalPosition, DtContextMenuOptions options) {
    DtOverlayLayer *layer = openDtContextMenu(context, std::move(entries), globalPosition, options);
    // Without a layer there is nothing to wait for, so the task ends at once.
    if (!layer)
        co_return;
    // Held in a local, so the wait does not read the layer again after the menu has closed.
    const DtLayerAnswer answer = layer->answer();
    co_await answer;
}

} // namespace qn
