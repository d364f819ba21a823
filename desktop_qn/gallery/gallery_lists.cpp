/*
 * Fills one gallery column with samples of the kit's row, list and input controls.
 * addListsSections runs once for each column that KitGallery builds and appends its sections from
 * top to bottom, each in a holder widget that section() returns. Many samples react to input:
 * their callbacks write the reported value back into the control or into the data behind it. Data
 * that such a callback needs after the function has returned is captured by value or through a
 * shared pointer. DayGrid and ManyRows are painted by hand to serve as content for the grid
 * navigation and the scrollbar.
 */
#include "desktop_qn/gallery/gallery_lists.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_collapsible_section.h"
#include "desktop_qn/dt_count_badge.h"
#include "desktop_qn/dt_empty_state.h"
#include "desktop_qn/dt_grid_navigation.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_inline_editable.h"
#include "desktop_qn/dt_list_row.h"
#include "desktop_qn/dt_nav_item.h"
#include "desktop_qn/dt_reorderable_list.h"
#include "desktop_qn/dt_resize_handle.h"
#include "desktop_qn/dt_scrollbar.h"
#include "desktop_qn/dt_select.h"
#include "desktop_qn/dt_settings_dialog.h"
#include "desktop_qn/dt_settings_layout.h"
#include "desktop_qn/dt_sidebar.h"
#include "desktop_qn/dt_sidebar_card.h"
#include "desktop_qn/dt_sidebar_item.h"
#include "desktop_qn/dt_skeleton_list.h"
#include "desktop_qn/dt_time_field.h"
#include "desktop_qn/dt_virtual_list.h"
#include "desktop_qn/gallery/gallery_caption.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

#include <QAbstractScrollArea>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>

