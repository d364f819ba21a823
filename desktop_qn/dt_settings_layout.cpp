/*
 * Builds the two-pane settings view: a section list on the left, and title, close button, scrolled
 * content and footer on the right. m_sections and m_selectedId are the state; rebuildNodes() turns
 * the sections into one row widget per id, and refresh() derives the marking, the Tab stop and the
 * title from both. Activating a row only reports the id through onSelect, and the owner answers
 * with setSelectedId() and setContent(). Arrow keys reach the list through an event filter on the
 * rows.
 */
#include "desktop_qn/dt_settings_layout.h"
#include "desktop_qn/dt_styled_label.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_heading.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_nav_item.h"
#include "desktop_qn/dt_scrollbar.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace qn {

namespace {
constexpr int kWindowMargin = 48;
constexpr int kDialogWidth = 880;
constexpr int kDialogHeight = 600;
constexpr int kRowGap = 2;
constexpr int kCloseSize = 28;

// A pane filled with one palette colour.
class Fill : public QWidget {
public:
    // Takes a function rather than a colour, so each paint asks the palette in force at that
    // moment.
    Fill(std::function<QColor(const ThemePalette &)> colour, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_colour(std::move(colour)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), m_colour(themePaletteOf(this)));
    }

private:
    std::function<QColor(const ThemePalette &)> m_colour;
};

QColor separatorColour(const ThemePalette &palette) {
    return palette.highContrast ? palette.highContrastBorder() : palette.separator();
}

// The content follows the viewport's width and does not scroll sideways. The viewport is left
// unfilled so the pane's colour shows through, and the scroll area itself is no Tab stop.
QScrollArea *plainScroll(QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}
} // namespace

// A 900 × 700 window gives 852 × 600: the width is limited by the margin, the height by the fixed
// maximum. A window smaller than the margin gives 0 rather than a negative size.
QSize dtSettingsDialogSize(QSize window) {
    return {std::min(kDialogWidth, std::max(0, window.width() - kWindowMargin)),
            std::min(kDialogHeight, std::max(0, window.height() - kWindowMargin))};
}

