/*
 * Turns a widget's kit settings and palette into text styles, tints, shadows and focus rings, and
 * paints text, rings and shadows. A font goes from family and weight through a cache into a style,
 * which sizes its own copy. A shadow becomes a blurred image in a small cache, then reaches the
 * painter whole or in nine pieces. These caches are statics without locks, so whatever reads them
 * must stay on one thread. Load the font families before asking for the first style: a cached font
 * keeps the family name found when it was built.
 */
#include "component_qn/design_tokens.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "component_qn/qn_colour.h"
#include "component_qn/qn_fonts.h"
#include "component_qn/qn_scope.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace qn {

// Rounds down to one of four weights, so 650 gives DemiBold; numbers above 700 stay Bold and those
// below 500, such as 300, give Normal. The tests must run from heaviest to lightest, since the
// first match wins.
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

// The three families have no emoji; without this the font database picks a
// monochrome symbol font for some and the colour font for others, and a
// skin-tone sequence falls apart into a thumb and a square.
constexpr auto kEmojiFamily = QLatin1StringView("Noto Color Emoji");

} // namespace

QFont qnMakeFamilyFont(QnFontFamily family) {
    QFont font;
    // The emoji family must come second: it is a fallback for characters the first family lacks.
    font.setFamilies({qnFontDatabaseFamily(family), kEmojiFamily});
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

QFont qnBaseFont(QnFontFamily family, int weight) {
    // The family fills the high 32 bits and the weight the low 32, so two pairs cannot share a
    // key. The weight is the raw CSS number: 600 and 650 make two entries holding the same
    // DemiBold font.
    const quint64 key = (static_cast<quint64>(family) << 32) | static_cast<quint32>(weight);
    auto &cache = baseFontCache();
    auto it = cache.find(key);
    if (it == cache.end()) {
        QFont font = qnMakeFamilyFont(family);
        font.setWeight(qnFontWeight(weight));
        it = cache.insert(key, font);
    }
    return *it;
}

int qnBaseFontCacheSize() {
    return static_cast<int>(baseFontCache().size());
}

// Kept apart from the base font cache, so these fonts do not count in qnBaseFontCacheSize.
QFont qnFamilyFont(QnFontFamily family) {
    static QHash<int, QFont> cache;
    auto it = cache.find(static_cast<int>(family));
    if (it == cache.end())
        it = cache.insert(static_cast<int>(family), qnMakeFamilyFont(family));
    return *it;
}

// Like the two methods below, this returns a changed copy, so the source style is untouched and
// calls can be chained.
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
    // The font is a copy, so sizing it leaves the cached one as it was. Pixel sizes are whole:
    // 12.6 becomes 13.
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

// Starts from the weightless family font instead of dtTextStyle, so it adds no entry to the base
// font cache.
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
// High contrast uses the text colour in place of the accent, at a strength between its hover and
// pressed tints.
QColor selectedTint(const ThemePalette &p) {
    return p.highContrast ? withAlpha(p.text, 0.16) : withAlpha(p.accent, 0.12);
}

// In high contrast the shadow stays in the list with alpha 0, which paintShadow skips, so callers
// get one entry either way.
std::vector<QnShadow> popoverShadows(const ThemePalette &p) {
    return {QnShadow{withAlpha(p.text, p.highContrast ? 0.0 : 0.16), QPointF(0, 4), 16, 0}};
}

QColor dialogBarrierColor(const ThemePalette &p) {
    return withAlpha(lerpColour(p.background, p.text, 0.5), 0.3);
}

QnFocusRing focusRing(const QWidget *context, std::optional<double> radius) {
    const ThemePalette &p = themePaletteOf(context);
    QnFocusRing ring;
    ring.colour = p.highContrast ? p.text : p.accent;
    ring.radius = radius.value_or(tokens::kFocusRingRadius);
    return ring;
}

namespace {
// Decodes each sRGB channel to linear light before weighting it. The weights add up to 1, so black
// gives 0 and white 1. Alpha is ignored, hence the need for opaque colours.
double relativeLuminance(const QColor &c) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

double contrastRatio(const QColor &a, const QColor &b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The larger luminance goes on top, so the argument order does not matter and the ratio is at
    // least 1. Black and white give 1.05 / 0.05 = 21.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

double disabledContentOpacity(const QColor &disabled, const QColor &enabled) {
    return contrastRatio(disabled, enabled) < 1.5 ? tokens::kDisabledContentOpacity : 1.0;
}

void paintFocusRing(QPainter &painter, const QRectF &rect, const QnFocusRing &ring) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ring.colour, ring.width);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by half the width to keep the border
    // inside rect. With width 2 and radius 6 the path has radius 5 and the outer edge keeps 6.
    const double half = ring.width / 2.0;
    const QRectF r = rect.adjusted(half, half, -half, -half);
    const double radius = qMax(0.0, ring.radius - half);
    painter.drawRoundedRect(r, radius, radius);
    painter.restore();
}

namespace {
// One pass of a box blur of the given half-width over rows (or columns) of
// alpha values, edges treated as transparent.
void boxBlurPass(std::vector<float> &values, int width, int height, int half, bool rows) {
    if (half <= 0)
        return;
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    // Each line is copied out first, because the results overwrite values the moving window still
    // has to subtract.
    std::vector<float> line(static_cast<size_t>(length));
    const float norm = 1.0f / static_cast<float>(2 * half + 1);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> float & {
            return values[static_cast<size_t>(rows ? l * width + i : i * width + l)];
        };
        for (int i = 0; i < length; ++i)
            line[static_cast<size_t>(i)] = at(i);
        // The sum starts as the window around position 0, then gains one value and loses one at
        // each step, so the cost per value does not grow with the blur.
        float sum = 0;
        for (int i = 0; i <= half && i < length; ++i)
            sum += line[static_cast<size_t>(i)];
        for (int i = 0; i < length; ++i) {
            at(i) = sum * norm;
            const int add = i + half + 1;
            const int drop = i - half;
            if (add < length)
                sum += line[static_cast<size_t>(add)];
            if (drop >= 0)
                sum -= line[static_cast<size_t>(drop)];
        }
    }
}

// The shadow of a rounded rect as an image: the shape in the shadow's colour,
// blurred with a Gaussian of the blur radius's sigma (three box passes).
double shadowSigma(const QnShadow &shadow) {
    // The 0.5 is added for a positive radius alone, so a radius of 0 stays sharp. A radius of 16
    // gives about 9.74.
    return shadow.blurRadius > 0 ? shadow.blurRadius * 0.57735 + 0.5 : 0.0;
}

// How far the blur reaches beyond the shape.
double shadowMargin(const QnShadow &shadow) {
    // Three sigmas hold nearly all of a Gaussian; a blur radius of 16 gives 29.2, rounded up to
    // 30.
    return std::ceil(shadowSigma(shadow) * 3.0);
}

// Raised once for each miss in cachedShadow, the one caller of shadowImage.
std::atomic<int> s_shadowsBlurred{0};

// Draws the shape as an alpha mask, blurs the mask and colours it last. Size, radius and origin
// are in logical units, the pixel loops in device pixels. The origin tells where the image's
// corner lies relative to the shape's: up and left by the margin.
QImage shadowImage(QSizeF size, double radius, const QnShadow &shadow, qreal dpr, QPointF *origin) {
    ++s_shadowsBlurred;
    const double sigma = shadowSigma(shadow);
    const double margin = shadowMargin(shadow);
    // At least one pixel each way, since an image of zero size is null and cannot be painted on.
    const int w = qMax(1, static_cast<int>(std::ceil((size.width() + 2 * margin) * dpr)));
    const int h = qMax(1, static_cast<int>(std::ceil((size.height() + 2 * margin) * dpr)));
    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The enclosing block ends this painter before the mask's pixels are read.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(QPointF(margin, margin), size), radius, radius);
    }
    std::vector<float> alpha(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        const uchar *row = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            alpha[static_cast<size_t>(y * w + x)] = row[x] / 255.0f;
    }
    // Box widths whose three passes approximate the Gaussian.
    const double s = sigma * dpr;
    // Three boxes of width w have a total variance of (w * w - 1) / 4, so w is sqrt(4 * s * s + 1)
    // and half is (w - 1) / 2. For s = 9.74 this gives 9.25, so half is 9 and the box 19 pixels
    // wide.
    const int half = s > 0 ? qMax(0, qRound((std::sqrt(4.0 * s * s + 1.0) - 1.0) / 2.0)) : 0;
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(alpha, w, h, half, true);
        boxBlurPass(alpha, w, h, half, false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const QColor c = shadow.colour;
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double a = alpha[static_cast<size_t>(y * w + x)] * c.alphaF();
            // The format holds premultiplied colour, so the channels must be scaled by the final
            // alpha; left unscaled, the soft edge would come out too bright.
            row[x] = qPremultiply(
                qRgba(c.red(), c.green(), c.blue(), qBound(0, qRound(a * 255.0), 255)));
        }
    }
    out.setDevicePixelRatio(dpr);
    *origin = QPointF(-margin, -margin);
    return out;
}
} // namespace

