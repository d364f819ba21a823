/*
 * Draws a count as text on a rounded, tinted box and sizes itself to that text. The hint and the
 * painting take the same style and text, so at its hinted size the badge shows the number at full
 * size. A new count refreshes the accessible name, the geometry and the pixels together.
 */
#include "desktop_qn/dt_count_badge.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qn {

namespace {
constexpr int kPadX = 6;
constexpr double kRadius = 6;
constexpr double kTextSize = 12;

QnTextStyle badgeStyle(const QWidget *context) {
    return dtTextStyle(context, kTextSize, themePaletteOf(context).secondaryText, 400)
        .withTabularFigures();
}
} // namespace

DtCountBadge::DtCountBadge(int count, std::optional<QString> semanticLabel, QWidget *parent)
    : QWidget(parent)
    , m_count(count)
    , m_semanticLabel(std::move(semanticLabel)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateAccessibleName();
}

QString DtCountBadge::badgeText(int count) {
    return count > 999 ? QStringLiteral("999+") : QString::number(count);
}

void DtCountBadge::setCount(int count) {
    m_count = count;
    updateAccessibleName();
    updateGeometry();
    update();
}

void DtCountBadge::setSemanticLabel(std::optional<QString> label) {
    m_semanticLabel = std::move(label);
    updateAccessibleName();
}

void DtCountBadge::updateAccessibleName() {
    setAccessibleName(m_semanticLabel.value_or(text()));
}

QSize DtCountBadge::sizeHint() const {
    const QFontMetricsF metrics(badgeStyle(this).font);
    // A text 7.2 wide gives 8 + 12 = 20, raised to 24, so a short count is a square; one 26.4 wide
    // gives 27 + 12 = 39.
    const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2 * kPadX;
    return {std::max(kHeight, width), kHeight};
}

void DtCountBadge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(hoverTint(themePaletteOf(this)));
    p.drawRoundedRect(box, kRadius, kRadius);
    // Scaled down, never cut, when the badge is given less room than its text.
    QnTextStyle style = badgeStyle(this);
    const QRectF inner = box.adjusted(kPadX, 0, -kPadX, 0);
    const double needed = QFontMetricsF(style.font).horizontalAdvance(text());
    // Needing 30 with 15 available gives 12 * 15 / 30 = 6 pixels. The second test keeps the full
    // size when the padding leaves no room at all.
    if (needed > inner.width() && inner.width() > 0)
        style.font.setPixelSize(
            std::max(1, static_cast<int>(std::floor(kTextSize * inner.width() / needed))));
    style.ellipsis = false;
    paintStyledText(p, inner, text(), style, Qt::AlignCenter);
}

} // namespace qn