DtSettingsLayout::DtSettingsLayout(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Left: the section list on the panel colour.
    m_left = new Fill([](const ThemePalette &p) { return p.panel; }, this);
    m_left->setFixedWidth(static_cast<int>(m_options.sidebarWidth));
    auto *leftColumn = new QVBoxLayout(m_left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    auto *header = new DtStyledLabel(QString(), sectionTitleStyle, m_left);
    header->setText(m_options.title);
    header->setContentsMargins(16, 16, 16, 12);
    dtMarkAsHeading(header);
    leftColumn->addWidget(header);
    m_listScroll = plainScroll(m_left);
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(8, 0, 8, 8);
    m_rows->setSpacing(kRowGap);
    // The stretch stays last and takes the spare height, which keeps the rows together at the top.
    m_rows->addStretch(1);
    m_listScroll->setWidget(m_list);
    // QScrollArea::setWidget() turns background filling on, so it has to be turned off after that
    // call, not before.
    m_list->setAutoFillBackground(false);
    leftColumn->addWidget(m_listScroll, 1);
    row->addWidget(m_left);

    auto *separator = new Fill(separatorColour, this);
    separator->setFixedWidth(1);
    row->addWidget(separator);

    // Right: title and close, the content, the footer.
    auto *right = new QWidget(this);
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    auto *titleRow = new QWidget(right);
    // The close button's 28 plus the 16 above and 8 below give 52, so the row keeps its height
    // when the title is empty.
    titleRow->setMinimumHeight(28 + 16 + 8);
    auto *titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(24, 16, 12, 8);
    titleLayout->setSpacing(8);
    m_contentTitle = new DtStyledLabel(QString(), dialogTitleStyle, titleRow);
    m_contentTitle->setWordWrap(true);
    // At most two lines of the title.
    m_contentTitle->setMaximumHeight(static_cast<int>(
        std::ceil(2 * QFontMetricsF(dialogTitleStyle(m_contentTitle).font).lineSpacing())));
    dtMarkAsHeading(m_contentTitle);
    m_contentTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    titleLayout->addWidget(m_contentTitle, 1, Qt::AlignVCenter);
    m_close = new DtIconButton(QnIcons::close, m_options.closeTooltip, kCloseSize, titleRow);
    m_close->setIconSize(tokens::kIconSize);
    m_close->setOnPressed([this] {
        if (m_options.onClose)
            m_options.onClose();
    });
    titleLayout->addWidget(m_close, 0, Qt::AlignVCenter);
    rightColumn->addWidget(titleRow);
    m_contentScroll = plainScroll(right);
    // A section longer than the pane shows at rest that it continues.
    dtKeepScrollCue(m_contentScroll);
    rightColumn->addWidget(m_contentScroll, 1);
    m_footerSeparator = new Fill(separatorColour, right);
    m_footerSeparator->setFixedHeight(1);
    // The footer and its line stay hidden until setFooter() brings a widget.
    m_footerSeparator->hide();
    rightColumn->addWidget(m_footerSeparator);
    m_footerBox = new QWidget(right);
    auto *footerLayout = new QHBoxLayout(m_footerBox);
    footerLayout->setContentsMargins(24, 12, 24, 12);
    footerLayout->addStretch(1);
    m_footerBox->hide();
    rightColumn->addWidget(m_footerBox);
    row->addWidget(right, 1);
    // Must come after the title label exists, since refresh() writes to it.
    refresh();
}

// The rows must exist before refresh() can mark them. The content pane is left alone; replacing it
// is the owner's part.
void DtSettingsLayout::setSections(std::vector<DtSettingsSection> sections) {
    m_sections = std::move(sections);
    rebuildNodes();
    refresh();
}

// The id is stored even if no enabled section has it; currentId() then falls back for the title
// and the Tab stop. onSelect is not called from here, so an owner can call this from its onSelect
// handler without a loop.
void DtSettingsLayout::setSelectedId(const QString &id) {
    const bool changed = id != m_selectedId;
    m_selectedId = id;
    refresh();
    // Each section starts scrolled to the top.
    if (changed)
        m_contentScroll->verticalScrollBar()->setValue(0);
}

// Takes over the content: replacing it also destroys the previous widget, so an owner cannot bring
// an old one back. Null empties the pane.
void DtSettingsLayout::setContent(QWidget *content) {
    if (m_content == content)
        return;
    // What is taken out is the padding wrapper, and the old content goes with it as its child.
    // Deletion is deferred so that a widget may trigger its own replacement from one of its event
    // handlers.
    if (QWidget *old = m_contentScroll->takeWidget())
        old->deleteLater();
    m_content = content;
    if (m_content) {
        // The wrapper carries the margins, and its stretch keeps short content at the top instead
        // of spreading it over the pane.
        auto *padded = new QWidget;
        auto *layout = new QVBoxLayout(padded);
        layout->setContentsMargins(24, 8, 24, 16);
        layout->addWidget(m_content);
        layout->addStretch(1);
        m_contentScroll->setWidget(padded);
        padded->setAutoFillBackground(false);
    }
    m_contentScroll->verticalScrollBar()->setValue(0);
}

// Takes over the footer in the same way. The stretch placed first in the box pushes it to the
// right, and null hides both the box and its line.
void DtSettingsLayout::setFooter(QWidget *footer) {
    if (m_footer && m_footer != footer)
        m_footer->deleteLater();
    m_footer = footer;
    if (m_footer)
        m_footerBox->layout()->addWidget(m_footer);
    m_footerBox->setVisible(m_footer != nullptr);
    m_footerSeparator->setVisible(m_footer != nullptr);
}

// Brings the rows in line with m_sections while reusing those whose id stays: going from a, b to
// b, c deletes a, updates b and creates c. Ids must be unique, since they are the keys of m_nodes.
void DtSettingsLayout::rebuildNodes() {
    // Nodes of sections that are gone go with them.
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        const bool kept =
            std::any_of(m_sections.begin(), m_sections.end(),
                        [&](const DtSettingsSection &s) { return s.id == it->first; });
        if (kept) {
            ++it;
        } else {
            delete it->second;
            // erase() returns the next valid iterator, so the loop advances only in the other
            // branch.
            it = m_nodes.erase(it);
        }
    }
    for (const DtSettingsSection &section : m_sections) {
        DtNavItem *item = navItem(section.id);
        if (!item) {
            item = new DtNavItem(section, m_list);
            item->setObjectName(QStringLiteral("DtSettingsLayout ") + section.id);
            item->installEventFilter(this);
            // Copied for the callback, which outlives the section it was read from.
            const QString id = section.id;
            item->setOnActivate([this, id] {
                // Activating the section already selected reports nothing. The selection is read
                // at the press, not when the row was made.
                if (id != m_selectedId && m_options.onSelect)
                    m_options.onSelect(id);
            });
            m_nodes[section.id] = item;
        } else {
            item->setSection(section);
        }
    }
    // Rows in section order, before the stretch.
    for (const DtSettingsSection &section : m_sections)
        m_rows->removeWidget(m_nodes[section.id]);
    int index = 0;
    // All rows were taken out first, so inserting from index 0 gives exactly the section order and
    // pushes the stretch behind them.
    for (const DtSettingsSection &section : m_sections)
        m_rows->insertWidget(index++, m_nodes[section.id]);
    applyTabOrder();
}

