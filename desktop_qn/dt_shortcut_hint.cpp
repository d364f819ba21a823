/*
 * Draws a shortcut as a single line of text in a widget sized to fit it. Measuring and painting
 * both go through text() and style(), so the reserved size matches what is drawn.
 */
#include "desktop_qn/dt_shortcut_hint.h"

#include "component_qn/qn_scope.h"
#include "desktop_qn/shortcut_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qn {

DtShortcutHint::DtShortcutHint(const ShortcutPair &shortcut, QWidget *parent,
                               std::optional<QnTextStyle> style)
    : QWidget(parent)
    , m_shortcut(shortcut)
    , m_style(std::move(style)) {
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString DtShortcutHint::text() const {
    return shortcutLabel(m_shortcut);
}

QnTextStyle DtShortcutHint::style() const {
    if (m_style)
        return *m_style;
    // Derived again on each call, so a changed palette shows at the next paint.
    return dtTextStyle(this, 12, themePaletteOf(this).secondaryText, 400).withTabularFigures();
}

QSize DtShortcutHint::sizeHint() const {
    const QFontMetricsF metrics(style().font);
    // Rounded up plus one pixel: an advance of 30.2 gives 32.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 1,
            static_cast<int>(std::ceil(metrics.height()))};
}

void DtShortcutHint::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintStyledText(p, QRectF(rect()), text(), style(), Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace qn
