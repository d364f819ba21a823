/*
 * Pure functions that turn a current scale and translation into the next ones. A page point p is
 * drawn at p * scale + translation, so a zoom solves that for its anchor, then picks the
 * translation that puts the anchor back in place. No state is kept between calls.
 */
#include "app/editor/photo_zoom.h"

#include <algorithm>

namespace qn {

namespace {

// On an 800 wide page at scale 2 the x range is -800 to 0. The scale must be at least 1, since
// std::clamp needs a lower bound that is not above the upper one.
QPointF clampedTranslation(QPointF t, QSizeF page, double scale) {
    return {std::clamp(t.x(), page.width() - page.width() * scale, 0.0),
            std::clamp(t.y(), page.height() - page.height() * scale, 0.0)};
}

} // namespace

std::optional<PhotoZoom> photoZoomBy(const PhotoZoom &current, QSizeF page, double factor,
                                     double maxScale) {
    if (page.width() <= 0 || page.height() <= 0)
        return std::nullopt;
    const double s = current.scale;
    const double n = std::clamp(factor * s, kPhotoMinScale, maxScale);
    // At the limit, 4 times 1.25 clamps back to 4 and there is nothing to apply.
    if (n == s)
        return std::nullopt;
    if (n <= 1.0)
        return PhotoZoom::identity();
    const QPointF c(page.width() / 2, page.height() / 2);
    const QPointF p = (c - current.translation) / s;
    return PhotoZoom{n, clampedTranslation(c - p * n, page, n)};
}

std::optional<double> photoNaturalScale(QSize photo, QSizeF page, double dpr) {
    if (photo.width() <= 0 || photo.height() <= 0 || page.width() <= 0 || page.height() <= 0)
        return std::nullopt;
    const double fit = std::min(page.width() / photo.width(), page.height() / photo.height());
    const double r = dpr > 0 ? dpr : 1.0;
    // A 4000 x 3000 photo on an 800 x 600 page fits at 0.2; with dpr 2 the result is 1 / 0.4 =
    // 2.5.
    return 1.0 / (fit * r);
}

PhotoZoom photoDoubleClickTarget(const PhotoZoom &current, QSizeF page,
                                 std::optional<QPointF> focus, std::optional<QSize> photoPixels,
                                 double dpr, double maxScale) {
    if (current.isZoomed())
        return PhotoZoom::identity();
    const QPointF f = focus.value_or(QPointF(page.width() / 2, page.height() / 2));
    const std::optional<double> natural =
        photoPixels ? photoNaturalScale(*photoPixels, page, dpr) : std::nullopt;
    double z = natural && *natural > 1.01 ? *natural : 2.0;
    z = std::min(z, maxScale);
    // Solves f * z + t = f: x 200 at z 2.5 gives -300. A focus inside the page needs no clamping.
    return PhotoZoom{z, QPointF(-f.x() * (z - 1), -f.y() * (z - 1))};
}

PhotoZoom photoZoomAbout(const PhotoZoom &current, QSizeF page, QPointF point, double factor,
                         double maxScale) {
    const double n = std::clamp(current.scale * factor, kPhotoMinScale, maxScale);
    if (n <= 1.0)
        return PhotoZoom::identity();
    const QPointF p = (point - current.translation) / current.scale;
    return PhotoZoom{n, clampedTranslation(point - p * n, page, n)};
}

// At scale 1 the allowed range shrinks to 0, so a pan has no effect.
PhotoZoom photoPanned(const PhotoZoom &current, QSizeF page, QPointF delta) {
    return PhotoZoom{current.scale,
                     clampedTranslation(current.translation + delta, page, current.scale)};
}

} // namespace qn
