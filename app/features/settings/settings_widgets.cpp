/*
 * Builds the wrapped labels, the title-and-control row and the tile grid that sections are laid
 * out with. Label styles go in as functions of the widget, not as fixed values. The grid has no
 * layout object: the height it reports and the positions it sets on resize both come from
 * columnsFor, so a change there keeps them in step.
 */
#include "app/features/settings/settings_widgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "component_qn/design_tokens.h"
#include "desktop_qn/dt_heading.h"
#include "desktop_qn/dt_styled_label.h"

namespace qn {

DtStyledLabel *settingsCaption(const QString &text, QWidget *parent) {
    auto *label = new DtStyledLabel(
        text, [](const QWidget *w) { return captionStyle(w).withWrapping(); }, parent);
    label->setWordWrap(true);
    return label;
}

DtStyledLabel *settingsHeading(const QString &text, QWidget *parent) {
    auto *label = new DtStyledLabel(
        text, [](const QWidget *w) { return bodyStrongStyle(w).withWrapping(); }, parent);
    label->setWordWrap(true);
    dtMarkAsHeading(label);
    return label;
}

SettingsRow::SettingsRow(const QString &title, QWidget *control, QWidget *parent)
    : QWidget(parent)
    , m_control(control) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new DtStyledLabel(
        title, [](const QWidget *w) { return bodyStyle(w).withWrapping(); }, this);
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    // Created hidden and without text, so it takes no room until setDescription gives it some.
    m_description = settingsCaption(QString(), this);
    m_description->hide();
    texts->addWidget(m_description);
    row->addLayout(texts, 1);
    // A null control leaves a row of texts only, and control() then returns null.
    if (m_control) {
        m_control->setParent(this);
        // The control keeps its whole width; the texts wrap instead.
        m_control->setSizePolicy(QSizePolicy::Fixed, m_control->sizePolicy().verticalPolicy());
        row->addWidget(m_control, 0, Qt::AlignVCenter);
    }
}

void SettingsRow::setDescription(std::optional<QString> description) {
    m_description->setText(description.value_or(QString()));
    // An absent description and an empty one both hide the label.
    m_description->setVisible(description.has_value() && !description->isEmpty());
}

SettingsTileWrap::SettingsTileWrap(QSize tile, int gap, int rowGap, QWidget *parent)
    : QWidget(parent)
    , m_tile(tile)
    , m_gap(gap)
    , m_rowGap(rowGap) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SettingsTileWrap::addTile(QWidget *tile) {
    tile->setParent(this);
    tile->setFixedSize(m_tile);
    m_tiles.push_back(tile);
    updateGeometry();
}

int SettingsTileWrap::columnsFor(int width) const {
    // n tiles need only n - 1 gaps, so one gap is added to the width first: tiles of 100 with gap
    // 10 in 320 give 330 / 110 = 3. The minimum of 1 keeps the divisions by this result valid in a
    // very narrow widget.
    return std::max(1, (width + m_gap) / (m_tile.width() + m_gap));
}

int SettingsTileWrap::heightForWidth(int width) const {
    const int n = static_cast<int>(m_tiles.size());
    if (n == 0)
        return 0;
    // Rounds up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows, with 2 row gaps between them.
    const int rows = (n + columnsFor(width) - 1) / columnsFor(width);
    return rows * m_tile.height() + (rows - 1) * m_rowGap;
}

QSize SettingsTileWrap::sizeHint() const {
    const int n = std::max<int>(1, static_cast<int>(m_tiles.size()));
    // Prefers one row of up to five tiles; the gap after the last one is taken off again.
    const int width = std::min(n, 5) * (m_tile.width() + m_gap) - m_gap;
    return {width, heightForWidth(width)};
}

QSize SettingsTileWrap::minimumSizeHint() const {
    return {m_tile.width(), heightForWidth(m_tile.width())};
}

void SettingsTileWrap::resizeEvent(QResizeEvent *) {
    const int columns = columnsFor(width());
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        // Fills row by row: with 3 columns, tile 4 goes to column 1 of row 1.
        const int column = static_cast<int>(i) % columns;
        const int row = static_cast<int>(i) / columns;
        m_tiles[i]->move(column * (m_tile.width() + m_gap), row * (m_tile.height() + m_rowGap));
    }
}

} // namespace qn
