/*
 * Builds the gallery as one scrollable page with a column per palette, side by side. The
 * constructor calls buildColumn for each palette, and each column is rooted in a QnScope that
 * carries its own palette and motion setting, so the same controls appear in different looks.
 * Building a column also gathers overlay previews in m_previews, which openOverlays starts later,
 * once the page has been laid out. writePng renders that same page to a file. A column's scope is
 * kept in m_scopes so that setMotionReduced can reach them all.
 */
#include "desktop_qn/gallery/kit_gallery.h"
#include "desktop_qn/gallery/gallery_lists.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_icon.h"
#include "component_qn/qn_icon_button.h"
#include "component_qn/qn_icons.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_bars.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_checkbox.h"
#include "desktop_qn/dt_filter_chip.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_list_caption.h"
#include "desktop_qn/dt_search_field.h"
#include "desktop_qn/dt_setting_row.h"
#include "desktop_qn/dt_shortcut_hint.h"
#include "desktop_qn/dt_surface.h"
#include "desktop_qn/dt_switch.h"
#include "desktop_qn/dt_tag_chip.h"
#include "desktop_qn/dt_text_field.h"
#include "desktop_qn/dt_tooltip.h"
#include "desktop_qn/gallery/gallery_caption.h"
#include "desktop_qn/shortcut_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qn {

namespace {
using S = DtInteractionState;

// One column of the pressable controls grid. The states are forced onto the control for painting,
// while enabled goes to the function that makes the control and decides whether it gets a handler.
// The disabled entry needs both, S::disabled and false.
struct StateColumn {
    const char *name;
    DtInteractionStates states;
    bool enabled;
};

// The states every pressable control is shown in.
const StateColumn kStates[] = {
    {"rest", {}, true},
    {"hovered", S::hovered, true},
    {"pressed", S::pressed | S::hovered, true},
    {"focused", S::focused, true},
    {"selected", S::selected, true},
    {"selected, focused", S::selected | S::focused, true},
    {"disabled", S::disabled, false},
};

using gallery::Caption;
using gallery::section;

// Adds one grid row: the title in column 0 and one control for each entry of kStates after it.
// make(enabled, selected) returns a new control each time. As a template it accepts lambdas that
// return different control classes, provided that each converts to DtInteractive.
template <class Make>
void addStateRow(QGridLayout *grid, int row, const QString &title, Make make) {
    grid->addWidget(new Caption(title, false), row, 0, Qt::AlignVCenter);
    int col = 1;
    for (const auto &state : kStates) {
        // Selection goes to the factory as a value too, so a checkbox or switch is built switched
        // on and not merely painted as selected. "selected, focused" also counts as selected.
        DtInteractive *control = make(state.enabled, state.states.testFlag(S::selected));
        control->setForcedStates(state.states);
        // The seven states fill columns 1 to 7, in the same order as the captions that buildColumn
        // puts in row 0.
        grid->addWidget(control, row, col++, Qt::AlignLeft | Qt::AlignVCenter);
    }
}

} // namespace

// The columns are aligned to the top, so a shorter one starts level with the others. The scroll
// area owns the page and, through it, every column.
KitGallery::KitGallery(std::vector<Column> columns, QWidget *parent)
    : QScrollArea(parent) {
    m_page = new QWidget;
    auto *row = new QHBoxLayout(m_page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const auto &column : columns)
        row->addWidget(buildColumn(column), 0, Qt::AlignTop);
    setWidget(m_page);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
}

// Stores the value for columns built later and passes it to the existing ones. The scopes are
// children of the page, so these pointers hold as long as the page does.
void KitGallery::setMotionReduced(bool reduced) {
    m_motionReduced = reduced;
    for (QnScope *scope : m_scopes)
        scope->setMotionReduced(reduced);
}

// Settles the page's size first, so the openers find their widgets at their final places. The
// exchange empties the list before any opener runs; a second call therefore opens nothing, and an
// opener cannot disturb the loop by changing the list.
void KitGallery::openOverlays() {
    m_page->adjustSize();
    for (const auto &open : std::exchange(m_previews.openers, {}))
        open();
}