namespace qn {

namespace {
using S = DtInteractionState;

using gallery::Caption;
using gallery::section;

// A month of 31 day cells, seven to a row, with the current one marked.
class DayGrid : public QWidget {
public:
    // Zero-based index of the marked cell, one less than the number painted in it. A plain field:
    // whoever changes it must also call update(). When empty, it equals no index and no cell is
    // marked.
    std::optional<int> current;
    // Seven columns of 30 px and five rows of 24 px, 210 by 120. The fifth row is needed because
    // 31 days fill four rows and leave three cells.
    QSize sizeHint() const override { return {7 * 30, 5 * 24}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette palette = themePaletteOf(this);
        for (int i = 0; i < 31; ++i) {
            // Column is the remainder and row the quotient of the division by 7. Index 23 falls in
            // column 2 and row 3, so its cell starts at x 60, y 72. A cell is 2 px smaller than
            // its 30 by 24 pitch, which leaves the gap between neighbours.
            const QRectF cell((i % 7) * 30, (i / 7) * 24, 28, 22);
            if (current == i) {
                p.setPen(Qt::NoPen);
                p.setBrush(selectedTint(palette));
                p.drawRoundedRect(cell, 4, 4);
            }
            paintStyledText(p, cell, QString::number(i + 1),
                            captionStyle(this).withColour(palette.text).withTabularFigures(),
                            Qt::AlignCenter);
        }
        // Focus on the parent counts too, so the ring shows when a wrapping widget holds the
        // keyboard focus. The grid must therefore have a parent by the time it is painted.
        if (hasFocus() || parentWidget()->hasFocus())
            paintFocusRing(p, QRectF(rect()), focusRing(this, 4));
    }
};

// 100,000 rows of 28 px, painted from the offset alone.
class ManyRows : public QAbstractScrollArea {
public:
    // The content is kRows * kRow = 2,800,000 px high, which fits an int. Raising either constant
    // has to keep that product, and the offsets up to it, within the int range.
    static constexpr int kRows = 100000;
    static constexpr int kRow = 28;
    ManyRows() {
        setFrameShape(QFrame::NoFrame);
        // The viewport leaves its background unfilled, so the column behind shows between the
        // rows.
        viewport()->setAutoFillBackground(false);
    }
    QSize sizeHint() const override { return {300, 200}; }

protected:
    // The range depends on the viewport's height, so it is set again on each resize. With a 200 px
    // viewport the largest offset is 2,799,800, which puts the last row's lower edge at the
    // bottom. A page step is one viewport and a single step is one row.
    void resizeEvent(QResizeEvent *) override {
        verticalScrollBar()->setRange(0, kRows * kRow - viewport()->height());
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(kRow);
    }
    // Nothing is moved on a scroll. The whole viewport is repainted and paintEvent reads the new
    // offset from the scroll bar.
    void scrollContentsBy(int, int) override { viewport()->update(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(viewport());
        const int offset = verticalScrollBar()->value();
        const ThemePalette palette = themePaletteOf(this);
        // Starts at the row that the top edge cuts through and stops at the first one below the
        // viewport, so the cost depends on the height shown and not on kRows. At offset 2810 in a
        // 200 px viewport it paints rows 100 to 107; row 100 starts at y -10 and is partly
        // clipped.
        for (int i = offset / kRow; i * kRow < offset + viewport()->height() && i < kRows; ++i) {
            const QRectF row(8, i * kRow - offset, viewport()->width() - 16, kRow);
            paintStyledText(p, row, QStringLiteral("Entry %1").arg(i + 1),
                            bodyStyle(this).withColour(palette.text));
        }
    }
};

std::shared_ptr<const DesktopQnLocalizations> texts() {
    return desktopQnLocalizationsOf(nullptr);
}
} // namespace

// Each widget is created without a parent and gets one when a layout or a containing control takes
// it. The column's layout must already be installed on a widget, so that the new sections belong
// to that widget and are deleted with it.
void addListsSections(QVBoxLayout *column, QWidget *page) {
    // Held by shared pointer because buildLayout copies it into the settings button's callback,
    // which still needs the strings after this function has returned.
    const auto t = texts();

    // Rows: list rows, sidebar items, nav items, each in rest, hovered,
    // focused and selected.
    auto *rows = section(column, QStringLiteral("Rows, sidebar items, nav items"));
    auto *grid = new QGridLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    // One entry per grid row. The empty flag set is the resting look, and an entry may combine
    // flags, as the last one does.
    const struct {
        const char *name;
        DtInteractionStates states;
    } forced[] = {{"rest", {}},
                  {"hovered", S::hovered},
                  {"focused", S::focused},
                  {"selected", S::selected},
                  {"selected pressed", S::selected | S::pressed}};
    // Both the grid row and, below, the source of the sample counts.
    int r = 0;
    for (const auto &f : forced) {
        auto *row = new DtListRow(QStringLiteral("Summer trip"));
        row->setLeadingIcon(QnIcons::calendar);
        row->setSubtitle(QStringLiteral("3 entries · 12 photos"));
        row->setOnTap([] {});
        // Selection is set as the control's own property and again as a forced state. testFlag
        // also finds it in a combination, so "selected pressed" sets the property while "hovered"
        // leaves it false.
        row->setSelected(f.states.testFlag(S::selected));
        row->setForcedStates(f.states);
        auto *item = new DtSidebarItem(QStringLiteral("Timeline"), QnIcons::timeline);
        item->setOnTap([] {});
        // The hovered row shows 1200 and the others 12, 14, 15 and 16, so a four-digit count can
        // be compared with two-digit ones.
        item->setCount(r == 1 ? 1200 : 12 + r);
        item->setSelected(f.states.testFlag(S::selected));
        item->setForcedStates(f.states);
        auto *nav = new DtNavItem(
            {QStringLiteral("general"), QStringLiteral("General"), QnIcons::settings2, true, {}});
        nav->setOnActivate([] {});
        nav->setSelected(f.states.testFlag(S::selected));
        nav->setForcedStates(f.states);
        grid->addWidget(new Caption(QString::fromLatin1(f.name)), r, 0);
        grid->addWidget(row, r, 1);
        grid->addWidget(item, r, 2);
        grid->addWidget(nav, r, 3);
        ++r;
    }
    // The loop leaves r at 5, so the samples that do not follow the forced states share the grid
    // row right below.
    auto *plainRow = new DtListRow(QStringLiteral("A row with a trailing button"));
    plainRow->setOnTap([] {});
    auto *trailing = new DtIconButton(QnIcons::trashCan, QStringLiteral("Delete"), 24);
    trailing->setOnPressed([] {});
    plainRow->setTrailing({trailing});
    auto *disabledNav = new DtNavItem({QStringLiteral("sync"), QStringLiteral("Account"),
                                       QnIcons::person, false, QStringLiteral("Sign in first")});
    grid->addWidget(new Caption(QStringLiteral("other")), r, 0);
    grid->addWidget(plainRow, r, 1);
    grid->addWidget(new DtCountBadge(999), r, 2, Qt::AlignLeft);
    grid->addWidget(disabledNav, r, 3);
    // The three control columns share the width 3 : 2 : 2. The caption column has no stretch, so
    // spare width goes to the controls.
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 2);
    grid->setColumnStretch(3, 2);

