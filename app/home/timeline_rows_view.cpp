/*
 * Feeds the timeline's rows to a Qt list and draws them at places worked out by the owning
 * TimelineListView. The model turns a new row list into insert, remove and change signals, or a
 * reset when no old row survives, keeping its count right at every signal. The view takes row
 * tops, heights and hit tests from the owner instead of QListView's layout, so both must agree on
 * row numbers, with the loading row counted last. Painting walks the exposed rows and hands them
 * to the delegate, which keeps texts by row pointer.
 */
#include "app/home/timeline_rows_view.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <unordered_map>

#include "app/home/timeline_list_view.h"
#include "app/home/timeline_pieces.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_delegates.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/keyboard_mode.h"

namespace qn {

// --- model ---------------------------------------------------------------------------

int TimelineRowsModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_rows->size()) + (m_hasMore ? 1 : 0);
}

const TimelineRow *TimelineRowsModel::rowAt(int i) const {
    // Null is how the loading row is told apart: with 20 rows and more to load there are 21 items,
    // and item 20 gets no text from data and a placeholder from the delegate.
    if (i < 0 || i >= static_cast<int>(m_rows->size()))
        return nullptr;
    return (*m_rows)[static_cast<std::size_t>(i)].get();
}

QVariant TimelineRowsModel::data(const QModelIndex &index, int role) const {
    const TimelineRow *row = rowAt(index.row());
    if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole)
        return row && describe ? describe(*row) : QString();
    return {};
}

TimelineRowsUpdate TimelineRowsModel::setRows(std::shared_ptr<const TimelineRowList> rows,
                                              bool hasMore) {
    const auto windows = TimelineRowList::differences(*m_rows, *rows);
    return setRows(std::move(rows), hasMore, windows);
}

TimelineRowsUpdate TimelineRowsModel::setRows(std::shared_ptr<const TimelineRowList> rows,
                                              bool hasMore,
                                              const std::vector<TimelineRowList::Window> &windows) {
    // Compares the identity of the lists, not their contents. This works because the caller's own
    // pointer is stored at the end, not the copies pieced together on the way.
    if (rows == m_rows && hasMore == m_hasMore)
        return TimelineRowsUpdate::none;
    std::size_t replaced = 0;
    for (const auto &w : windows)
        replaced += w.oldTo - w.oldFrom;
    // Every old row lies in some window, so nothing is left for the view to keep its place by.
    // With 3 old rows, one window over all of them sums to 3 and resets; an empty list receiving
    // its first rows gives 0 == 0 and resets too. An empty list that stays empty has no windows
    // and goes on.
    if (replaced == m_rows->size() && !windows.empty()) {
        beginResetModel();
        m_rows = std::move(rows);
        m_hasMore = hasMore;
        ++m_resets;
        endResetModel();
        return TimelineRowsUpdate::reset;
    }
    // The loading row goes first and comes back last; the windows go from the bottom up,
    // so the places above each one are still the old ones.
    if (m_hasMore && !hasMore) {
        // The flag changes between begin and end because rowCount reads it, and Qt expects the
        // count to change exactly there. The same holds for m_rows in the steps below.
        const int at = int(m_rows->size());
        beginRemoveRows({}, at, at);
        m_hasMore = false;
        endRemoveRows();
    }
    const auto sameKinds = [](const TimelineRowList &a, std::size_t from, const TimelineRowList &b,
                              std::size_t bFrom, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (a[from + i]->index() != b[bFrom + i]->index())
                return false;
        return true;
    };
    // Take windows 2..3 becoming 2..5 and 10..11 becoming 12..13, ends excluded. Row 10 is
    // replaced first, while it still is row 10; after the other window it would stand at 12. The
    // new places index the final list, so they need no adjusting.
    for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
        const std::size_t oldCount = w->oldTo - w->oldFrom;
        const std::size_t newCount = w->newTo - w->newFrom;
        std::vector<TimelineRowPtr> items;
        items.reserve(newCount);
        for (auto it = rows->iteratorAt(w->newFrom); items.size() < newCount; ++it)
            items.push_back(*it);
        if (oldCount == newCount && sameKinds(*m_rows, w->oldFrom, *rows, w->newFrom, newCount)) {
            // Rows of the same heights in their places: only their contents changed.
            m_rows = std::make_shared<const TimelineRowList>(
                m_rows->replaced(w->oldFrom, w->oldTo, std::move(items)));
            emit dataChanged(index(int(w->oldFrom)), index(int(w->oldTo - 1)));
            continue;
        }
        // Other counts or kinds become a removal and then an insertion at the same place. When the
        // old window 4..6, end excluded, gives way to three rows, rows 4 and 5 are removed and
        // rows 4 to 6 inserted.
        if (oldCount > 0) {
            beginRemoveRows({}, int(w->oldFrom), int(w->oldTo - 1));
            m_rows =
                std::make_shared<const TimelineRowList>(m_rows->replaced(w->oldFrom, w->oldTo, {}));
            endRemoveRows();
        }
        if (newCount > 0) {
            beginInsertRows({}, int(w->oldFrom), int(w->oldFrom + newCount - 1));
            m_rows = std::make_shared<const TimelineRowList>(
                m_rows->replaced(w->oldFrom, w->oldFrom, std::move(items)));
            endInsertRows();
        }
    }
    // The same rows, kept as the controller's own list.
    m_rows = std::move(rows);
    // Done once the final list is in, so the loading row's index is the new size. If it was shown
    // before and still is, the edits above have simply pushed it along.
    if (!m_hasMore && hasMore) {
        const int at = int(m_rows->size());
        beginInsertRows({}, at, at);
        m_hasMore = true;
        endInsertRows();
    }
    return TimelineRowsUpdate::changed;
}

