/*
 * Lays out and paints the window toolbar, a line of short texts parted by middots, and a header
 * bar made of two such lines. Both bars fill themselves with the palette background and draw a
 * separator in their bottom pixel row, which their layouts keep free of children. The text line
 * measures with the same fonts in sizeHint(), drawnTexts() and paintEvent(), so at its hinted
 * width no text is elided. The header bar has no layout object and shares out its width in
 * resizeEvent().
 */
#include "desktop_qn/dt_bars.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_scope.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

namespace qn {

namespace {
constexpr int kToolbarHeight = 44;
constexpr int kBarPadding = 8;

QColor separatorOf(const ThemePalette &p) {
    return p.highContrast ? p.highContrastBorder() : p.separator();
}

void paintBottomLine(QPainter &p, const QWidget *w, const ThemePalette &palette) {
    p.fillRect(QRect(0, w->height() - 1, w->width(), 1), separatorOf(palette));
}
} // namespace

DtToolbar::DtToolbar(QWidget *title, const std::vector<QWidget *> &leading,
                     const std::vector<QWidget *> &actions, QWidget *parent,
                     std::optional<DtWindowActions> windowActions)
    : QWidget(parent)
    , m_area(new DtTitleBarArea(this, std::move(windowActions))) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kBarPadding, 0, kBarPadding, 1);
    row->setSpacing(2);
    for (QWidget *w : leading)
        row->addWidget(w, 0, Qt::AlignVCenter);
    if (!leading.empty())
        row->addSpacing(4);
    // Either the title or the stretch takes the spare width, which keeps the actions at the far
    // end with or without a title.
    if (title)
        row->addWidget(title, 1, Qt::AlignVCenter | Qt::AlignLeft);
    else
        row->addStretch(1);
    for (QWidget *w : actions)
        row->addWidget(w, 0, Qt::AlignVCenter);
}

QSize DtToolbar::sizeHint() const {
    return {QWidget::sizeHint().width(), kToolbarHeight};
}

void DtToolbar::paintEvent(QPaintEvent *) {
    const ThemePalette &palette = themePaletteOf(this);
    QPainter p(this);
    p.fillRect(rect(), palette.background);
    paintBottomLine(p, this, palette);
}

DtMetaLine::DtMetaLine(std::vector<DtMetaEntry> entries, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , m_entries(std::move(entries))
    , m_alignment(alignment) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DtMetaLine::setEntries(std::vector<DtMetaEntry> entries) {
    // The text and the live flag are both compared, so the same entries may be passed again
    // without a repaint or an announcement.
    if (entries == m_entries)
        return;
    // A changed live entry is announced.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].live && (i >= m_entries.size() || m_entries[i].text != entries[i].text)) {
            // Entries are matched by position, not by identity: going from "a", "b" to a single
            // live "b" compares it with "a" at index 0 and announces it.
            QAccessibleEvent event(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    m_entries = std::move(entries);
    QStringList texts;
    for (const auto &e : m_entries)
        texts << e.text;
    setAccessibleName(texts.join(QLatin1Char(' ')));
    updateGeometry();
    update();
}

namespace {
constexpr int kSeparatorPadding = 4;
QnTextStyle entryStyle(const QWidget *w) {
    return dtTextStyle(w, 12, std::nullopt, 400).withTabularFigures();
}
QnTextStyle separatorStyle(const QWidget *w) {
    return dtTextStyle(w, 12, themePaletteOf(w).secondaryText, 400);
}
const QString kMiddot = QStringLiteral("\u00B7");
} // namespace

QSize DtMetaLine::sizeHint() const {
    const QFontMetricsF entry(entryStyle(this).font);
    const QFontMetricsF sep(separatorStyle(this).font);
    double width = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // Separators stand between entries only: three entries have two, each as wide as the
        // middot plus 4 on both sides.
        if (i > 0)
            width += sep.horizontalAdvance(kMiddot) + 2 * kSeparatorPadding;
        width += entry.horizontalAdvance(m_entries[i].text);
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(entry.height()))};
}

// A minimum width of zero lets a layout squeeze the line below its hint; drawnTexts() then elides
// the entries.
QSize DtMetaLine::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

