#pragma once

#include <QColor>

namespace qn {

// Linear interpolation of each ARGB channel by t (0 gives a, 1 gives b),
// rounded to the nearest integer, halves away from zero.
QColor lerpColor(const QColor &a, const QColor &b, double t);

// The colour with its alpha replaced by opacity (0..1), rounded to the nearest
// of the 256 alpha levels.
QColor withAlpha(const QColor &colour, double opacity);

// Source-over blend of overlay onto base, as the painter would composite them.
QColor blendOver(const QColor &base, const QColor &overlay);

} // namespace qn

namespace qn {

// The contrast ratio of two opaque colours (1 to 21), from their relative luminance.
double contrastRatio(const QColor &a, const QColor &b);

// The opacity a disabled control draws its content at: 0.45 when the
// disabled colour is hardly told apart from the enabled one (contrast below
// 1.5:1), else 1.
double disabledContentOpacity(const QColor &disabled, const QColor &enabled);

} // namespace qn