// Grabs the page and not the scroll area, so the picture also covers what is scrolled out of view.
// Returns false when the file cannot be written.
bool KitGallery::writePng(const QString &path) {
    m_page->adjustSize();
    return m_page->grab().save(path, "PNG");
}

// Returns the scope without a parent; the constructor's row layout adopts it. Sections appear in
// the order in which they are added here.
QWidget *KitGallery::buildColumn(const Column &c) {
    auto *scope = new QnScope;
    m_scopes.push_back(scope);
    // Set before any child is added, so the controls below are placed in a scope that already has
    // its palette and motion.
    scope->setThemePalette(c.palette);
    scope->setMotionReduced(m_motionReduced);
    auto *column = new QVBoxLayout(scope);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(6);

    column->addWidget(new Caption(c.title, true));

    // Motion: the same switch in every column drives every column.
    auto *motionRow = new QHBoxLayout;
    auto *motion = new DtSwitch(m_motionReduced, nullptr, QStringLiteral("Reduced motion"));
    // Changes the gallery as a whole and then this switch's own value.
    motion->setOnChanged([this, motion](bool v) {
        setMotionReduced(v);
        motion->setValue(v);
    });
    motionRow->addWidget(motion);
    motionRow->addWidget(
        new Caption(QStringLiteral("Reduced motion (try hovering with it on and off)"), false));
    motionRow->addStretch(1);
    column->addLayout(motionRow);

    // Pressable controls, each in its six states.
    auto *states = section(column, QStringLiteral("Pressable controls"));
    auto *grid = new QGridLayout(states);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // Starts at 1 because column 0 holds the row titles, as in addStateRow.
    int col = 1;
    for (const auto &state : kStates)
        grid->addWidget(new Caption(QString::fromLatin1(state.name), false), 0, col++);
    int r = 1;
    // Returns a factory for addStateRow. The inner lambda copies kind, icon and isDefault, since
    // the outer call's parameters are gone when it runs. It ignores the selected argument, so a
    // button shows selection only through its forced state.
    const auto button = [](DtButtonKind kind, std::optional<QnIcons> icon = std::nullopt,
                           bool isDefault = false) {
        return [=](bool enabled, bool) {
            auto *b = new DtButton(kind, QStringLiteral("Save"));
            b->setIcon(icon);
            b->setIsDefault(isDefault);
            if (enabled)
                b->setOnPressed([] {});
            return b;
        };
    };
    addStateRow(grid, r++, QStringLiteral("primary"), button(DtButtonKind::primary));
    addStateRow(grid, r++, QStringLiteral("secondary"),
                button(DtButtonKind::secondary, QnIcons::plus));
    addStateRow(grid, r++, QStringLiteral("text"), button(DtButtonKind::text));
    addStateRow(grid, r++, QStringLiteral("default"),
                button(DtButtonKind::text, std::nullopt, true));
    addStateRow(grid, r++, QStringLiteral("icon button"), [](bool enabled, bool selected) {
        auto *b = new DtIconButton(QnIcons::trashCan, QStringLiteral("Delete"), 28);
        b->setSelected(selected);
        if (enabled)
            b->setOnPressed([] {});
        return b;
    });
    addStateRow(grid, r++, QStringLiteral("filter chip"), [](bool enabled, bool selected) {
        // The empty std::function gives both branches a common type and leaves the disabled chip
        // without a callback.
        auto *chip = new DtFilterChip(QStringLiteral("Photos"), selected,
                                      enabled ? [](bool) {} : std::function<void(bool)>());
        // The disabled chip loses its tap handler as well, in addition to having no change
        // callback.
        if (!enabled)
            chip->setOnTap(nullptr);
        return chip;
    });
    addStateRow(grid, r++, QStringLiteral("checkbox"), [](bool enabled, bool selected) {
        return new DtCheckbox(selected, enabled ? [](bool) {} : std::function<void(bool)>(),
                              QStringLiteral("Done"));
    });
    addStateRow(grid, r++, QStringLiteral("switch"), [](bool enabled, bool selected) {
        return new DtSwitch(selected, enabled ? [](bool) {} : std::function<void(bool)>(),
                            QStringLiteral("On"));
    });
    addStateRow(grid, r++, QStringLiteral("chip remove"), [](bool enabled, bool) {
        return new DtChipRemoveButton(QStringLiteral("Remove"),
                                      enabled ? [] {} : std::function<void()>());
    });
    // Column 7 is the last state, so spare width collects after it and the others stay close
    // together. Adding a state to kStates means moving this index.
    grid->setColumnStretch(7, 1);
    // Keeps room for the titles, so the controls start at the same x in every row.
    grid->setColumnMinimumWidth(0, 72);

    // Chips and the component icon button.
    auto *chips = section(column, QStringLiteral("Tag chips and component controls"));
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->addWidget(new DtTagChip(
        QStringLiteral("travel"), QnIcons::tags, [] {}, QStringLiteral("Remove tag")));
    chipRow->addWidget(new DtTagChip(
        QStringLiteral("a rather long tag name"), QnIcons::tags, [] {},
        QStringLiteral("Remove tag")));
    chipRow->addWidget(new QnIconButton(QnIcons::chevronLeft, QStringLiteral("Previous")));
    chipRow->addWidget(new QnIconButton(QnIcons::chevronRight, QStringLiteral("Next")));
    auto *onSwitch = new QnSwitch(QnSwitchSize::medium);
    onSwitch->setValue(true);
    chipRow->addWidget(onSwitch);
    chipRow->addWidget(new QnSwitch(QnSwitchSize::small));
    chipRow->addStretch(1);

    // Bars.
    auto *bars = section(column, QStringLiteral("Toolbar, header bar, setting rows"));
    auto *barColumn = new QVBoxLayout(bars);
    barColumn->setContentsMargins(0, 0, 0, 0);
    auto *sidebar = new DtIconButton(QnIcons::chevronLeft, QStringLiteral("Back"), 28);
    sidebar->setOnPressed([] {});
    sidebar->setShortcut(primaryPair(Qt::Key_Backslash));
    auto *add = new DtIconButton(QnIcons::plus, QStringLiteral("New entry"), 28);
    add->setOnPressed([] {});
    auto *search = new DtIconButton(QnIcons::search, QStringLiteral("Search"), 28);
    search->setOnPressed([] {});
    barColumn->addWidget(
        new DtToolbar(new Caption(QStringLiteral("Timeline"), true), {sidebar}, {search, add}));
    barColumn->addWidget(
        new DtHeaderBar({{QStringLiteral("128 entries")}, {QStringLiteral("12 photos")}},
                        {{QStringLiteral("Synced 09:41"), true}}));
    auto *rowSwitch = new DtSwitch(true, [](bool) {}, QStringLiteral("Reminder"));
    barColumn->addWidget(new DtSettingRow(QStringLiteral("Daily reminder"),
                                          QStringLiteral("A note at the time you choose"),
                                          rowSwitch));
    auto *narrow = new DtSettingRow(
        QStringLiteral("Narrow row"), QStringLiteral("The control goes below the texts"),
        new DtButton(DtButtonKind::secondary, QStringLiteral("Choose")));
    // The cap is what makes this sample narrow; the row above takes the full width of the column.
    narrow->setMaximumWidth(300);
    barColumn->addWidget(narrow);
    barColumn->addWidget(
        new DtListCaption(QStringLiteral("A list caption wraps freely when the text is longer than "
                                         "its room allows.")));

    // Tooltip, shortcut hint and surface.
    auto *floating = section(column, QStringLiteral("Tooltip text, shortcut hints, surface"));
    auto *floatRow = new QHBoxLayout(floating);
    floatRow->setContentsMargins(0, 0, 0, 0);
    auto *tip = new QLabel;
    tip->setTextFormat(Qt::RichText);
    tip->setContentsMargins(8, 4, 8, 4);
    // A plain QLabel takes its text colour from its QPalette, so the column's colour is copied in.
    // Without this it would keep the application's colour, which is the same in every column.
    QPalette tipPalette = tip->palette();
    tipPalette.setColor(QPalette::WindowText, c.palette.text);
    tip->setPalette(tipPalette);
    // The same text and shortcut twice, one above the other. Only the last argument differs, so
    // its effect can be compared directly.
    tip->setText(
        DtTooltip::richText(QStringLiteral("New entry"), primaryPair(Qt::Key_N), c.palette, false) +
        QStringLiteral("<br>") +
        DtTooltip::richText(QStringLiteral("New entry"), primaryPair(Qt::Key_N), c.palette, true));
    auto *surface = new DtSurface(tip);
    floatRow->addWidget(surface);
    auto *hints = new QVBoxLayout;
    hints->addWidget(new DtShortcutHint(primaryPair(Qt::Key_I, true)));
    hints->addWidget(new DtShortcutHint(optionPair(Qt::Key_3)));
    floatRow->addLayout(hints);
    floatRow->addStretch(1);

    // Fields.
    auto *fields = section(column, QStringLiteral("Text and search fields"));
    auto *fieldGrid = new QGridLayout(fields);
    fieldGrid->setContentsMargins(0, 0, 0, 0);
    auto *hinted = new DtTextField;
    hinted->setHint(QStringLiteral("Title"));
    auto *filled = new DtTextField;
    filled->setText(QStringLiteral("A day by the sea"));
    auto *error = new DtTextField;
    error->setText(QStringLiteral("travel"));
    error->setErrorText(QStringLiteral("This tag already exists."));
    auto *disabled = new DtTextField;
    disabled->setText(QStringLiteral("Read only"));
    disabled->setTextEnabled(false);
    // The sample text has exactly three lines, as many as the 3 given here.
    auto *multi = new DtTextField(nullptr, 3, 1);
    multi->setText(QStringLiteral("Three lines at most:\nthe second\nand the third"));
    auto *emptySearch = new DtSearchField;
    emptySearch->setSearchHint(QStringLiteral("Search"));
    emptySearch->setShortcutHint(primaryPair(Qt::Key_F));
    auto *fullSearch = new DtSearchField;
    fullSearch->setSearchHint(QStringLiteral("Search"));
    fullSearch->setClearTooltip(QStringLiteral("Clear search"));
    fullSearch->setText(QStringLiteral("beach"));
    fieldGrid->addWidget(hinted, 0, 0);
    fieldGrid->addWidget(filled, 0, 1);
    fieldGrid->addWidget(error, 1, 0);
    fieldGrid->addWidget(disabled, 1, 1);
    fieldGrid->addWidget(multi, 2, 0);
    fieldGrid->addWidget(emptySearch, 3, 0);
    fieldGrid->addWidget(fullSearch, 3, 1);

    // Dialogs, toasts, menus, popovers, progress and the drop zone.
    section(column, QStringLiteral("Overlays"))->hide();
    // The previews go into the column itself, so the empty holder under the heading is hidden and
    // leaves no gap. Every column passes the same m_previews, which is why one call of
    // openOverlays serves them all.
    addOverlayPreviews(column, m_previews);

    // Rows, lists and inputs.
    addListsSections(column, scope);

    // Every drawn icon, at 24 and at 16.
    auto *icons = section(column, QStringLiteral("Icons (24 px and 16 px)"));
    auto *iconGrid = new QGridLayout(icons);
    iconGrid->setContentsMargins(0, 0, 0, 0);
    iconGrid->setSpacing(4);
    // Counts the icons placed and not the enum values, so skipped icons leave no holes in the
    // grid.
    int n = 0;
    for (int i = 0; i < kQnIconCount; ++i) {
        const auto icon = static_cast<QnIcons>(i);
        if (!qnIconIsDrawn(icon))
            continue;
        auto *big = new QnIcon(icon, 24);
        DtTooltip::attach(big, qnIconName(icon));
        // Thirteen icons to a line, and each line takes two grid rows, the large icon above the
        // small one. For n = 15 the large one goes to row 2, column 2, and the small one to row 3,
        // column 2.
        iconGrid->addWidget(big, (n / 13) * 2, n % 13);
        iconGrid->addWidget(new QnIcon(icon, 16), (n / 13) * 2 + 1, n % 13, Qt::AlignCenter);
        ++n;
    }
    // n already points past the last icon placed, so this one takes the next free cell, at the
    // large size only.
    auto *neutral = new QnIcon(QnIcons::reddit, 24);
    iconGrid->addWidget(neutral, (n / 13) * 2, n % 13);

    // Takes up spare height at the bottom, so the sections above keep their own heights.
    column->addStretch(1);
    return scope;
}

} // namespace qn
