/*
 * Shows fixed-height rows that can be selected, activated, deleted and reordered by pointer,
 * keyboard or accessibility action. The items stay with the owner: rows come from itemBuilder and
 * exist only around the visible part, and a move is reported through onReorder, after which the
 * selection follows the item. The canvas passes pointer events in its own scrolled coordinates to
 * pointerPressed, pointerMoved and pointerReleased, which end in a tap or a drag. During a drag
 * the pointer's height is kept in viewport coordinates, because a timer may scroll the canvas
 * under a pointer that stands still. A move does not rebuild existing rows; setItemCount does.
 */
#include "desktop_qn/dt_reorderable_list.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/keyboard_mode.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace qn {

namespace {
constexpr int kRow = DtReorderableList::kRowExtent;
// Height in pixels of the zone at either end of the viewport where a drag scrolls the list.
constexpr double kEdge = 32;
// Pixels per second, reached at the very edge and beyond it.
constexpr double kMaxSpeed = 900;
constexpr double kDraggedOpacity = 0.35;
constexpr double kCopyRadius = 4;
constexpr double kRingRadius = 4;
constexpr int kTickMs = 16;

// A row's node: its label, selected while the list is focused on it, and the
// move actions.
class RowAccessible : public QAccessibleWidget {
public:
    explicit RowAccessible(DtReorderableRow *row)
        : QAccessibleWidget(row, QAccessible::ListItem) {}
    DtReorderableRow *row() const { return static_cast<DtReorderableRow *>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return row()->list()->rowLabel(row()->index());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        st.selectable = true;
        st.selected = row()->list()->isRowSelectedForAccessibility(row()->index());
        return st;
    }
    // Actions are known by their labels alone, and doAction looks the same label up again, so the
    // labels of one row have to differ.
    QStringList actionNames() const override {
        QStringList names;
        for (const auto &action : row()->list()->rowActions(row()->index()))
            names << action.label;
        return names;
    }
    QString localizedActionDescription(const QString &name) const override { return name; }
    void doAction(const QString &name) override {
        // Read before the move, since the owner's callback may rebuild the list and delete this
        // row; nothing of the row is touched afterwards.
        DtReorderableList *list = row()->list();
        const int index = row()->index();
        for (const auto &action : list->rowActions(index))
            if (action.label == name) {
                list->moveItem(index, action.target);
                return;
            }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *rowFactory(const QString &, QObject *object) {
    if (auto *row = qobject_cast<DtReorderableRow *>(object))
        return new RowAccessible(row);
    // Null lets Qt go on to the other installed factories.
    return nullptr;
}

// The floating copy's box: panel fill, a 1 px border, radius 4 and a soft shadow.
class FloatingBox : public QWidget {
public:
    FloatingBox(QWidget *content, QWidget *parent)
        : QWidget(parent)
        , m_content(content) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Reparenting hides a widget, hence the explicit show.
        content->setParent(this);
        content->show();
    }

protected:
    void resizeEvent(QResizeEvent *) override { m_content->setGeometry(rect()); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &palette = themePaletteOf(this);
        // Half a pixel inwards, so that the 1 px pen covers whole pixels and is not cut off at the
        // widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        paintShadow(p, box, kCopyRadius,
                    QnShadow{withAlpha(palette.text, 0.12), QPointF(0, 2), 8, 0});
        p.setBrush(palette.panel);
        p.setPen(
            QPen(palette.highContrast ? palette.highContrastBorder() : palette.separator(), 1));
        p.drawRoundedRect(box, kCopyRadius, kCopyRadius);
    }

private:
    QWidget *m_content;
};
} // namespace

// Negative scrolls up, positive down, growing linearly into the zone. With h = 400, y = 16 gives
// -450, y = 384 gives 450 and y = 200 gives 0. A pointer outside the viewport gets full speed. In
// a view under 64 high the zones overlap and the top one wins.
double dtAutoScrollSpeed(double y, double h) {
    if (y < kEdge)
        return -kMaxSpeed * std::clamp((kEdge - y) / kEdge, 0.0, 1.0);
    if (y > h - kEdge)
        return kMaxSpeed * std::clamp((y - (h - kEdge)) / kEdge, 0.0, 1.0);
    return 0.0;
}

