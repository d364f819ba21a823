/*
 * Keeps a pool of row widgets and binds them to the indexes a tall column needs at the moment.
 * Changes of the count, the override, the focus, the geometry or an ancestor lead to relayout(),
 * which runs layoutNow() until it settles. A pass finds the part in view, turns it into wanted
 * indexes, puts away the rows bound elsewhere, then binds and places the wanted ones. A row's size
 * hint gives the one height that all positions are computed from, so it has to be known before the
 * wanted indexes are.
 */
#include "desktop_qn/dt_virtual_list.h"

#include "component_qn/qn_scope.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>

namespace qn {

namespace {
// Rows bound past each end of the part in view, so that the row an arrow key or Tab
// moves to next is there to take the focus.
constexpr int kReach = 1;

// A list that is not shown has no part in view yet: it binds the rows of a screen's
// height, so that what it will show is there to be read.
int unshownHeight(const QWidget *widget) {
    const QScreen *screen = widget->screen();
    return screen ? screen->availableGeometry().height() : 1080;
}

// A mouse click is not among these reasons, so focus from a click does not make the list scroll
// itself under the pointer.
bool isKeyboardReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
}
} // namespace

DtVirtualList::DtVirtualList(Delegate delegate, QWidget *parent)
    : QWidget(parent)
    , m_delegate(std::move(delegate)) {
    // The height is fixed at the size hint, which covers all rows: 1000 rows of 40 pixels ask for
    // 40000, and the area around the list does the scrolling.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Where the rows' stretch of the focus chain begins: it is never shown, so neither
    // Tab nor a click ever stops on it.
    m_chainStart = new QWidget(this);
    // QWidget::setTabOrder ignores widgets without a focus policy, so the hidden start needs one
    // for the first row to be chained to it.
    m_chainStart->setFocusPolicy(Qt::TabFocus);
    m_chainStart->hide();
}

void DtVirtualList::setRowCount(int count) {
    m_count = std::max(0, count);
    if (m_focused && *m_focused >= m_count)
        m_focused.reset();
    if (m_overrideIndex && *m_overrideIndex >= m_count)
        setRowOverride(std::nullopt, nullptr);
    // The indexes may be the same while their items differ, which a slot cannot tell; the flag
    // makes the next layout bind the kept rows again.
    m_rebindAll = true;
    updateGeometry();
    relayout();
}

int DtVirtualList::rowHeight() const {
    return m_rowHeight;
}

QRect DtVirtualList::rowRect(int index) const {
    return QRect(0, index * m_rowHeight, width(), m_rowHeight);
}

QWidget *DtVirtualList::rowWidget(int index) const {
    for (const Slot &slot : m_pool)
        if (slot.index == index && index >= 0)
            return slot.row;
    return nullptr;
}

int DtVirtualList::indexOfRow(const QWidget *row) const {
    const Slot *slot = slotOf(row);
    return slot ? slot->index : -1;
}

std::vector<QWidget *> DtVirtualList::boundRows() const {
    std::vector<const Slot *> bound;
    for (const Slot &slot : m_pool)
        if (slot.index >= 0)
            bound.push_back(&slot);
    // Pool order is the order of making, and scrolling hands slots to other indexes, so the pool
    // may hold 5, 0, 2 where callers need 0, 2, 5.
    std::sort(bound.begin(), bound.end(),
              [](const Slot *a, const Slot *b) { return a->index < b->index; });
    std::vector<QWidget *> rows;
    for (const Slot *slot : bound)
        rows.push_back(slot->row);
    return rows;
}

DtVirtualList::Slot *DtVirtualList::slotOf(const QWidget *row) {
    for (Slot &slot : m_pool)
        if (slot.row == row)
            return &slot;
    return nullptr;
}

const DtVirtualList::Slot *DtVirtualList::slotOf(const QWidget *row) const {
    for (const Slot &slot : m_pool)
        if (slot.row == row)
            return &slot;
    return nullptr;
}

