#pragma once

#include <QColor>

namespace qn {

// Linear interpolation of each ARGB channel by t (0 gives a, 1 gives b),
// rounded to the nearest integer, halves away from zero.
QColor lerpColour(const QColor &a, const QColor &b, double t);

// The colour with its alpha replaced by opacity (0..1), rounded to the nearest
// of the 256 alpha levels.
QColor withAlpha(const QColor &colour, double opacity);

// Source-over blend of overlay onto base, as the painter would composite them.
QColor blendOver(const QColor &base, const QColor &overlay);

} // namespace qn