// The scrolled content: rows at i × 40; it takes the presses the rows leave.
class DtReorderableList::Canvas : public QWidget {
public:
    explicit Canvas(DtReorderableList *list)
        : m_list(list) {}

protected:
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton) {
            e->ignore();
            return;
        }
        e->accept();
        m_list->pointerPressed(e->position().toPoint(), e->timestamp());
    }
    // Qt sends this in place of the second press. Without it the second release would have no
    // press to match and tap could not recognise a double tap.
    void mouseDoubleClickEvent(QMouseEvent *e) override { mousePressEvent(e); }
    void mouseMoveEvent(QMouseEvent *e) override {
        e->accept();
        m_list->pointerMoved(e->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton) {
            e->ignore();
            return;
        }
        e->accept();
        m_list->pointerReleased(e->position().toPoint(), e->timestamp());
    }

private:
    DtReorderableList *m_list;
};

// Above the rows: the keyboard highlight of the selected row and the drop
// indicator. Takes no pointer events.
class DtReorderableList::Overlay : public QWidget {
public:
    explicit Overlay(DtReorderableList *list, QWidget *parent)
        : QWidget(parent)
        , m_list(list) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &palette = themePaletteOf(this);
        // The overlay belongs to the viewport and does not scroll, so canvas positions are
        // shifted: with rows 40 high and an offset of 50, row 5 is painted at 150.
        const int offset = m_list->scrollOffset();
        // The ring needs focus, a selection and keyboard mode together; a change in any of them
        // has to repaint the overlay.
        if (m_list->m_focused && m_list->m_selected && ensureKeyboardModeObservers().value()) {
            const QRectF row(0, *m_list->m_selected * kRow - offset, width(), kRow);
            paintFocusRing(p, row, focusRing(this, kRingRadius));
        }
        if (m_list->showsDropIndicator()) {
            // Slot n is the boundary above row n, so the 2 px line straddles two rows.
            const double y = m_list->dropSlot() * kRow - offset;
            p.fillRect(QRectF(0, y - 1, width(), 2),
                       palette.highContrast ? palette.text : palette.accent);
        }
    }

private:
    DtReorderableList *m_list;
};

// Takes the content over as a child; a null content leaves an empty row that still takes its
// place.
DtReorderableRow::DtReorderableRow(DtReorderableList *list, int index, QWidget *content,
                                   QWidget *parent)
    : QWidget(parent)
    , m_list(list)
    , m_index(index)
    , m_content(content) {
    if (m_content) {
        m_content->setParent(this);
        m_content->show();
    }
}

void DtReorderableRow::resizeEvent(QResizeEvent *) {
    if (m_content)
        m_content->setGeometry(rect());
}

DtReorderableList::DtReorderableList(int itemCount, Options options, QWidget *parent)
    : QWidget(parent)
    , m_itemCount(std::max(0, itemCount))
    , m_options(std::move(options)) {
    // A static, so that the factory is installed once for the whole process and not once per list.
    static const bool installed = [] {
        QAccessible::installFactory(rowFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("DtReorderableList"));
    setAccessibleName(m_options.semanticLabel);
    setFocusPolicy(Qt::StrongFocus);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the keyboard focus on the list itself, where the key handling is.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setObjectName(QStringLiteral("DtReorderableList.viewport"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);
    m_canvas = new Canvas(this);
    m_canvas->setAutoFillBackground(false);
    m_canvas->installEventFilter(this);
    m_scroll->setWidget(m_canvas);
    // Switched off again because QScrollArea::setWidget turns it on.
    m_canvas->setAutoFillBackground(false);
    m_overlay = new Overlay(this, m_scroll->viewport());
    // Scrolling brings other rows into existence, while the floating copy and the drop line have
    // to stay with the pointer.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        layoutRows();
        placeFloating();
        m_overlay->update();
    });
    connect(&ensureKeyboardModeObservers(), &KeyboardMode::changed, this,
            [this] { m_overlay->update(); });
    m_ticker.setInterval(kTickMs);
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        // Uses the time that really passed, so late ticks do not slow the scrolling down.
        const qint64 now = m_tickClock.elapsed();
        const double seconds = (now - m_lastTickMs) / 1000.0;
        m_lastTickMs = now;
        autoScrollBy(seconds);
    });
    rebuild();
}

DtReorderableList::~DtReorderableList() {
    m_ticker.stop();
}

QWidget *DtReorderableList::viewport() const {
    return m_scroll->viewport();
}