void DtVirtualList::setRowOverride(std::optional<int> index, QWidget *widget) {
    if (m_override && m_override != widget)
        m_override->hide();
    m_override = widget;
    // Without a widget the index is dropped too, so the next layout binds a pool row there again.
    m_overrideIndex = widget ? index : std::nullopt;
    if (widget) {
        if (widget->parentWidget() != this)
            widget->setParent(this);
        // Changing the parent hides a widget, so this comes after setParent().
        widget->show();
    }
    relayout();
}

void DtVirtualList::scrollToRow(int index) {
    if (index < 0 || index >= m_count || m_rowHeight <= 0)
        return;
    for (QWidget *p = parentWidget(); p; p = p->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(p);
        QWidget *content = area ? area->widget() : nullptr;
        // Takes the nearest scroll area whose content holds the list; areas further out are not
        // scrolled.
        if (!content || (content != this && !content->isAncestorOf(this)))
            continue;
        const QRect row = rowRect(index);
        const QPoint centre = mapTo(content, QPoint(0, row.center().y()));
        // The margin of half a row and one pixel brings in the whole row, not just its centre: for
        // row 2 at height 40 the centre is 99 and the margin 21, so 78 to 120 covers the row's 80
        // to 119.
        area->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 1);
        return;
    }
}

void DtVirtualList::focusRow(int index, Qt::FocusReason reason) {
    if (index < 0 || index >= m_count)
        return;
    // Set before the layout, since a focused index is wanted even out of view: that gives the row
    // a widget to take the focus. Where an override stands in the row's place there is no such
    // widget, and the focus stays where it was.
    m_focused = index;
    relayout();
    scrollToRow(index);
    if (QWidget *row = rowWidget(index))
        row->setFocus(reason);
}

QSize DtVirtualList::sizeHint() const {
    return {minimumSizeHint().width(), m_count * m_rowHeight};
}

QSize DtVirtualList::minimumSizeHint() const {
    // The width comes from the bound rows, as the other indexes have no widget to ask.
    int width = 0;
    for (const Slot &slot : m_pool)
        if (slot.index >= 0)
            width = std::max(width, slot.row->minimumSizeHint().width());
    return {width, m_count * m_rowHeight};
}

bool DtVirtualList::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        watchAncestors();
        relayout();
        break;
    default:
        if (event->type() == kQnScopeChangedEvent) {
            // The rows take the new text sizes in the same broadcast, after the list.
            QTimer::singleShot(0, this, [this] {
                // A height of zero makes layoutNow() measure the row of index 0 afresh before it
                // places anything.
                m_rowHeight = 0;
                m_rebindAll = true;
                updateGeometry();
                relayout();
            });
        }
        break;
    }
    return QWidget::event(event);
}

void DtVirtualList::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A hidden list can skip this because its Show event lays it out.
    if (isVisible())
        relayout();
}

void DtVirtualList::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    if (isVisible())
        relayout();
}

