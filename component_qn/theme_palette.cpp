/*
 * Gives indexed access to the palette's named colours and blends two palettes. The name table and
 * the member table expand from the same list, so an index means the same colour in both, and
 * blending can loop over the indices.
 */
#include "component_qn/theme_palette.h"

#include "component_qn/qn_colour.h"

namespace qn {

namespace {
constexpr const char *kColourNames[] = {
#define QN_NAME_COLOUR(name) #name,
    QN_THEME_PALETTE_COLOURS(QN_NAME_COLOUR)
#undef QN_NAME_COLOUR
};
// Stops the build when the colour list and kColourCount disagree.
static_assert(sizeof(kColourNames) / sizeof(kColourNames[0]) == ThemePalette::kColourCount);

using Member = QColor ThemePalette::*;
constexpr Member kMembers[] = {
#define QN_MEMBER_COLOUR(name) &ThemePalette::name,
    QN_THEME_PALETTE_COLOURS(QN_MEMBER_COLOUR)
#undef QN_MEMBER_COLOUR
};
} // namespace

// The index must lie in 0 to kColourCount - 1.
const QColor &ThemePalette::colourAt(int index) const {
    return this->*kMembers[index];
}

QColor &ThemePalette::colourAt(int index) {
    return this->*kMembers[index];
}

const char *ThemePalette::colourName(int index) {
    return kColourNames[index];
}

ThemePalette ThemePalette::lerp(const ThemePalette &from, const ThemePalette &to, double t) {
    ThemePalette out;
    for (int i = 0; i < kColourCount; ++i)
        out.colourAt(i) = lerpColour(from.colourAt(i), to.colourAt(i), t);
    out.highContrast = t >= 0.5 ? to.highContrast : from.highContrast;
    return out;
}

ThemePalette ThemePalette::lerp(const ThemePalette &from, const QVariant &to, double t) {
    // The exact type is required, since canConvert alone also accepts a type with a registered
    // conversion. An empty variant returns the start palette too.
    if (!to.canConvert<ThemePalette>() || to.metaType() != QMetaType::fromType<ThemePalette>())
        return from;
    return lerp(from, to.value<ThemePalette>(), t);
}

QColor paletteTintColor(const ThemePalette &palette) {
    return palette.highContrast ? palette.tint : palette.surfaceAlt;
}

} // namespace qn