int DtReorderableList::scrollOffset() const {
    return m_scroll->verticalScrollBar()->value();
}

int DtReorderableList::maxScrollOffset() const {
    return m_scroll->verticalScrollBar()->maximum();
}

// Goes through the scroll bar, whose change signal lays out the rows and moves the overlay's
// marks.
void DtReorderableList::setScrollOffset(int offset) {
    m_scroll->verticalScrollBar()->setValue(
        std::clamp(offset, m_scroll->verticalScrollBar()->minimum(), maxScrollOffset()));
}

QSize DtReorderableList::sizeHint() const {
    return {240, m_itemCount * kRow};
}

void DtReorderableList::resizeEvent(QResizeEvent *) {
    m_scroll->setGeometry(rect());
    m_overlay->setGeometry(m_scroll->viewport()->rect());
    layoutRows();
    placeFloating();
}

bool DtReorderableList::eventFilter(QObject *watched, QEvent *event) {
    // Rows span the canvas, which the scroll area sizes after the viewport.
    if (watched == m_canvas && event->type() == QEvent::Resize)
        layoutRows();
    // The viewport can change without the list doing so, for example when the scroll bar appears.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        m_overlay->setGeometry(m_scroll->viewport()->rect());
        layoutRows();
        placeFloating();
    }
    return QWidget::eventFilter(watched, event);
}

// Rebuilds even when the count is unchanged, so it also refreshes rows after a reorder. The
// selection is kept if it still exists, else moved to the last row: 9 becomes 4 when five items
// are left. The count is stored first because endDrag lays rows out with it.
void DtReorderableList::setItemCount(int itemCount) {
    m_itemCount = std::max(0, itemCount);
    if (m_selected && *m_selected >= m_itemCount)
        m_selected = m_itemCount > 0 ? std::optional<int>(m_itemCount - 1) : std::nullopt;
    if (m_dragIndex && *m_dragIndex >= m_itemCount)
        endDrag();
    rebuild();
}

void DtReorderableList::clearRows() {
    for (auto &[index, row] : m_rows)
        delete row;
    m_rows.clear();
}

void DtReorderableList::rebuild() {
    clearRows();
    // Equal minimum and maximum fix the height. The scroll area may then adapt the width only, and
    // the scroll range follows from the row count.
    m_canvas->setMinimumHeight(m_itemCount * kRow);
    m_canvas->setMaximumHeight(m_itemCount * kRow);
    layoutRows();
    m_overlay->update();
}

void DtReorderableList::layoutRows() {
    // Only the rows in view (and one either side) exist.
    const int offset = scrollOffset();
    // Counts as at least one row high, so that rows exist before the viewport has a real size.
    const int height = std::max(m_scroll->viewport()->height(), kRow);
    // With rows 40 high, an offset of 100 and a height of 200 this gives rows 1 to 8, the spare
    // ones included. An empty list gives last = -1 and no rows.
    const int first = std::max(0, offset / kRow - 1);
    const int last = std::min(m_itemCount - 1, (offset + height) / kRow + 1);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it->first < first || it->first > last) {
            // Widget state inside a row is lost here; a row that scrolls back into view is built
            // anew by itemBuilder.
            delete it->second;
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        DtReorderableRow *row = nullptr;
        if (auto found = m_rows.find(i); found != m_rows.end()) {
            row = found->second;
        } else {
            QWidget *content = m_options.itemBuilder ? m_options.itemBuilder(i, false) : nullptr;
            row = new DtReorderableRow(this, i, content, m_canvas);
            m_rows[i] = row;
            row->show();
        }
        row->setGeometry(0, i * kRow, m_canvas->width(), kRow);
        // The dragged row stays in place, dimmed, while its copy floats. The check runs on every
        // layout because the row may have been deleted and rebuilt by scrolling meanwhile.
        const bool dragged = m_dragIndex == i;
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
        if (dragged && !effect) {
            effect = new QGraphicsOpacityEffect(row);
            effect->setOpacity(kDraggedOpacity);
            row->setGraphicsEffect(effect);
        } else if (!dragged && effect) {
            row->setGraphicsEffect(nullptr);
        }
    }
    // The stacking order is rows, then overlay, then the floating copy.
    m_overlay->raise();
    if (m_floating)
        m_floating->raise();
}