bool DtVirtualList::eventFilter(QObject *watched, QEvent *event) {
    auto *widget = qobject_cast<QWidget *>(watched);
    // The filter serves two kinds of widget: the list's own rows, watched for focus, and its
    // ancestors, watched for what changes the part in view.
    if (widget && widget->parentWidget() == this) {
        if (event->type() == QEvent::FocusIn) {
            const int index = indexOfRow(widget);
            if (index >= 0) {
                // The layout that follows binds the neighbours as well: focus on row 7 makes 6, 7
                // and 8 wanted, so the next arrow key finds a row.
                m_focused = index;
                relayout();
                if (isKeyboardReason(static_cast<QFocusEvent *>(event)->reason()))
                    scrollToRow(index);
            }
        } else if (event->type() == QEvent::FocusOut) {
            // An unbound row gives -1 and no focused row gives -2, so the two cannot match by
            // accident.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // The window losing the focus keeps its focused row for its return.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                indexOfRow(widget) == m_focused.value_or(-2))
                m_focused.reset();
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        // Only what moves the rows' part in view: a hidden list keeps its rows.
        if (isVisible())
            relayout();
        break;
    case QEvent::ParentChange:
        watchAncestors();
        relayout();
        break;
    default:
        break;
    }
    return false;
}

void DtVirtualList::watchAncestors() {
    std::vector<QPointer<QWidget>> now;
    // Goes up to and including the window, whose height also clips the list in shownSpan().
    for (QWidget *p = parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
        now.emplace_back(p);
    // An ancestor destroyed meanwhile has become null here and needs no removal.
    for (const QPointer<QWidget> &old : m_watched)
        if (old && std::find(now.begin(), now.end(), old) == now.end())
            old->removeEventFilter(this);
    for (const QPointer<QWidget> &p : now)
        if (std::find(m_watched.begin(), m_watched.end(), p) == m_watched.end())
            p->installEventFilter(this);
    m_watched = std::move(now);
}

// No value means a visible list that is clipped away entirely; a hidden list gets a span from its
// top instead.
std::optional<std::pair<int, int>> DtVirtualList::shownSpan() const {
    int top = 0;
    int bottom = m_count * m_rowHeight;
    if (!isVisible())
        return std::make_pair(top, std::min(bottom, unshownHeight(this)));
    // The list's top in each ancestor's coordinates, clipped by each in turn.
    int y = 0;
    // After the subtraction y is the parent's top edge in the list's coordinates. With the content
    // at -1000 in a viewport 400 high and the list at the content's top, y becomes 1000 and the
    // span 1000 to 1400.
    for (const QWidget *w = this; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        y -= w->y();
        top = std::max(top, y);
        bottom = std::min(bottom, y + w->parentWidget()->height());
        if (top >= bottom)
            return std::nullopt;
    }
    return std::make_pair(top, bottom);
}

std::vector<int> DtVirtualList::wantedIndexes() const {
    std::vector<int> wanted;
    if (m_count == 0 || m_rowHeight <= 0)
        return wanted;
    const int last = m_count - 1;
    if (const auto span = shownSpan()) {
        // At height 40 a span of 1000 to 1400 gives 24 to 35: rows 25 to 34 are in view, with one
        // more at each end. The bottom is exclusive, hence the 1 taken off below.
        const int from = std::max(0, span->first / m_rowHeight - kReach);
        const int to = std::min(last, (span->second - 1) / m_rowHeight + kReach);
        for (int i = from; i <= to; ++i)
            wanted.push_back(i);
    }
    wanted.push_back(0);
    wanted.push_back(last);
    if (m_focused)
        for (int i = *m_focused - 1; i <= *m_focused + 1; ++i)
            if (i >= 0 && i <= last)
                wanted.push_back(i);
    if (m_overrideIndex)
        wanted.push_back(*m_overrideIndex);
    // Sorted for the binary search in layoutNow(), and made unique because the first, last and
    // focused rows may lie in the span as well.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    return wanted;
}

void DtVirtualList::relayout() {
    // Binding, showing or focusing a row can call back into here. Such a call just asks for
    // another round, so the pool is not changed under a running layout.
    if (m_inLayout) {
        m_layoutAgain = true;
        return;
    }
    m_inLayout = true;
    // The limit ends a layout whose row height keeps changing; a request made in the fourth round
    // is left for the next call.
    for (int round = 0; round < 4; ++round) {
        m_layoutAgain = false;
        layoutNow();
        if (!m_layoutAgain)
            break;
    }
    m_inLayout = false;
}

void DtVirtualList::measure(QWidget *row) {
    const int height = row->sizeHint().height();
    if (height > 0 && height != m_rowHeight) {
        m_rowHeight = height;
        updateGeometry();
        m_layoutAgain = true;
    }
}

void DtVirtualList::layoutNow() {
    watchAncestors();
    // Reuses a row that was put away before it makes one. Making one may move the pool's storage,
    // so a Slot reference must not be kept across another call.
    auto take = [this]() -> Slot & {
        for (Slot &slot : m_pool)
            if (slot.index < 0)
                return slot;
        QWidget *row = m_delegate.createRow(this);
        row->installEventFilter(this);
        m_pool.push_back(Slot{row, -1});
        return m_pool.back();
    };
    bool orderChanged = false;
    auto bind = [&](Slot &slot, int index) {
        orderChanged = orderChanged || slot.index != index;
        // Set before bindRow runs, so indexOfRow() already answers with the new index inside that
        // callback.
        slot.index = index;
        m_delegate.bindRow(slot.row, index);
        // A bound row shows its item as a new row would: at its look, not on the way there.
        QEvent jump(kQnScopeChangedEvent);
        QCoreApplication::sendEvent(slot.row, &jump);
    };
    // Positions cannot be worked out without a height, so row 0 is bound first and measured. If
    // its hint has no height, the pass ends with nothing placed and m_rebindAll still set.
    if (m_count > 0 && m_rowHeight <= 0) {
        Slot *first = nullptr;
        for (Slot &slot : m_pool)
            if (slot.index == 0)
                first = &slot;
        if (!first) {
            first = &take();
            bind(*first, 0);
        }
        measure(first->row);
        if (m_rowHeight <= 0)
            return;
    }
    const std::vector<int> wanted = wantedIndexes();
    // The overridden index counts as unwanted, so its pool row is put away and the caller's widget
    // has the place to itself.
    auto isWanted = [&](int index) {
        return index >= 0 && index != m_overrideIndex.value_or(-1) &&
               std::binary_search(wanted.begin(), wanted.end(), index);
    };
    // Rows are released before new ones are bound, so that scrolling reuses them instead of
    // growing the pool.
    for (Slot &slot : m_pool) {
        if (slot.index < 0 || isWanted(slot.index))
            continue;
        // Cleared before hiding: if the row loses the focus by it, the FocusOut finds no index and
        // leaves m_focused as it is.
        slot.index = -1;
        slot.row->hide();
        // A row kept for later names nothing: its name belongs to the item it showed.
        slot.row->setObjectName(QString());
        orderChanged = true;
    }
    for (const int index : wanted) {
        if (!isWanted(index))
            continue;
        Slot *bound = nullptr;
        for (Slot &slot : m_pool)
            if (slot.index == index)
                bound = &slot;
        if (!bound) {
            bound = &take();
            bind(*bound, index);
        } else if (m_rebindAll) {
            bind(*bound, index);
        }
        bound->row->setGeometry(rowRect(index));
        bound->row->show();
    }
    // Cleared before rowsChanged() goes out, so a handler that calls setRowCount() can set it
    // again for the next round.
    m_rebindAll = false;
    if (m_override && m_overrideIndex) {
        m_override->setGeometry(rowRect(*m_overrideIndex));
        // Rows shown in this pass may lie above it in the stacking order.
        m_override->raise();
    }
    if (orderChanged) {
        // Linking each row to the one before gives Tab the index order, whatever order the rows
        // were made in. Rows that take no focus are passed over, as linking to them would break
        // the chain.
        QWidget *previous = m_chainStart;
        for (QWidget *row : boundRows()) {
            if (row->focusPolicy() == Qt::NoFocus)
                continue;
            QWidget::setTabOrder(previous, row);
            previous = row;
        }
        emit rowsChanged();
    }
    for (const Slot &slot : m_pool)
        if (slot.index >= 0) {
            // One bound row stands for all, since they share a height. If its hint has changed,
            // measure() asks for another round to place the rows again.
            measure(slot.row);
            break;
        }
}

} // namespace qn
