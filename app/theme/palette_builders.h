#pragma once

#include "component_qn/theme_palette.h"

#include <QColor>
#include <optional>

namespace qn {

// The base colours of the light builder, in their fixed order.
struct LightBaseColours {
    QColor accent, background, icon, accentAlt, panel, surfaceAlt, text;
};

// The base colours of the dark builder, in their fixed order.
struct DarkBaseColours {
    QColor accent, background, icon, onAccent, accentAlt, panel, surfaceAlt, text;
};

// Optional colours, each replacing one derived value.
struct PaletteOverrides {
    std::optional<QColor> secondaryText, hintText, border, iconButton, primary, onPrimary,
        switchOffTrack, borderStrong, tint, calendarSelectedFill, calendarSelectedText,
        calendarDayText, calendarTodayFill, calendarMarker;
};

ThemePalette buildLightPalette(const LightBaseColours &base,
                               const PaletteOverrides &overrides = {});
ThemePalette buildDarkPalette(const DarkBaseColours &base, const PaletteOverrides &overrides = {});

// Built once and kept for the process.
const ThemePalette &standardLightPalette();
const ThemePalette &standardDarkPalette();
// The one constant black-on-white palette with the high-contrast flag.
const ThemePalette &highContrastPalette();

} // namespace qn