// Null for a row outside the laid-out range, so callers must check.
DtReorderableRow *DtReorderableList::row(int index) const {
    const auto found = m_rows.find(index);
    return found == m_rows.end() ? nullptr : found->second;
}

QString DtReorderableList::rowLabel(int index) const {
    return m_options.itemLabel ? m_options.itemLabel(index) : QString();
}

bool DtReorderableList::isRowSelectedForAccessibility(int index) const {
    // An empty selection equals no index, so nothing counts as selected then.
    return m_focused && m_selected == index;
}

// Targets are final indices. Moves that lead nowhere are left out, and so are jumps a single step
// already makes: in a list of four, row 1 offers up to 0, down to 2 and end at 3, but not start.
std::vector<DtReorderableList::RowAction> DtReorderableList::rowActions(int i) const {
    std::vector<RowAction> actions;
    if (i > 0)
        actions.push_back({m_options.texts.moveUp, i - 1});
    if (i < m_itemCount - 1)
        actions.push_back({m_options.texts.moveDown, i + 1});
    if (i > 1)
        actions.push_back({m_options.texts.moveToStart, 0});
    if (i < m_itemCount - 2)
        actions.push_back({m_options.texts.moveToEnd, m_itemCount - 1});
    return actions;
}

void DtReorderableList::selectIndex(int index) {
    m_selected = index;
    m_overlay->update();
    // Comes before the lookup below: scrolling creates the row, and without a row there would be
    // nothing to announce.
    ensureRowVisible(index);
    if (DtReorderableRow *r = row(index)) {
        QAccessibleEvent event(r, QAccessible::Selection);
        QAccessible::updateAccessibility(&event);
    }
}

// Scrolls as little as possible and not at all for a row in full view. In a viewport 200 high at
// offset 0, row 6 ends at 280, so the offset becomes 80.
void DtReorderableList::ensureRowVisible(int index) {
    const int top = index * kRow;
    const int bottom = top + kRow;
    const int visibleTop = scrollOffset();
    const int visibleBottom = visibleTop + m_scroll->viewport()->height();
    if (top < visibleTop)
        setScrollOffset(top);
    else if (bottom > visibleBottom)
        setScrollOffset(bottom - m_scroll->viewport()->height());
}

// The target is the item's index after the move. A target outside the list is ignored, which is
// how Alt+Up on the first row ends.
void DtReorderableList::moveItem(int from, int to) {
    if (from == to || to < 0 || to >= m_itemCount)
        return;
    // The callback may delete the list; the guarded pointer tells before the selection is touched.
    QPointer<DtReorderableList> self(this);
    if (m_options.onReorder)
        m_options.onReorder(from, to);
    if (self)
        selectIndex(to);
}

// One row less than fits, so that a row of the old page stays in view: 400 px hold ten rows and
// give 9. Before the list is shown a fixed 10 is used.
int DtReorderableList::pageSize() const {
    if (!isVisible() || m_scroll->viewport()->height() <= 0)
        return 10;
    return std::max(1, m_scroll->viewport()->height() / kRow - 1);
}

// The nearest row boundary, from 0 above the first row to the item count below the last. A pointer
// at 95 without scrolling gives 95 / 40 = 2.375, so slot 2.
int DtReorderableList::dropSlot() const {
    const int slot = static_cast<int>(std::lround((m_dragPointerY + scrollOffset()) / kRow));
    return std::clamp(slot, 0, m_itemCount);
}

bool DtReorderableList::showsDropIndicator() const {
    if (!m_dragIndex)
        return false;
    const int slot = dropSlot();
    // The boundaries on both sides of the dragged row leave it where it is: for row 3 these are
    // slots 3 and 4.
    return slot != *m_dragIndex && slot != *m_dragIndex + 1;
}

