#pragma once

#include "app/theme/theme_enums.h"
#include "component_qn/theme_palette.h"

#include <map>

namespace qn {

enum class ThemeSlot { light, dark };

// The palettes of the non-standard variants: light variants through the light
// builder, dark variants through the dark builder. Built on first use.
const std::map<QnThemeVariant, ThemePalette> &themeVariantPalettes();

// standard gives the slot's standard palette; another variant its palette of
// the table when the table has one that belongs to the slot, else the slot's
// standard palette.
ThemePalette themePaletteFor(ThemeSlot slot, QnThemeVariant variant);

// The palette a root build shows: the high-contrast palette when asked for,
// else the light slot's or the dark slot's variant by the brightness.
ThemePalette themePaletteForBrightness(bool dark, QnThemeVariant lightVariant,
                                       QnThemeVariant darkVariant, bool highContrast);

} // namespace qn