namespace {

// The blurred shape of that size, kept: surfaces repaint often at one size.
struct CachedShadow {
    QString key;
    QImage image;
    QPointF origin;
};

// The reference points into the vector and holds only until the next call, which may erase or move
// entries.
const CachedShadow &cachedShadow(QSizeF size, double radius, const QnShadow &shadow, qreal dpr) {
    static std::vector<CachedShadow> cache;
    // Offset and spread are left out because the callers have already worked them into the
    // position, size and radius. Any new shadow field that changes the pixels must join the key.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(shadow.blurRadius)
                            .arg(shadow.colour.rgba())
                            .arg(dpr);
    auto it = std::find_if(cache.begin(), cache.end(),
                           [&](const CachedShadow &c) { return c.key == key; });
    if (it == cache.end()) {
        CachedShadow entry{key, {}, {}};
        entry.image = shadowImage(size, qMax(0.0, radius), shadow, dpr, &entry.origin);
        // The entry added first is dropped, however recently it was used, as a hit does not
        // reorder the cache.
        if (cache.size() >= 16)
            cache.erase(cache.begin());
        cache.push_back(std::move(entry));
        it = cache.end() - 1;
    }
    return *it;
}

// The shifted and spread shape the shadow blurs, and its corner radius.
QRectF shadowBase(const QRectF &rect, const QnShadow &shadow) {
    // A spread of 2 adds 4 to the width and height; a negative one shrinks the shape.
    return rect.translated(shadow.offset)
        .adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread);
}

} // namespace

