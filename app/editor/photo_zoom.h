#pragma once

#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <optional>

namespace qn {

// The one transform of a zoomable photo: a uniform scale, then a translation, applied to
// the photo as fitted into its page.
struct PhotoZoom {
    double scale = 1.0;
    QPointF translation;
    bool isZoomed() const { return scale > 1.01; }
    static PhotoZoom identity() { return {}; }
    friend bool operator==(const PhotoZoom &, const PhotoZoom &) = default;
};

constexpr double kPhotoMinScale = 1.0;
constexpr double kPhotoMaxScale = 4.0;

// Keyboard zoom about the page centre, keeping the page covered. None: nothing to do.
std::optional<PhotoZoom> photoZoomBy(const PhotoZoom &current, QSizeF page, double factor,
                                     double maxScale = kPhotoMaxScale);

// The scale at which one photo pixel covers one device pixel, or none when a size is
// unknown.
std::optional<double> photoNaturalScale(QSize photoPixels, QSizeF page, double devicePixelRatio);

// Double-click: back to fitted when zoomed; otherwise to the natural scale about the
// point (twice the fitted size when the photo is already shown at full detail).
PhotoZoom photoDoubleClickTarget(const PhotoZoom &current, QSizeF page,
                                 std::optional<QPointF> focus, std::optional<QSize> photoPixels,
                                 double devicePixelRatio, double maxScale = kPhotoMaxScale);

// Wheel zoom about the pointer, clamped to 1..maxScale and to the page's edges.
PhotoZoom photoZoomAbout(const PhotoZoom &current, QSizeF page, QPointF point, double factor,
                         double maxScale = kPhotoMaxScale);

// A pan, kept so that the photo never leaves an edge of the page uncovered.
PhotoZoom photoPanned(const PhotoZoom &current, QSizeF page, QPointF delta);

} // namespace qn
