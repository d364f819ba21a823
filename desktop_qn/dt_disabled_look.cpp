/*
 * Weighs two colours by relative luminance and turns a contrast below 1.5 into an opacity of 0.45.
 */
#include "desktop_qn/dt_disabled_look.h"

#include <algorithm>
#include <cmath>

namespace qn {

namespace {
double channel(double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(const QColor &c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

double dtContrastRatio(const QColor &a, const QColor &b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the argument order does not matter: white and black give
    // 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double dtDisabledContentOpacity(const QColor &enabled, const QColor &disabled) {
    return dtContrastRatio(enabled, disabled) < 1.5 ? 0.45 : 1.0;
}

} // namespace qn