void DtSettingsLayout::applyTabOrder() {
    // Tab runs through the list first, then the close button. Qt orders only
    // widgets that take focus, so the disabled rows are left out; a move to
    // another window rebuilds the chain, so this runs again when shown.
    QWidget *previous = nullptr;
    for (const DtSettingsSection &section : m_sections) {
        if (!section.enabled)
            continue;
        // Each call links one pair. With a, b and c where b is disabled, the links are a to c and
        // then c to the close button.
        if (previous)
            QWidget::setTabOrder(previous, m_nodes[section.id]);
        previous = m_nodes[section.id];
    }
    // With no enabled section there is nothing to link, and the chain stays as it was.
    if (previous)
        QWidget::setTabOrder(previous, m_close);
}

void DtSettingsLayout::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyTabOrder();
}

// The section in effect: the selected one if it exists and is enabled, else the first enabled one,
// else none. With a enabled and b disabled, selecting b yields a.
std::optional<QString> DtSettingsLayout::currentId() const {
    for (const DtSettingsSection &s : m_sections)
        if (s.id == m_selectedId && s.enabled)
            return s.id;
    for (const DtSettingsSection &s : m_sections)
        if (s.enabled)
            return s.id;
    return std::nullopt;
}

std::vector<QString> DtSettingsLayout::enabledIds() const {
    std::vector<QString> ids;
    for (const DtSettingsSection &s : m_sections)
        if (s.enabled)
            ids.push_back(s.id);
    return ids;
}

// Null for an id without a row, which rebuildNodes() uses to tell new sections from known ones.
DtNavItem *DtSettingsLayout::navItem(const QString &id) const {
    const auto found = m_nodes.find(id);
    return found == m_nodes.end() ? nullptr : found->second;
}

void DtSettingsLayout::refresh() {
    const std::optional<QString> current = currentId();
    for (auto &[id, item] : m_nodes) {
        // The mark follows the stored selection, while the Tab stop and the title follow
        // currentId(). They differ when the selected section is disabled: it stays marked, but Tab
        // enters at the first enabled row.
        item->setSelected(id == m_selectedId);
        // Tab enters the list at the current section only.
        item->setSkipTraversal(id != current);
    }
    QString title;
    for (const DtSettingsSection &s : m_sections)
        if (current && s.id == *current)
            title = s.title;
    m_contentTitle->setText(title);
}

// Sorts a given chain into list, content, footer, close button and the rest, keeping the order
// within each group. A chain of close, Save in the footer, a text field and a row comes out as
// row, text field, Save, close.
std::vector<QWidget *> DtSettingsLayout::orderTabStops(const std::vector<QWidget *> &chain) const {
    std::vector<QWidget *> list, form, footer, close, other;
    for (QWidget *w : chain) {
        if (w == m_close)
            close.push_back(w);
        else if (m_list->isAncestorOf(w))
            list.push_back(w);
        else if (m_contentScroll->isAncestorOf(w))
            form.push_back(w);
        else if (m_footer && m_footer->isAncestorOf(w))
            footer.push_back(w);
        else
            other.push_back(w);
    }
    std::vector<QWidget *> ordered;
    for (auto *part : {&list, &form, &footer, &close, &other})
        ordered.insert(ordered.end(), part->begin(), part->end());
    return ordered;
}

// Moves the focus among the enabled rows without selecting a section itself. Returns false for
// keys it does not use, so they go on to the row.
bool DtSettingsLayout::handleListKey(QKeyEvent *event) {
    // Arrow keys on the keypad carry this modifier and should count like the others. Shift is not
    // filtered out either.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods & (Qt::AltModifier | Qt::MetaModifier | Qt::ControlModifier))
        return false;
    const std::vector<QString> ids = enabledIds();
    if (ids.empty())
        return false;
    const int n = static_cast<int>(ids.size());
    // Stays empty when no enabled row has the focus; Down then starts at the first row and Up at
    // the last.
    std::optional<int> e;
    for (int i = 0; i < n; ++i)
        if (DtNavItem *item = navItem(ids[i]); item && item->hasFocus())
            e = i;
    int target = 0;
    switch (event->key()) {
    case Qt::Key_Down:
        // The ends hold instead of wrapping: with four rows, Down on index 3 stays at 3.
        target = e ? std::min(*e + 1, n - 1) : 0;
        break;
    case Qt::Key_Up:
        target = e ? std::max(*e - 1, 0) : n - 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = n - 1;
        break;
    default:
        return false;
    }
    // The ids come from m_sections, and rebuildNodes() has made a row for each of them, so the
    // lookup finds one.
    DtNavItem *item = navItem(ids[target]);
    item->setFocus(Qt::TabFocusReason);
    m_listScroll->ensureWidgetVisible(item, 0, 0);
    return true;
}

bool DtSettingsLayout::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress && qobject_cast<DtNavItem *>(watched)) {
        // True stops the event before the row sees it, so a handled arrow key is not acted on
        // twice.
        if (handleListKey(static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qn