void paintShadowWhole(QPainter &painter, const QRectF &rect, double radius,
                      const QnShadow &shadow) {
    if (shadow.colour.alpha() == 0 || rect.isEmpty())
        return;
    const QRectF base = shadowBase(rect, shadow);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const CachedShadow &c = cachedShadow(base.size(), radius + shadow.spread, shadow, dpr);
    painter.drawImage(base.topLeft() + c.origin, c.image);
}

int shadowsBlurred() {
    return s_shadowsBlurred.load();
}

void paintShadow(QPainter &painter, const QRectF &rect, double radius, const QnShadow &shadow,
                 const QRectF &covered) {
    if (shadow.colour.alpha() == 0 || rect.isEmpty())
        return;
    const QRectF base = shadowBase(rect, shadow);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double margin = shadowMargin(shadow);
    const double round = qMax(0.0, radius + shadow.spread);
    // Away from the corners the blurred edge is the same all along it: a large surface's
    // shadow is a small one's with its middle stretched, blurred once for every size (a
    // dialog growing in would otherwise blur its whole area on every frame).
    const double corner = std::ceil(round + 2 * margin);
    // Leaves a middle band 2 pixels wide between the corners. With radius 8, blur 16 and no
    // spread, the margin is 30, corner 68 and small 138, so the image is 198 pixels wide.
    const double small = 2 * corner + 2;
    // Pieces meet on whole pixels only: a shape off the pixel grid is blurred whole.
    const auto whole = [](double v) { return v == std::floor(v); };
    // The ratio must be 1 because whole logical units need not be whole device pixels otherwise: 3
    // becomes 3.75 at 1.25.
    if (dpr != 1.0 || base.width() < small + 2 || base.height() < small + 2 || !whole(base.x()) ||
        !whole(base.y()) || !whole(base.width()) || !whole(base.height())) {
        paintShadowWhole(painter, rect, radius, shadow);
        return;
    }
    // The rounding already includes the spread, and the surface's own size is not passed, so large
    // surfaces of one radius and shadow share this entry.
    const CachedShadow &c = cachedShadow(QSizeF(small, small), round, shadow, dpr);
    const QImage &image = c.image;
    // The origin is negative, so subtracting it twice widens the base by the margin on both sides.
    const QRectF outer(base.topLeft() + c.origin,
                       QSizeF(base.width() - 2 * c.origin.x(), base.height() - 2 * c.origin.y()));
    // A corner piece spans the margin outside the shape and the corner inside it: 68 + 30 = 98,
    // which cuts the 198 pixel image at 0, 98, 100 and 198.
    const int cut = int(corner - c.origin.x());
    const double xs[4] = {outer.left(), outer.left() + cut, outer.right() - cut, outer.right()};
    const double ys[4] = {outer.top(), outer.top() + cut, outer.bottom() - cut, outer.bottom()};
    const int sx[4] = {0, cut, image.width() - cut, image.width()};
    const int sy[4] = {0, cut, image.height() - cut, image.height()};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Corners keep their size, edges stretch along one axis and the middle along both. An
            // empty covered rect contains no piece, so all nine are then drawn.
            const QRectF target(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]);
            // The middle, stretched over most of a dialog, usually lies under its frame.
            if (!covered.contains(target))
                painter.drawImage(target, image,
                                  QRectF(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]));
        }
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
        // The 2 extra pixels keep rounding from clipping the last glyph. In a rect 100 wide, a
        // text of 100.6 is drawn whole, while one of 101.5 is elided to fit 100.
        painter.drawText(rect.adjusted(0, 0, fits ? 2 : 0, 0), alignment | Qt::TextSingleLine,
                         fits ? text : metrics.elidedText(text, Qt::ElideRight, rect.width()));
    } else {
        painter.drawText(rect, alignment | Qt::TextWordWrap, text);
    }
    painter.restore();
}

// Both tables are statics, so the returned reference stays valid, and they share one order, so an
// index means the same mood in each.
const std::array<QColor, 5> &moodColours(bool onDark) {
    static const std::array<QColor, 5> light = {QColor(0xD6, 0x45, 0x45), QColor(0xD6, 0x69, 0x22),
                                                QColor(0xA5, 0x85, 0x20), QColor(0x5E, 0x96, 0x3D),
                                                QColor(0x2D, 0x9A, 0x68)};
    static const std::array<QColor, 5> dark = {QColor(0xFF, 0x8A, 0x80), QColor(0xFF, 0xB0, 0x74),
                                               QColor(0xF2, 0xD2, 0x5C), QColor(0xA5, 0xD9, 0x7F),
                                               QColor(0x6F, 0xDD, 0xA9)};
    return onDark ? dark : light;
}

} // namespace qn