    // A small sidebar: collapsible sections, a card, the resize handle beside it.
    auto *sidebarHolder = section(column, QStringLiteral("Sidebar, collapsible sections, card"));
    auto *sidebarRow = new QHBoxLayout(sidebarHolder);
    sidebarRow->setContentsMargins(0, 0, 0, 0);
    // Without spacing, the 6 px resize handle lies directly against the sidebar's edge.
    sidebarRow->setSpacing(0);
    const DtCollapseTexts collapse{t->expand(), t->collapse()};
    auto *tags =
        new DtCollapsibleSection(QStringLiteral("Tags"),
                                 {new DtSidebarItem(QStringLiteral("travel"), QnIcons::tags),
                                  new DtSidebarItem(QStringLiteral("family"), QnIcons::tags)},
                                 collapse);
    auto *questions = new DtCollapsibleSection(
        QStringLiteral("Questions"), {new DtSidebarItem(QStringLiteral("hidden"), QnIcons::notes)},
        collapse);
    // Both sections are built the same way, and toggling only this one shows the two collapse
    // states next to each other.
    questions->toggle();
    auto *timeline = new DtSidebarItem(QStringLiteral("Timeline"), QnIcons::timeline);
    timeline->setSelected(true);
    timeline->setOnTap([] {});
    timeline->setCount(128);
    auto *card = new DtSidebarCard(QStringLiteral("Ana Lima"), QStringLiteral("ana@example.org"));
    card->setOnCardTap([](QPoint) {});
    auto *sidebar =
        new DtSidebar({timeline, tags, questions}, card, true, QStringLiteral("Sidebar"));
    sidebar->setFixedSize(240, 300);
    sidebarRow->addWidget(sidebar);
    auto *handle = new DtResizeHandle({}, t->resizePanel());
    handle->setFixedWidth(6);
    sidebarRow->addWidget(handle);
    auto *side = new QVBoxLayout;
    side->addWidget(new Caption(QStringLiteral("Loading placeholders")));
    side->addWidget(new DtSkeletonList(4, t->loading()));
    auto *newEntry = new DtButton(DtButtonKind::primary, QStringLiteral("New entry"));
    newEntry->setOnPressed([] {});
    side->addWidget(new DtEmptyState(QStringLiteral("No entries yet"),
                                     QStringLiteral("Write your first entry to see it here."),
                                     QnIcons::notes, {newEntry}));
    side->addStretch(1);
    // The sidebar and the handle have fixed widths, together 246 px, so the stretch of 1 gives
    // this column the rest of the row.
    sidebarRow->addLayout(side, 1);

    // Grid navigation over a month.
    auto *gridHolder = section(column, QStringLiteral("Grid navigation (click, then arrows)"));
    auto *gridRow = new QHBoxLayout(gridHolder);
    gridRow->setContentsMargins(0, 0, 0, 0);
    auto *days = new DayGrid;
    // The marked day is stored twice, in the painted grid and in the navigation. Both start at
    // index 23, shown as 24, and must be changed together.
    days->current = 23;
    auto *nav = new DtGridNavigation(days, {});
    nav->setCellCount(31);
    nav->setCurrentIndex(23);
    // Keeps both copies of the index in step and then asks for a repaint, because DayGrid does not
    // notice a change to its field. The two widgets are captured as raw pointers, so both must
    // exist whenever the callback runs. The second callback does nothing.
    nav->setCallbacks({[nav, days](int index, bool) {
                           nav->setCurrentIndex(index);
                           days->current = index;
                           days->update();
                       },
                       [](int) {}});
    gridRow->addWidget(nav);
    gridRow->addStretch(1);