// --- delegate ------------------------------------------------------------------------

class TimelineRowDelegate final : public QStyledItemDelegate {
public:
    explicit TimelineRowDelegate(TimelineListView *owner, TimelineRowsView *view)
        : QStyledItemDelegate(view)
        , m_owner(owner)
        , m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override {
        ++m_view->m_measured;
        return QSize(1, static_cast<int>(m_owner->rowHeightAt(index.row())));
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        ++m_view->m_painted;
        m_owner->rowPainted(index.row());
        const QRectF rect = QRectF(option.rect).adjusted(4, 0, -4, 0);
        const TimelineRow *row = m_owner->model()->rowAt(index.row());
        // One painter serves all the rows of a paint event, so pen, brush and hints set for this
        // row are put back before the next.
        p->save();
        if (!row) {
            // The loading row at the end: one placeholder bar.
            const ThemePalette palette = themePaletteOf(m_view);
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(palette.skeletonBase());
            p->drawRoundedRect(
                QRectF(rect.left() + 8, rect.center().y() - 6, rect.width() * 0.6, 12), 4, 4);
        } else if (const auto *header = std::get_if<TimelineDayHeaderRow>(row)) {
            const auto app = appLocalizationsOf(m_view);
            const auto core = quillnestCoreLocalizationsOf(m_view);
            if (app && core) {
                const RowTexts &texts = textsOf(index.row(), [&] {
                    RowTexts made;
                    made.dayTitle =
                        timelineDayTitle(header->group.day, m_owner->todayDate(), *app, *core);
                    return made;
                });
                paintDayHeader(*p, m_view, rect, texts.dayTitle);
            }
        } else {
            const auto &entry = std::get<TimelineEntryRow>(*row).entry;
            // The reference points into the text cache. It holds until the cache is cleared, which
            // can only happen in a later textsOf call, after this row is painted.
            const EntryRowTexts &texts =
                textsOf(index.row(), [&] {
                    const auto app = appLocalizationsOf(m_view);
                    RowTexts made;
                    made.entry = entryRowTexts(entry, app ? app->untitled() : QString(),
                                               app ? app->localeName() : QString(),
                                               timeFormatOf(m_view) == TimeFormat::half);
                    return made;
                }).entry;
            const bool selected = m_owner->openEntryId() == entry.entry.id;
            EntryRowPaint state;
            state.selected = selected;
            state.hovered = m_view->m_hoverRow == index.row();
            state.focusRing =
                selected && m_view->hasFocus() && ensureKeyboardModeObservers().value();
            paintEntryRow(*p, m_view, rect, entry, texts, state);
        }
        p->restore();
    }

private:
    // What a row shows, made once while the list holds the row: a frame (a scroll, a
    // dialog's reveal over the list) then formats no times or dates and splits no texts
    // for the rows it paints again. The row is kept with its texts, so its address never
    // stands for another row.
    struct RowTexts {
        TimelineRowPtr row;
        EntryRowTexts entry;
        QString dayTitle;
    };
    static constexpr std::size_t kKeptTexts = 512;