// Returns whether the key was used. Unused keys are passed on by keyPressEvent, so an enclosing
// widget can still react to them.
bool DtReorderableList::handleKey(QKeyEvent *event) {
    const auto mods = event->modifiers();
    if ((mods & (Qt::MetaModifier | Qt::ControlModifier)) || m_itemCount == 0)
        return false;
    const int key = event->key();
    if (mods & Qt::AltModifier) {
        if (!m_selected || (key != Qt::Key_Up && key != Qt::Key_Down))
            return false;
        const int s = *m_selected;
        // Consumed even at the ends of the list, where moveItem refuses the target.
        moveItem(s, key == Qt::Key_Up ? s - 1 : s + 1);
        return true;
    }
    const int last = m_itemCount - 1;
    const std::optional<int> s = m_selected;
    std::optional<int> next;
    switch (key) {
    case Qt::Key_Down:
        next = s ? std::min(last, *s + 1) : 0;
        break;
    case Qt::Key_Up:
        next = s ? std::max(0, *s - 1) : 0;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = last;
        break;
    case Qt::Key_PageDown:
        // Counting from -1 without a selection lands on the last row of the first page: a page of
        // 9 selects row 8.
        next = std::min(last, s.value_or(-1) + pageSize());
        break;
    case Qt::Key_PageUp:
        next = std::max(0, s.value_or(0) - pageSize());
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without a selected row the key stays free for others, such as a dialog's default button.
        if (!s)
            return false;
        if (m_options.onActivate)
            m_options.onActivate(*s);
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (!s)
            return false;
        // The selection is left alone here; setItemCount corrects it when the owner reports the
        // smaller count.
        if (m_options.onDelete)
            m_options.onDelete(*s);
        return true;
    default:
        return false;
    }
    // next is set by now, since the other branches have returned.
    selectIndex(*next);
    return true;
}

void DtReorderableList::keyPressEvent(QKeyEvent *event) {
    if (m_dragIndex && event->key() == Qt::Key_Escape) {
        cancelDrag();
        event->accept();
        return;
    }
    if (handleKey(event))
        event->accept();
    else
        event->ignore();
}