    // Inline editing, select and time fields.
    auto *inputs = section(column, QStringLiteral("Inline editing, select, time fields"));
    auto *inputGrid = new QGridLayout(inputs);
    inputGrid->setContentsMargins(0, 0, 0, 0);
    inputGrid->setHorizontalSpacing(12);
    auto *resting = new DtInlineEditable(
        QStringLiteral("travel"),
        {[](const QString &) {}, {}, QStringLiteral("Tag name"), t->doubleClickOrPress()});
    auto *editing = new DtInlineEditable(
        QStringLiteral("family"),
        {[](const QString &) {}, {}, QStringLiteral("Tag name"), t->doubleClickOrPress()});
    // Puts the second sample into its editing look at once, beside the first one at rest. Their
    // callbacks ignore the text that they are given.
    editing->startEditing();
    inputGrid->addWidget(new Caption(QStringLiteral("inline edit")), 0, 0);
    inputGrid->addWidget(resting, 0, 1);
    inputGrid->addWidget(editing, 0, 2);

    // Local to this function: the type only has to tell the three options apart and is not stored
    // outside the select samples.
    enum class Theme { light, dark, system };
    const std::vector<DtSelectOption<Theme>> themeOptions{
        {Theme::light, QStringLiteral("Light")},
        {Theme::dark, QStringLiteral("Dark")},
        {Theme::system, QStringLiteral("Follow the system"), QnIcons::laptop}};
    auto *select = new DtSelect<Theme>;
    select->setOptions(themeOptions);
    select->setValue(Theme::system);
    // Writes the choice back into the select, so the sample shows what was picked. The next select
    // does the same.
    select->setOnChanged([select](const Theme &v) { select->setValue(v); });
    // No setValue call here, so this sample starts with nothing chosen and keeps that look until
    // an option is picked.
    auto *noValue = new DtSelect<Theme>;
    noValue->setOptions(themeOptions);
    noValue->setOnChanged([noValue](const Theme &v) { noValue->setValue(v); });
    // Has a value but no change handler, unlike the two selects before it.
    auto *disabledSelect = new DtSelect<Theme>;
    disabledSelect->setOptions(themeOptions);
    disabledSelect->setValue(Theme::dark);
    // The name lets a lookup by object name find this select. Each gallery column builds one, so
    // the same name occurs once per column.
    select->setObjectName(QStringLiteral("gallery-select"));
    inputGrid->addWidget(new Caption(QStringLiteral("select")), 1, 0);
    inputGrid->addWidget(select, 1, 1, Qt::AlignLeft);
    inputGrid->addWidget(noValue, 1, 2, Qt::AlignLeft);
    inputGrid->addWidget(disabledSelect, 1, 3, Qt::AlignLeft);

    const DtTimeFieldTexts timeTexts{t->hour(), t->minutes(), t->seconds(), t->amOrPm()};
    // Builds one time field that starts at 21:05:30. An hour after noon makes the 12-hour samples
    // differ from the 24-hour ones: 21 reads as 9 in the evening. The enabled argument only
    // decides whether a change handler is attached. Capturing by reference is enough, as the
    // lambda is called only within this function.
    const auto timeField = [&](bool use24, bool seconds, const char *locale, bool enabled) {
        auto *field =
            new DtTimeField({21, 5, 30}, {use24, seconds, QStringLiteral("Time"), timeTexts, {}});
        // Each field gets its own locale, so one page compares several languages whatever locale
        // the program runs in.
        field->setLocale(QLocale(QString::fromLatin1(locale)));
        if (enabled)
            field->setOnChanged([field](DtTimeValue v) { field->setValue(v); });
        return field;
    };
    inputGrid->addWidget(new Caption(QStringLiteral("time 24 h, 12 h en, ja, eo, disabled")), 2, 0);
    auto *times = new QHBoxLayout;
    times->addWidget(timeField(true, true, "de_DE", true));
    times->addWidget(timeField(false, false, "en_US", true));
    times->addWidget(timeField(false, false, "ja_JP", true));
    times->addWidget(timeField(false, false, "eo", true));
    times->addWidget(timeField(true, false, "de_DE", false));
    times->addStretch(1);
    // Spans grid columns 1 to 3, so the five fields do not widen the column that holds the first
    // select.
    inputGrid->addLayout(times, 2, 1, 1, 3);
    inputGrid->setColumnStretch(3, 1);