    // The index must be that of a real row, as it is used unchecked; paint gets here only after
    // ruling out the loading row. Nothing is invalidated for an edited entry: rows are immutable,
    // so an edit arrives as a new pointer and misses the cache.
    template <class Make> const RowTexts &textsOf(int index, Make make) const {
        const auto app = appLocalizationsOf(m_view);
        // Holds what the texts depend on besides the row: locale, the untitled label, the 12 or 24
        // hour clock, and today's date, so that a cached day title does not outlive midnight.
        const QString key =
            QStringList{app ? app->localeName() : QString(), app ? app->untitled() : QString(),
                        timeFormatOf(m_view) == TimeFormat::half ? QStringLiteral("12")
                                                                 : QStringLiteral("24"),
                        m_owner->todayDate().toString(Qt::ISODate)}
                .join(QChar(0x1f));
        // The limit drops everything at once, even when the wanted row is cached: with 512 kept,
        // the next call starts from empty. It also bounds how many rows already gone from the list
        // are kept alive by their texts.
        if (key != m_textsKey || m_texts.size() >= kKeptTexts) {
            m_texts.clear();
            m_textsKey = key;
        }
        const TimelineRowList &rows = m_owner->model()->rows();
        const TimelineRowPtr &row = rows[static_cast<std::size_t>(index)];
        const auto found = m_texts.find(row.get());
        if (found != m_texts.end())
            return found->second;
        RowTexts made = make();
        made.row = row;
        return m_texts.emplace(row.get(), std::move(made)).first->second;
    }

    TimelineListView *m_owner;
    TimelineRowsView *m_view;
    mutable std::unordered_map<const TimelineRow *, RowTexts> m_texts;
    mutable QString m_textsKey;
};

// --- list ----------------------------------------------------------------------------

