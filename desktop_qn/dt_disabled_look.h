#pragma once

#include <QColor>

namespace qn {

// The opacity a disabled control draws its content at: 0.45 when the
// palette's disabled colour is too close to the enabled one to tell them
// apart (a contrast below 1.5:1), else 1.
double dtDisabledContentOpacity(const QColor &enabled, const QColor &disabled);

// The WCAG contrast ratio of two opaque colours (1 to 21).
double dtContrastRatio(const QColor &a, const QColor &b);

} // namespace qn
