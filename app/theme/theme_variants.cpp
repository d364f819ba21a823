/*
 * Turns two tables of base colours into finished palettes and picks the one to show. The first use
 * of the variant map runs every row through the light or the dark builder and keeps the results
 * for the process; later uses only search it. A request passes from the brightness to the slot and
 * then to the variant, and a variant the slot cannot use ends at that slot's standard palette.
 * High contrast is decided first and skips the variants altogether.
 */
#include "app/theme/theme_variants.h"

#include "app/theme/palette_builders.h"

namespace qn {

namespace {
// fromRgb ignores the alpha byte and gives an opaque colour, which is why the rows can leave it
// out and write plain 0xRRGGBB values.
QColor rgb(QRgb value) {
    return QColor::fromRgb(value);
}

struct LightRow {
    QnThemeVariant variant;
    QRgb accent, background, icon, accentAlt, panel, surfaceAlt, text;
};
// Carries onAccent between icon and accentAlt, a column LightRow does not have. The colours share
// one type, so a value in the wrong column still compiles.
struct DarkRow {
    QnThemeVariant variant;
    QRgb accent, background, icon, onAccent, accentAlt, panel, surfaceAlt, text;
};

// Every row gives accentAlt the same value as accent, so a changed accent means editing two
// columns.
constexpr LightRow kLightRows[] = {
    {QnThemeVariant::ocean, 0x1D6FB8, 0xF6FAFD, 0x2C4A63, 0x1D6FB8, 0xEEF5FA, 0xE2EDF5, 0x13293D},
    {QnThemeVariant::sage, 0x4F7942, 0xF7FAF6, 0x3A4D36, 0x4F7942, 0xEFF5EC, 0xE4EDDF, 0x1E2B1C},
    {QnThemeVariant::lavender, 0x6A4FB8, 0xFAF8FD, 0x453563, 0x6A4FB8, 0xF3F0FA, 0xEAE4F5,
     0x241B38},
    {QnThemeVariant::peach, 0xA85B1D, 0xFDF9F5, 0x5C4326, 0xA85B1D, 0xFAF1E9, 0xF4E5D7, 0x33220F},
    {QnThemeVariant::rose, 0xB84A6E, 0xFDF8F9, 0x5F3242, 0xB84A6E, 0xF9EFF2, 0xF3E2E8, 0x351721},
    {QnThemeVariant::mint, 0x177863, 0xF5FBF9, 0x2A5348, 0x177863, 0xEBF6F2, 0xDEEEE8, 0x10322A},
    {QnThemeVariant::sand, 0x866B3A, 0xFBF8F2, 0x55492E, 0x866B3A, 0xF6F1E6, 0xEEE6D4, 0x2E2718},
    {QnThemeVariant::sky, 0x1D74B3, 0xF4FAFE, 0x2A4E6E, 0x1D74B3, 0xE9F4FC, 0xDBEBF8, 0x0F2A40},
    {QnThemeVariant::terracotta, 0xB25438, 0xFCF8F6, 0x5E3B2C, 0xB25438, 0xF8EFEA, 0xF1E1D9,
     0x351F16},
    {QnThemeVariant::mist, 0x3B4754, 0xF8F9FA, 0x343A42, 0x3B4754, 0xF1F3F5, 0xE7EAEE, 0x1B1F24},
};

// Every row repeats background as onAccent and accent as accentAlt.
constexpr DarkRow kDarkRows[] = {
    {QnThemeVariant::midnight, 0x6FA8E8, 0x0A1220, 0xB7C7DD, 0x0A1220, 0x6FA8E8, 0x101A2B, 0x16233A,
     0xD6E1F0},
    {QnThemeVariant::abyss, 0x4FC3D9, 0x071417, 0xAECDD2, 0x071417, 0x4FC3D9, 0x0C1B1F, 0x122529,
     0xD2E6E9},
    {QnThemeVariant::forest, 0x6FBF73, 0x0B140D, 0xB4CBB7, 0x0B140D, 0x6FBF73, 0x101B12, 0x162419,
     0xD8E5D9},
    {QnThemeVariant::wine, 0xD96A8B, 0x170B10, 0xD4B6C0, 0x170B10, 0xD96A8B, 0x1F1016, 0x2A161E,
     0xEBD9DF},
    {QnThemeVariant::amethyst, 0xA17FE0, 0x120D1C, 0xC5B8DA, 0x120D1C, 0xA17FE0, 0x191226, 0x221933,
     0xE2DAEE},
    {QnThemeVariant::amber, 0xE0A458, 0x121110, 0xC8C2B8, 0x121110, 0xE0A458, 0x181715, 0x201E1B,
     0xE0DCD5},
    {QnThemeVariant::petrol, 0x3FB8AF, 0x0A1416, 0xAFC9CC, 0x0A1416, 0x3FB8AF, 0x101D20, 0x15272B,
     0xD4E4E6},
    {QnThemeVariant::chocolate, 0xC88A5E, 0x150F0B, 0xD0BFB1, 0x150F0B, 0xC88A5E, 0x1D1510,
     0x271C15, 0xE8DDD4},
    {QnThemeVariant::slate, 0x8FA6C2, 0x10141A, 0xB9C1CC, 0x10141A, 0x8FA6C2, 0x161B23, 0x1E252F,
     0xD9DEE6},
    {QnThemeVariant::moss, 0x9CB868, 0x10130C, 0xBEC7AD, 0x10130C, 0x9CB868, 0x161A11, 0x1D2317,
     0xDCE2D2},
};
} // namespace

const std::map<QnThemeVariant, ThemePalette> &themeVariantPalettes() {
    // The static local is filled by one call of the lambda, even when several threads arrive
    // together, and is const afterwards, so the returned reference stays valid for later callers.
    static const std::map<QnThemeVariant, ThemePalette> table = [] {
        std::map<QnThemeVariant, ThemePalette> t;
        for (const auto &r : kLightRows)
            t.emplace(r.variant, buildLightPalette({rgb(r.accent), rgb(r.background), rgb(r.icon),
                                                    rgb(r.accentAlt), rgb(r.panel),
                                                    rgb(r.surfaceAlt), rgb(r.text)}));
        for (const auto &r : kDarkRows)
            t.emplace(r.variant, buildDarkPalette({rgb(r.accent), rgb(r.background), rgb(r.icon),
                                                   rgb(r.onAccent), rgb(r.accentAlt), rgb(r.panel),
                                                   rgb(r.surfaceAlt), rgb(r.text)}));
        return t;
    }();
    return table;
}

ThemePalette themePaletteFor(ThemeSlot slot, QnThemeVariant variant) {
    const ThemePalette &standard =
        slot == ThemeSlot::light ? standardLightPalette() : standardDarkPalette();
    if (variant == QnThemeVariant::standard)
        return standard;
    // A variant of the other slot is not this slot's choice: a stored value
    // from a peer or an older build falls back rather than flipping brightness.
    const bool belongs =
        slot == ThemeSlot::light ? isLightThemeVariant(variant) : isDarkThemeVariant(variant);
    if (!belongs)
        return standard;
    const auto &table = themeVariantPalettes();
    const auto it = table.find(variant);
    // A variant can pass the slot test and still have no row, for instance a newly added enum
    // member; it then gets the standard palette.
    return it == table.end() ? standard : it->second;
}

ThemePalette themePaletteForBrightness(bool dark, QnThemeVariant lightVariant,
                                       QnThemeVariant darkVariant, bool highContrast) {
    if (highContrast)
        return highContrastPalette();
    return dark ? themePaletteFor(ThemeSlot::dark, darkVariant)
                : themePaletteFor(ThemeSlot::light, lightVariant);
}

} // namespace qn