    // Reorderable list and the scrollbar.
    auto *lists =
        section(column, QStringLiteral("Reorderable list (drag, Alt+Up/Down), scrollbar"));
    auto *listRow = new QHBoxLayout(lists);
    listRow->setContentsMargins(0, 0, 0, 0);
    // The list's callbacks run long after this function has returned. Each captures the shared
    // pointer, so they all read and reorder the same vector and it lives as long as any of them.
    auto questionsList = std::make_shared<std::vector<QString>>(std::vector<QString>{
        QStringLiteral("What made you smile today?"), QStringLiteral("What did you learn?"),
        QStringLiteral("Who did you think of?"), QStringLiteral("What are you grateful for?"),
        QStringLiteral("What would you do again?")});
    // The move callback needs the list's address but is itself an argument of the list's
    // constructor. This shared box starts as null and is filled right after construction. No move
    // may be reported before that, since the callback uses the pointer without a check.
    auto reorderRef = std::make_shared<DtReorderableList *>(nullptr);
    auto *reorder = new DtReorderableList(
        static_cast<int>(questionsList->size()),
        {[questionsList](int i, bool) {
             // Looks the text up by position each time, so a rebuild after a move shows the new
             // order.
             auto *row = new DtListRow((*questionsList)[static_cast<std::size_t>(i)]);
             row->setLeadingIcon(QnIcons::reorderBars);
             // Mouse events pass through the row to the widget beneath it, so that a press on the
             // row can reach the list and begin a drag.
             row->setAttribute(Qt::WA_TransparentForMouseEvents);
             return static_cast<QWidget *>(row);
         },
         [questionsList, reorderRef](int from, int to) {
             // Copied before the erase, which would otherwise leave nothing to insert.
             const QString moved = (*questionsList)[static_cast<std::size_t>(from)];
             questionsList->erase(questionsList->begin() + from);
             // The target index counts positions after the removal. Moving 0 to 2 in A B C D E
             // first leaves B C D E and then gives B C A D E. Moving to 4 inserts at the end. The
             // rebuild must come last, because the rows are made from the vector's order.
             questionsList->insert(questionsList->begin() + to, moved);
             (*reorderRef)->rebuild();
         },
         {},
         {},
         [questionsList](int i) { return (*questionsList)[static_cast<std::size_t>(i)]; },
         QStringLiteral("Guiding questions"),
         {t->moveUp(), t->moveDown(), t->moveToStart(), t->moveToEnd()}});
    *reorderRef = reorder;
    // Exactly high enough for the five questions above. The factor has to change along with their
    // number.
    reorder->setFixedSize(280, 5 * DtReorderableList::kRowExtent);
    reorder->selectIndex(1);
    listRow->addWidget(reorder);
    auto *many = new ManyRows;
    many->setFixedSize(260, 200);
    // The label turns the scroll offset into the number of the topmost row with the same
    // arithmetic as ManyRows: offset 2810 gives 100 + 1, "Entry 101", which is the first row
    // painted there. A change to the row height or the numbering has to keep the two alike.
    new DtScrollbar(many, {true, [](int offset) {
                               return QStringLiteral("Entry %1").arg(offset / ManyRows::kRow + 1);
                           }});
    listRow->addWidget(many);
    // A virtual list of 10,000 rows: a row widget only for each row in view, the second
    // one selected and the fourth hovered.
    auto *virtualScroll = new QScrollArea;
    virtualScroll->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area set the list's width, so the rows follow the viewport.
    virtualScroll->setWidgetResizable(true);
    auto *virtualRows = new DtVirtualList(
        {.createRow = [](QWidget *parent) -> QWidget * { return new DtListRow({}, parent); },
         .bindRow =
             [](QWidget *w, int index) {
                 // The cast holds because createRow above makes nothing but DtListRow.
                 auto *row = static_cast<DtListRow *>(w);
                 row->setTitle(QStringLiteral("Tag %1").arg(index + 1));
                 // Every property is set for every index, also in the ordinary case, and nullopt
                 // takes a forced state away. A widget that showed index 1 or 3 before therefore
                 // keeps no tick, selection or hover when it is bound to another row.
                 row->setLeadingIcon(index == 1 ? QnIcons::checkSquare : QnIcons::tags);
                 row->setSelected(index == 1);
                 row->setForcedStates(
                     index == 3 ? std::optional<DtInteractionStates>(DtInteractionState::hovered)
                                : std::nullopt);
             }});
    virtualScroll->setWidget(virtualRows);
    virtualRows->setRowCount(10000);
    virtualScroll->setFixedSize(260, 200);
    listRow->addWidget(virtualScroll);
    listRow->addStretch(1);