QStringList DtMetaLine::drawnTexts(int width) const {
    const QFontMetricsF entry(entryStyle(this).font);
    const QFontMetricsF sep(separatorStyle(this).font);
    // The empty case is kept apart because size() is unsigned, and 0 - 1 would wrap to a huge
    // count.
    const double separators =
        m_entries.empty()
            ? 0.0
            : (m_entries.size() - 1) * (sep.horizontalAdvance(kMiddot) + 2 * kSeparatorPadding);
    // Separators do not shrink. Where they alone are wider than the line, the entries are left
    // with zero and not a negative width.
    double available = qMax(0.0, width - separators);
    // Every entry may shrink: the room is shared in proportion to each text.
    double natural = 0;
    for (const auto &e : m_entries)
        natural += entry.horizontalAdvance(e.text);
    QStringList out;
    for (const auto &e : m_entries) {
        const double want = entry.horizontalAdvance(e.text);
        // With natural widths of 100 and 50 and 75 available, both are halved to 50 and 25. When
        // everything fits, each text keeps its own width.
        const double give =
            natural <= available ? want : available * (natural > 0 ? want / natural : 0);
        // The extra half pixel keeps rounding from eliding a text that just fits.
        out << entry.elidedText(e.text, Qt::ElideRight, give + 0.5);
    }
    return out;
}

void DtMetaLine::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QnTextStyle entry = entryStyle(this);
    const QnTextStyle sep = separatorStyle(this);
    const QFontMetricsF em(entry.font);
    const QFontMetricsF sm(sep.font);
    const QStringList texts = drawnTexts(width());
    double total = 0;
    for (int i = 0; i < texts.size(); ++i)
        total += em.horizontalAdvance(texts[i]) +
                 (i > 0 ? sm.horizontalAdvance(kMiddot) + 2 * kSeparatorPadding : 0);
    // The total comes from the texts after eliding, which can be narrower than their share; a
    // right-aligned line still ends at the right edge.
    double x = (m_alignment & Qt::AlignRight) ? width() - total : 0;
    for (int i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            x += kSeparatorPadding;
            p.setFont(sep.font);
            p.setPen(sep.colour);
            p.drawText(QRectF(x, 0, sm.horizontalAdvance(kMiddot), height()), Qt::AlignVCenter,
                       kMiddot);
            x += sm.horizontalAdvance(kMiddot) + kSeparatorPadding;
        }
        p.setFont(entry.font);
        p.setPen(entry.colour);
        const double w = em.horizontalAdvance(texts[i]);
        p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::TextSingleLine, texts[i]);
        x += w;
    }
}

DtHeaderBar::DtHeaderBar(std::vector<DtMetaEntry> startEntries, std::vector<DtMetaEntry> endEntries,
                         QWidget *parent)
    : QWidget(parent)
    , m_start(new DtMetaLine(std::move(startEntries), Qt::AlignLeft, this))
    , m_end(new DtMetaLine(std::move(endEntries), Qt::AlignRight, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DtHeaderBar::sizeHint() const {
    // The 16 is the gap that resizeEvent() leaves between the two lines, and the 1 added to the
    // height is the separator's row.
    return {m_start->sizeHint().width() + m_end->sizeHint().width() + 16 + 2 * kBarPadding,
            qMax(24, m_start->sizeHint().height() + 1)};
}

void DtHeaderBar::resizeEvent(QResizeEvent *) {
    const int w = width() - 2 * kBarPadding;
    const int h = height() - 1;
    if (m_end->entries().empty()) {
        // With no end entries the start line gets the full inner width, without the gap.
        m_end->hide();
        m_start->setGeometry(kBarPadding, 0, w, h);
        return;
    }
    m_end->show();
    // At a bar width of 416 the inner width is 400, so the end line gets at most 240 and the start
    // line the remaining 144 after the gap of 16. A shorter end line leaves more to the start.
    const int endWidth = qMin(m_end->sizeHint().width(), static_cast<int>(std::floor(0.6 * w)));
    m_end->setGeometry(kBarPadding + w - endWidth, 0, endWidth, h);
    m_start->setGeometry(kBarPadding, 0, qMax(0, w - endWidth - 16), h);
}

void DtHeaderBar::paintEvent(QPaintEvent *) {
    const ThemePalette &palette = themePaletteOf(this);
    QPainter p(this);
    p.fillRect(rect(), palette.background);
    paintBottomLine(p, this, palette);
}

} // namespace qn