bool DtReorderableList::event(QEvent *event) {
    // Escape during a drag is the drag's, never an enclosing dialog's.
    if (event->type() == QEvent::ShortcutOverride && m_dragIndex &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Accepting the override makes Qt send the key as an ordinary press, which keyPressEvent
        // turns into cancelDrag.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void DtReorderableList::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    // Tab lands on a row, so the ring shows where the keyboard is and Alt+arrows move it.
    const Qt::FocusReason reason = event->reason();
    // Shift+Tab enters at the last row. An existing selection is kept, and a mouse click selects
    // its own row in tap.
    if (!m_selected && m_itemCount > 0 &&
        (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
        selectIndex(reason == Qt::TabFocusReason ? 0 : m_itemCount - 1);
    m_focused = true;
    m_overlay->update();
}

void DtReorderableList::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    m_focused = false;
    m_overlay->update();
}

// Only notes the row; whether it becomes a tap or a drag is decided by the moves and the release.
// A press below the last row clears the note, so nothing follows from it.
void DtReorderableList::pointerPressed(QPoint canvasPos, quint64) {
    const int index = canvasPos.y() / kRow;
    if (index < 0 || index >= m_itemCount) {
        m_pressIndex.reset();
        return;
    }
    m_pressIndex = index;
    m_pressPos = canvasPos;
}

void DtReorderableList::pointerMoved(QPoint canvasPos) {
    if (m_dragIndex) {
        m_dragPointerY = canvasPos.y() - scrollOffset();
        placeFloating();
        m_overlay->update();
        return;
    }
    if (m_pressIndex &&
        (canvasPos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Starts from the press position, not the current one, so that the copy hangs at the point
        // where the row was grabbed despite the distance already moved.
        beginDrag(*m_pressIndex, m_pressPos);
        m_dragPointerY = canvasPos.y() - scrollOffset();
        placeFloating();
        m_overlay->update();
    }
}

void DtReorderableList::pointerReleased(QPoint canvasPos, quint64 timestamp) {
    if (m_dragIndex) {
        m_dragPointerY = canvasPos.y() - scrollOffset();
        drop();
        m_pressIndex.reset();
        return;
    }
    if (m_pressIndex) {
        const int index = *m_pressIndex;
        m_pressIndex.reset();
        // A release over another row is no tap, even if the drag distance was not reached.
        if (canvasPos.y() / kRow == index)
            tap(index, timestamp);
    }
}

void DtReorderableList::tap(int index, quint64 timestamp) {
    setFocus(Qt::MouseFocusReason);
    selectIndex(index);
    // Both taps must hit the same row in time. The memory is cleared on success, so a third quick
    // tap starts a new pair instead of activating again.
    if (m_lastTapIndex == index && timestamp - m_lastTapTime <= kDoubleTapMs) {
        m_lastTapIndex.reset();
        if (m_options.onActivate)
            m_options.onActivate(index);
        return;
    }
    m_lastTapIndex = index;
    m_lastTapTime = timestamp;
}

void DtReorderableList::beginDrag(int index, QPoint canvasPos) {
    if (!isVisible() || m_scroll->viewport()->height() <= 0)
        return;
    const double y = canvasPos.y() - scrollOffset();
    m_dragIndex = index;
    m_dragPointerY = y;
    // The distance from the row's top to the pointer: a press at canvas height 95 in row 2 gives
    // 95 - 80 = 15.
    m_grabOffset = y + scrollOffset() - index * kRow;
    m_selected = index;
    // A drag between two taps must not let them count as a double tap.
    m_lastTapIndex.reset();
    // The second argument tells the builder that this is the floating copy and not the row in the
    // list.
    QWidget *content = m_options.itemBuilder ? m_options.itemBuilder(index, true) : new QWidget;
    m_floating = new FloatingBox(content ? content : new QWidget, m_scroll->viewport());
    m_floating->show();
    // The rows under the pointer come and go while it scrolls; the canvas
    // keeps the pointer until the drag ends.
    m_canvas->grabMouse();
    setFocus(Qt::MouseFocusReason);
    // Reset together with the clock, so that the first tick measures from the start of this drag.
    m_lastTickMs = 0;
    m_scrollCarry = 0;
    m_tickClock.start();
    if (!m_ticker.isActive())
        m_ticker.start();
    layoutRows();
    placeFloating();
    m_overlay->update();
}

// The copy moves vertically only and keeps the grab point under the pointer: 95 - 15 puts its top
// at 80.
void DtReorderableList::placeFloating() {
    if (!m_floating || !m_dragIndex)
        return;
    m_floating->setGeometry(0, static_cast<int>(std::lround(m_dragPointerY - m_grabOffset)),
                            m_scroll->viewport()->width(), kRow);
    m_floating->raise();
}

void DtReorderableList::drop() {
    if (!m_dragIndex)
        return;
    const int from = *m_dragIndex;
    int to = dropSlot();
    // Slots count the dragged row too, while the result is an index after its removal. Row 1
    // dropped in slot 4 ends at 3; row 3 dropped in slot 1 ends at 1.
    if (to > from)
        to -= 1;
    // Ends the drag before the owner's code runs, so the mouse is released and the copy gone even
    // if the callback opens a dialog or deletes the list. The indices must be read before this,
    // since it clears the drag.
    endDrag();
    if (to != from && to >= 0 && to < m_itemCount) {
        QPointer<DtReorderableList> self(this);
        if (m_options.onReorder)
            m_options.onReorder(from, to);
        if (self)
            selectIndex(to);
    }
}

// Reports no move; the row that was dragged stays selected.
void DtReorderableList::cancelDrag() {
    endDrag();
}

// Shared by drop, cancel and a shrinking list; without a drag it does nothing.
void DtReorderableList::endDrag() {
    if (!m_dragIndex)
        return;
    m_ticker.stop();
    m_canvas->releaseMouse();
    m_dragIndex.reset();
    // With the button still held after Escape, the next move would otherwise begin another drag.
    m_pressIndex.reset();
    delete m_floating;
    m_floating = nullptr;
    // Comes after the reset of the drag index, so that the row loses its dimming.
    layoutRows();
    m_overlay->update();
}

void DtReorderableList::autoScrollBy(double seconds) {
    if (!m_dragIndex || !isVisible())
        return;
    const double speed = dtAutoScrollSpeed(m_dragPointerY, m_scroll->viewport()->height());
    if (speed == 0)
        return;
    // Offsets are whole pixels; the fraction a slow tick leaves is carried over.
    const int offset = scrollOffset();
    const double wanted = offset + m_scrollCarry + speed * seconds;
    const double clamped = std::clamp(wanted, double(m_scroll->verticalScrollBar()->minimum()),
                                      double(maxScrollOffset()));
    // At 450 px/s a 16 ms tick wants 7.2 px: down from 100 it goes to 107 and carries 0.2. Upwards
    // it wants 92.8, goes to 92 and carries 0.8, so rounding down favours neither direction over
    // time. At either end the carry becomes 0.
    const int next = static_cast<int>(std::floor(clamped));
    m_scrollCarry = clamped - next;
    if (next != offset)
        setScrollOffset(next);
}

} // namespace qn