    // The settings frame at a reduced size, and the real dialog on demand.
    auto *settings = section(column, QStringLiteral("Settings frame"));
    auto *settingsColumn = new QVBoxLayout(settings);
    settingsColumn->setContentsMargins(0, 0, 0, 0);
    const std::vector<DtSettingsSection> sections{
        {QStringLiteral("general"), QStringLiteral("General"), QnIcons::settings2, true, {}},
        {QStringLiteral("journal"), QStringLiteral("Journal"), QnIcons::notes, true, {}},
        {QStringLiteral("backup"), QStringLiteral("Backup"), QnIcons::exportData, true, {}},
        {QStringLiteral("account"), QStringLiteral("Account"), QnIcons::person, false,
         QStringLiteral("Sign in first")},
        {QStringLiteral("about"), QStringLiteral("About"), QnIcons::info, true, {}}};
    // Serves both the preview and the dialog. Each call creates a new layout, since a widget can
    // sit in only one parent. The sections and texts are captured by value because the dialog's
    // button calls this after the function has returned. Only the close action differs between the
    // two uses.
    const auto buildLayout = [sections, t](std::function<void()> onClose) {
        auto *layout = new DtSettingsLayout(
            {QStringLiteral("Settings"), {}, std::move(onClose), t->close(), 220});
        layout->setSections(sections);
        // Has to be the id of one of the entries in sections.
        layout->setSelectedId(QStringLiteral("journal"));
        auto *content = new QWidget;
        auto *c = new QVBoxLayout(content);
        c->addWidget(new Caption(QStringLiteral("Section content goes here.")));
        c->addWidget(new DtButton(DtButtonKind::secondary, QStringLiteral("Export")));
        layout->setContent(content);
        auto *done = new DtButton(DtButtonKind::primary, QStringLiteral("Done"));
        // Does nothing in either use; only the close handler passed to buildLayout can dismiss the
        // dialog.
        done->setOnPressed([] {});
        layout->setFooter(done);
        return layout;
    };
    auto *preview = buildLayout([] {});
    preview->setFixedSize(640, 320);
    settingsColumn->addWidget(preview);
    auto *open = new DtButton(DtButtonKind::secondary, QStringLiteral("Open the settings dialog"));
    open->setObjectName(QStringLiteral("gallery-open-settings"));
    // Copies buildLayout into the callback, so each press makes a new dialog with a new layout
    // inside.
    open->setOnPressed([open, buildLayout] {
        openDtSettingsDialog(open, new DtSettingsDialog(
                                       [buildLayout](DtSettingsDialog &d) {
                                           // The layout is the dialog's own content, so its close
                                           // handler can refer to the dialog directly. The preview
                                           // gets an empty handler instead and stays open.
                                           return buildLayout([&d] { d.dismiss(); });
                                       },
                                       QStringLiteral("Settings")));
    });
    settingsColumn->addWidget(open, 0, Qt::AlignLeft);
    Q_UNUSED(page);
}

} // namespace qn
