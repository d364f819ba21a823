/*
 * Mixes colours on straight, non-premultiplied channels and clamps what it rounds to 0..255.
 */
#include "component_qn/qn_colour.h"

#include <cmath>

namespace qn {

namespace {
// A t outside 0..1 extrapolates and is then clamped. From 0 to 255 at 0.5, 127.5 rounds to 128.
int lerpChannel(int a, int b, double t) {
    const int value = static_cast<int>(std::lround(a + (b - a) * t));
    return qBound(0, value, 255);
}
} // namespace

QColor lerpColour(const QColor &a, const QColor &b, double t) {
    const QRgb ra = a.rgba();
    const QRgb rb = b.rgba();
    return QColor(lerpChannel(qRed(ra), qRed(rb), t), lerpChannel(qGreen(ra), qGreen(rb), t),
                  lerpChannel(qBlue(ra), qBlue(rb), t), lerpChannel(qAlpha(ra), qAlpha(rb), t));
}

QColor withAlpha(const QColor &colour, double opacity) {
    QColor out = colour.toRgb();
    out.setAlpha(qBound(0, static_cast<int>(std::lround(opacity * 255.0)), 255));
    return out;
}

// Channels are weighted by their alpha and divided by the resulting alpha, which brings them back
// to straight colour. When both colours are fully transparent that divisor is 0, so transparent
// black is returned first.
QColor blendOver(const QColor &base, const QColor &overlay) {
    const double oa = overlay.alphaF();
    const double ba = base.alphaF();
    const double outA = oa + ba * (1.0 - oa);
    if (outA <= 0.0)
        return QColor(0, 0, 0, 0);
    auto channel = [&](double o, double b) { return (o * oa + b * ba * (1.0 - oa)) / outA; };
    QColor out;
    out.setRgbF(static_cast<float>(channel(overlay.redF(), base.redF())),
                static_cast<float>(channel(overlay.greenF(), base.greenF())),
                static_cast<float>(channel(overlay.blueF(), base.blueF())),
                static_cast<float>(outA));
    return out;
}

} // namespace qn
