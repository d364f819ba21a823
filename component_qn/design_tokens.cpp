#include "component_qn/design_tokens.h"

#include "component_qn/qn_color.h"
#include "component_qn/qn_fonts.h"
#include "component_qn/qn_scope.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace qn {

QFont::Weight qnFontWeight(int cssWeight) {
    if (cssWeight >= 700)
        return QFont::Bold;
    if (cssWeight >= 600)
        return QFont::DemiBold;
    if (cssWeight >= 500)
        return QFont::Medium;
    return QFont::Normal;
}

namespace {
QHash<quint64, QFont> &baseFontCache() {
    static QHash<quint64, QFont> cache;
    return cache;
}

QFont makeFamilyFont(QnFontFamily family) {
    QFont font(qnFontDatabaseFamily(family));
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}
} // namespace

QFont qnBaseFont(QnFontFamily family, int weight) {
    const quint64 key = (static_cast<quint64>(family) << 32) | static_cast<quint32>(weight);
    auto &cache = baseFontCache();
    auto it = cache.find(key);
    if (it == cache.end()) {
        QFont font = makeFamilyFont(family);
        font.setWeight(qnFontWeight(weight));
        it = cache.insert(key, font);
    }
    return *it;
}

int qnBaseFontCacheSize() {
    return static_cast<int>(baseFontCache().size());
}

QFont qnFamilyFont(QnFontFamily family) {
    static QHash<int, QFont> cache;
    auto it = cache.find(static_cast<int>(family));
    if (it == cache.end())
        it = cache.insert(static_cast<int>(family), makeFamilyFont(family));
    return *it;
}

QnTextStyle QnTextStyle::withColour(const QColor &c) const {
    QnTextStyle copy = *this;
    copy.colour = c;
    return copy;
}

QnTextStyle QnTextStyle::withTabularFigures() const {
    QnTextStyle copy = *this;
    // Qt 6.4 offers no OpenType feature switch on QFont; the three families
    // draw their default figures at one width, so the flag is all it takes.
    copy.tabularFigures = true;
    return copy;
}

QnTextStyle QnTextStyle::withWrapping() const {
    QnTextStyle copy = *this;
    copy.ellipsis = false;
    return copy;
}

QnTextStyle dtTextStyle(const QWidget *context, double size, std::optional<QColor> colour,
                        int weight) {
    const ComponentSettings settings = componentSettingsOf(context);
    QnTextStyle style;
    style.font = qnBaseFont(settings.fontFamily, weight);
    style.font.setPixelSize(qRound(size));
    style.colour = colour.value_or(themePaletteOf(context).text);
    style.ellipsis = true;
    return style;
}

QnTextStyle captionStyle(const QWidget *c) {
    return dtTextStyle(c, 12, themePaletteOf(c).secondaryText, 400);
}
QnTextStyle buttonLabelStyle(const QWidget *c) {
    return dtTextStyle(c, 13, std::nullopt, 500);
}
QnTextStyle bodyStyle(const QWidget *c) {
    return dtTextStyle(c, 14, std::nullopt, 400);
}
QnTextStyle bodyStrongStyle(const QWidget *c) {
    return dtTextStyle(c, 14, std::nullopt, 600);
}
QnTextStyle sectionTitleStyle(const QWidget *c) {
    return dtTextStyle(c, 15, std::nullopt, 600);
}
QnTextStyle dialogTitleStyle(const QWidget *c) {
    return dtTextStyle(c, 17, std::nullopt, 600);
}
QnTextStyle largeTitleStyle(const QWidget *c) {
    return dtTextStyle(c, 20, std::nullopt, 600);
}

QnTextStyle headingStyle(const QWidget *c) {
    QnTextStyle style;
    style.font = qnFamilyFont(componentSettingsOf(c).fontFamily);
    style.font.setWeight(QFont::DemiBold);
    style.font.setPixelSize(16);
    style.colour = themePaletteOf(c).text;
    style.ellipsis = true;
    return style;
}

QColor hoverTint(const ThemePalette &p) {
    return withAlpha(p.text, p.highContrast ? 0.12 : 0.06);
}
QColor pressedTint(const ThemePalette &p) {
    return withAlpha(p.text, p.highContrast ? 0.20 : 0.10);
}
QColor selectedTint(const ThemePalette &p) {
    return p.highContrast ? withAlpha(p.text, 0.16) : withAlpha(p.accent, 0.12);
}

std::vector<QnShadow> popoverShadows(const ThemePalette &p) {
    return {QnShadow{withAlpha(p.text, p.highContrast ? 0.0 : 0.16), QPointF(0, 4), 16, 0}};
}

QColor dialogBarrierColor(const ThemePalette &p) {
    return withAlpha(lerpColor(p.background, p.text, 0.5), 0.3);
}

QnFocusRing focusRing(const QWidget *context, std::optional<double> radius) {
    const ThemePalette p = themePaletteOf(context);
    QnFocusRing ring;
    ring.colour = p.highContrast ? p.text : p.accent;
    ring.radius = radius.value_or(tokens::kFocusRingRadius);
    return ring;
}

void paintFocusRing(QPainter &painter, const QRectF &rect, const QnFocusRing &ring) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ring.colour, ring.width);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double half = ring.width / 2.0;
    const QRectF r = rect.adjusted(half, half, -half, -half);
    const double radius = qMax(0.0, ring.radius - half);
    painter.drawRoundedRect(r, radius, radius);
    painter.restore();
}

void paintShadow(QPainter &painter, const QRectF &rect, double radius, const QnShadow &shadow) {
    if (shadow.colour.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int steps = qMax(1, qRound(shadow.blurRadius / 2.0));
    const QRectF base = rect.translated(shadow.offset)
                            .adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread);
    for (int i = steps; i >= 1; --i) {
        const double grow = shadow.blurRadius * i / (2.0 * steps);
        QColor c = shadow.colour;
        c.setAlphaF(shadow.colour.alphaF() / steps);
        painter.setBrush(c);
        painter.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), radius + grow,
                                radius + grow);
    }
    painter.restore();
}

void paintStyledText(QPainter &painter, const QRectF &rect, const QString &text,
                     const QnTextStyle &style, Qt::Alignment alignment) {
    painter.save();
    painter.setFont(style.font);
    painter.setPen(style.colour);
    if (style.ellipsis) {
        const QFontMetricsF metrics(style.font);
        // Measured and drawn widths differ by rounding; a text that fits
        // within a pixel is drawn whole.
        const bool fits = metrics.horizontalAdvance(text) <= rect.width() + 1.0;
        painter.drawText(rect.adjusted(0, 0, fits ? 2 : 0, 0), alignment | Qt::TextSingleLine,
                         fits ? text : metrics.elidedText(text, Qt::ElideRight, rect.width()));
    } else {
        painter.drawText(rect, alignment | Qt::TextWordWrap, text);
    }
    painter.restore();
}

} // namespace qn