TimelineRowsView::TimelineRowsView(TimelineListView *owner)
    : QListView(owner)
    , m_owner(owner) {
    setObjectName(QStringLiteral("timeline-list"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hidden but still in charge of scrolling: verticalOffset reads this bar's value and
    // updateGeometries sets its range.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setItemDelegate(new TimelineRowDelegate(owner, this));
    // The rings show while the user works with the keyboard.
    connect(&ensureKeyboardModeObservers(), &KeyboardMode::changed, this,
            [this] { viewport()->update(); });
}

void TimelineRowsView::doItemsLayout() {
    // The places are known already: only the scroll range and the paint follow.
    QAbstractItemView::doItemsLayout();
}

void TimelineRowsView::updateGeometries() {
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    QScrollBar *bar = verticalScrollBar();
    if (geometry().isEmpty() || rows <= 0) {
        bar->setRange(0, 0);
    } else {
        bar->setSingleStep(static_cast<int>(m_owner->rowHeightAt(0)));
        bar->setPageStep(viewport()->height());
        // 5000 pixels of rows in a 600 pixel viewport scroll from 0 to 4400; rows shorter than the
        // viewport give 0 instead of a negative end.
        bar->setRange(
            0, std::max(0, static_cast<int>(m_owner->contentsHeight()) - viewport()->height()));
    }
    horizontalScrollBar()->setRange(0, 0);
    // Skips QListView's own version, which would set the range again from a layout that is not
    // used here.
    QAbstractItemView::updateGeometries();
}

int TimelineRowsView::verticalOffset() const {
    return verticalScrollBar()->value();
}

// In viewport coordinates: a row at 1200 with the list scrolled by 1000 gets y 200. An index that
// is not a row of this list gives an invalid rect, which scrollTo takes as nothing to do.
QRect TimelineRowsView::visualRect(const QModelIndex &index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0 ||
        index.row() >= model()->rowCount(rootIndex()))
        return {};
    return QRect(0, static_cast<int>(m_owner->rowTopAt(index.row())) - verticalOffset(),
                 viewport()->width(), static_cast<int>(m_owner->rowHeightAt(index.row())));
}

QModelIndex TimelineRowsView::indexAt(const QPoint &point) const {
    if (!model() || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const auto row = m_owner->modelRowAtOffset(point.y() + verticalOffset());
    if (!row || *row >= model()->rowCount(rootIndex()))
        return {};
    return model()->index(*row, 0, rootIndex());
}

void TimelineRowsView::scrollTo(const QModelIndex &index, ScrollHint hint) {
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    const QRect area = viewport()->rect();
    if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
        return;
    }
    const int top = rect.top() + verticalOffset();
    int value = verticalOffset();
    // With a 600 pixel viewport at offset 300, a 60 pixel row at 1000 lies below the view.
    // EnsureVisible moves to 1000 + 60 - 600 = 460, just enough to show it; PositionAtCenter goes
    // to 1000 - 270 = 730. The bar clamps values beyond its range.
    switch (hint) {
    case EnsureVisible:
        if (rect.top() < area.top())
            value = top;
        else if (rect.bottom() > area.bottom())
            value = top + rect.height() - area.height();
        break;
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = top + rect.height() - area.height();
        break;
    case PositionAtCenter:
        value = top - (area.height() - rect.height()) / 2;
        break;
    }
    verticalScrollBar()->setValue(value);
}

void TimelineRowsView::paintEvent(QPaintEvent *event) {
    if (QAbstractItemDelegate *delegate = itemDelegate(); delegate && model()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        // Lives only inside this block: the ring below opens a second painter on the viewport, and
        // Qt allows one active painter per widget.
        QPainter painter(viewport());
        const QRect area = event->rect();
        const int rows = model()->rowCount(rootIndex());
        const QStyle::State state = option.state;
        // Stops at the first row beginning below the exposed area, so the cost follows that area
        // and not the length of the list. When no row is found at the top, nothing is painted.
        for (auto row = m_owner->modelRowAtOffset(area.top() + verticalOffset());
             row && *row < rows; ++*row) {
            const QModelIndex index = model()->index(*row, 0, rootIndex());
            option.rect = visualRect(index);
            if (option.rect.top() > area.bottom())
                break;
            option.state = state;
            delegate->paint(&painter, option, index);
        }
    }
    // The ring is on the open row; while none of the loaded rows is open, round the list.
    if (!hasFocus() || !ensureKeyboardModeObservers().value())
        return;
    if (m_owner->openEntryIsLoaded())
        return;
    QPainter p(viewport());
    paintFocusRing(p, QRectF(viewport()->rect()).adjusted(2, 1, -2, -1),
                   focusRing(this, tokens::kControlRadius));
}

void TimelineRowsView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    // The rows are drawn again whole at every step, the ring round the list with them. The
    // viewport draws no background of its own, so it is never scrolled by copying pixels
    // anyway; and a fast run of wheel steps across a page's arrival left bands of earlier
    // frames on the screen until the pointer moved, through Qt's own scroll of the view.
    viewport()->update();
}

void TimelineRowsView::keyPressEvent(QKeyEvent *event) {
    if (m_owner->handleTimelineKey(event)) {
        event->accept();
        return;
    }
    // Unhandled keys go on to the parent widget. QListView's own key handling is not called, so Qt
    // moves no current index and starts no keyboard search.
    event->ignore();
}

void TimelineRowsView::focusInEvent(QFocusEvent *event) {
    QListView::focusInEvent(event);
    viewport()->update();
}

void TimelineRowsView::focusOutEvent(QFocusEvent *event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

void TimelineRowsView::mousePressEvent(QMouseEvent *event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // A press on a row stops here and does not reach QListView. rowCount includes the loading row,
    // so openRow can get a row for which rowAt is null.
    if (event->button() == Qt::LeftButton && index.isValid()) {
        setFocus(Qt::MouseFocusReason);
        m_owner->openRow(index.row());
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void TimelineRowsView::contextMenuEvent(QContextMenuEvent *event) {
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        m_owner->openMenuAt(index.row(), event->globalPos());
    event->accept();
}

void TimelineRowsView::mouseMoveEvent(QMouseEvent *event) {
    // An invalid index has row -1, the same value that stands for no hover, so moving off the rows
    // into empty space needs no case of its own.
    const int row = indexAt(event->position().toPoint()).row();
    if (row != m_hoverRow) {
        m_hoverRow = row;
        viewport()->update();
    }
    QListView::mouseMoveEvent(event);
}

void TimelineRowsView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                   const QList<int> &roles) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void TimelineRowsView::leaveEvent(QEvent *event) {
    m_hoverRow = -1;
    viewport()->update();
    QListView::leaveEvent(event);
}

} // namespace qn
