/*
 * Pins theme colours, mode choice, stored names and text styles to exact values, and checks which
 * palette a widget ends up reading. themePaletteFor picks a palette by slot and variant,
 * buildAppTheme turns one into text styles and a QPalette, and applyAppTheme installs the result
 * for the application. themePaletteOf goes the other way, from a widget to its scope's palette,
 * then the app palette, then the current light or dark one. The app palette and the current pair
 * are shared by the whole process, so a test of the fallback has to clear the app palette first.
 */
#include "app/theme/app_theme.h"
#include "app/theme/palette_builders.h"
#include "app/theme/theme_enums.h"
#include "app/theme/theme_mode.h"
#include "app/theme/theme_variants.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_font_family.h"
#include "component_qn/qn_scope.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace qn {
namespace {

// Packs a colour as 0xAARRGGBB, so that alpha is compared too: 0x80C3D0D9 and 0xFFC3D0D9 are
// different results.
QRgb argb(const QColor &c) {
    return c.rgba();
}

// One row of the table: the colour is given by name and found through colourIndex, so a new check
// needs only a new row.
struct Expected {
    ThemeSlot slot;
    QnThemeVariant variant;
    const char *colour;
    QRgb value;
};

// Exact values, worked by hand from the base colours: channel by channel
// a + (b - a) · t, rounded to nearest (75.75 → 76, not 75).
const Expected kExpected[] = {
    {ThemeSlot::light, QnThemeVariant::ocean, "background", 0xFFF6FAFD},
    {ThemeSlot::light, QnThemeVariant::ocean, "text", 0xFF13293D},
    {ThemeSlot::light, QnThemeVariant::ocean, "secondaryText", 0xFF4C5D6D},
    {ThemeSlot::light, QnThemeVariant::ocean, "hintText", 0xFF4C5D6D},
    {ThemeSlot::light, QnThemeVariant::ocean, "borderTone", 0xFFC3D0D9},
    {ThemeSlot::light, QnThemeVariant::ocean, "iconButtonHover", 0x80C3D0D9},
    {ThemeSlot::light, QnThemeVariant::ocean, "switchOffTrack", 0xFFD2DDE4},
    {ThemeSlot::light, QnThemeVariant::ocean, "onAccent", 0xFFFFFFFF},
    {ThemeSlot::light, QnThemeVariant::ocean, "overlayTint", 0x0F000000},
    {ThemeSlot::light, QnThemeVariant::ocean, "switchOnTrack", 0xFF2C4A63},
    {ThemeSlot::dark, QnThemeVariant::midnight, "secondaryText", 0xFF99A3B2},
    {ThemeSlot::dark, QnThemeVariant::midnight, "accentAlt", 0xFF6FA8E8},
    {ThemeSlot::dark, QnThemeVariant::midnight, "borderTone", 0x40A49F9F},
    {ThemeSlot::dark, QnThemeVariant::midnight, "onPrimary", 0xFF0A1220},
    {ThemeSlot::dark, QnThemeVariant::midnight, "overlayTint", 0x14FFFFFF},
    {ThemeSlot::dark, QnThemeVariant::midnight, "backgroundTranslucent", 0x400A1220},
    {ThemeSlot::dark, QnThemeVariant::standard, "background", 0xFF0D0D0D},
    {ThemeSlot::dark, QnThemeVariant::standard, "calendarMarker", 0x8AFFFFFF},
    {ThemeSlot::dark, QnThemeVariant::standard, "tint", 0xFF323232},
    {ThemeSlot::light, QnThemeVariant::standard, "secondaryText", 0xFF454545},
    {ThemeSlot::light, QnThemeVariant::standard, "borderTone", 0xFFD9D9D9},
};

// Searches the palette's own names and gives -1 for an unknown one, which is no valid index;
// callers check it before using colourAt.
int colourIndex(const char *name) {
    for (int i = 0; i < ThemePalette::kColourCount; ++i)
        if (qstrcmp(ThemePalette::colourName(i), name) == 0)
            return i;
    return -1;
}

TEST(Palette, VariantColoursAreExact) {
    for (const auto &e : kExpected) {
        const ThemePalette palette = themePaletteFor(e.slot, e.variant);
        const int index = colourIndex(e.colour);
        // An assertion, not an expectation: a misspelt name in the table ends the test here,
        // before -1 reaches colourAt.
        ASSERT_GE(index, 0) << e.colour;
        EXPECT_EQ(argb(palette.colourAt(index)), e.value)
            << qPrintable(qnThemeVariantName(e.variant)) << " " << e.colour << " got "
            << qPrintable(QString::number(argb(palette.colourAt(index)), 16));
    }
}

TEST(Palette, LerpRoundsToNearest) {
    // 19 → 246 at 0.25 is 75.75: rounding gives 76 where truncation gave 75.
    EXPECT_EQ(lerpColour(QColor(19, 0, 0), QColor(246, 0, 0), 0.25).red(), 76);
    // A half goes away from zero.
    EXPECT_EQ(lerpColour(QColor(0, 0, 0), QColor(1, 0, 0), 0.5).red(), 1);
    // Alpha is rounded like the channels: 0.5 · 255 = 127.5 gives 128, and 0.06 · 255 = 15.3 gives
    // 15.
    EXPECT_EQ(withAlpha(QColor(0, 0, 0), 0.5).alpha(), 128);
    EXPECT_EQ(withAlpha(QColor(0, 0, 0), 0.06).alpha(), 15);
}

TEST(Palette, StandardSlotsAreTheStandardPalettes) {
    EXPECT_EQ(themePaletteFor(ThemeSlot::dark, QnThemeVariant::standard), standardDarkPalette());
    EXPECT_EQ(themePaletteFor(ThemeSlot::light, QnThemeVariant::standard), standardLightPalette());
    // Midnight is a dark variant too, so this shows that the standard dark palette is one of its
    // own.
    EXPECT_NE(standardDarkPalette(), themeVariantPalettes().at(QnThemeVariant::midnight));
}

// Ocean belongs to the light slot and moss to the dark one. Asked for in the opposite slot, the
// variant is ignored and the slot's standard palette is returned, so a light palette never fills
// the dark slot here.
TEST(Palette, VariantOfTheOtherSlotFallsBackToTheSlotsStandard) {
    EXPECT_EQ(themePaletteFor(ThemeSlot::dark, QnThemeVariant::ocean), standardDarkPalette());
    EXPECT_EQ(themePaletteFor(ThemeSlot::light, QnThemeVariant::moss), standardLightPalette());
}

TEST(Palette, TableHoldsTwentyVariantsAndNoneIsHighContrast) {
    // One fewer than the 21 entries of allThemeVariants(): the standard palettes come from their
    // own functions, one for each slot.
    EXPECT_EQ(themeVariantPalettes().size(), 20u);
    for (const auto &[variant, palette] : themeVariantPalettes()) {
        EXPECT_FALSE(palette.highContrast) << qPrintable(qnThemeVariantName(variant));
        // Ties each palette to the variant's own classification, so colours entered under a
        // variant of the other brightness fail here.
        EXPECT_EQ(palette.isDark(), isDarkThemeVariant(variant))
            << qPrintable(qnThemeVariantName(variant));
    }
}

TEST(Palette, RootPaletteByBrightnessAndHighContrast) {
    // The first argument says whether it is dark, the next two are the light and the dark choice,
    // and the last is high contrast. False picks sky, true picks wine.
    EXPECT_EQ(themePaletteForBrightness(false, QnThemeVariant::sky, QnThemeVariant::wine, false),
              themeVariantPalettes().at(QnThemeVariant::sky));
    EXPECT_EQ(themePaletteForBrightness(true, QnThemeVariant::sky, QnThemeVariant::wine, false),
              themeVariantPalettes().at(QnThemeVariant::wine));
    // High contrast wins over both choices, even with dark asked for.
    EXPECT_EQ(themePaletteForBrightness(true, QnThemeVariant::sky, QnThemeVariant::wine, true),
              highContrastPalette());
}

TEST(Palette, HighContrastPalette) {
    const ThemePalette &hc = highContrastPalette();
    EXPECT_TRUE(hc.highContrast);
    EXPECT_EQ(argb(hc.background), 0xFFFFFFFFu);
    EXPECT_EQ(argb(hc.text), 0xFF000000u);
    EXPECT_EQ(argb(hc.secondaryText), 0xFF444444u);
    EXPECT_EQ(argb(hc.iconButtonHover), 0x80D9D9D9u);
    EXPECT_EQ(argb(hc.surfaceAlt), 0xFF000000u);
    EXPECT_EQ(argb(hc.neutralOverlay), 0xFF767676u);
    EXPECT_EQ(argb(hc.accentAlt), 0xFF000000u);
    // In high contrast the tint colour is the palette's tint; other palettes, as the standard
    // light one below, give surfaceAlt.
    EXPECT_EQ(paletteTintColor(hc), hc.tint);
    const ThemePalette &light = standardLightPalette();
    EXPECT_EQ(paletteTintColor(light), light.surfaceAlt);
}

TEST(Palette, InterpolationTakesTheTargetsFlagFromTheMidpoint) {
    const ThemePalette &from = standardLightPalette();
    const ThemePalette &to = highContrastPalette();
    // Colours blend, but a flag can only switch. The midpoint itself already belongs to the
    // target: 0.49 keeps false, 0.5 gives true.
    EXPECT_FALSE(ThemePalette::lerp(from, to, 0.49).highContrast);
    EXPECT_TRUE(ThemePalette::lerp(from, to, 0.5).highContrast);
    // Both ends must equal their palettes exactly, so a finished transition leaves no rounding
    // error behind.
    EXPECT_EQ(ThemePalette::lerp(from, to, 0.0), from);
    EXPECT_EQ(ThemePalette::lerp(from, to, 1.0), to);
    EXPECT_EQ(ThemePalette::lerp(from, to, 0.5).text, lerpColour(from.text, to.text, 0.5));
}

TEST(Palette, ScreenOutsideAnyScopeGetsThePaletteByBrightness) {
    const ThemePalette &light = themeVariantPalettes().at(QnThemeVariant::sage);
    const ThemePalette &dark = themeVariantPalettes().at(QnThemeVariant::forest);
    setCurrentPalettes(light, dark);
    // An app palette would be found before the fallback to the current pair, so it has to be empty
    // here.
    setAppPalette(std::nullopt);
    QWidget widget;
    // palette() gives a copy, so each change must be set again on the widget. Its Window colour
    // then decides: black selects the dark palette, white the light one.
    QPalette qt = widget.palette();
    qt.setColor(QPalette::Window, Qt::black);
    widget.setPalette(qt);
    EXPECT_EQ(themePaletteOf(&widget), dark);
    qt.setColor(QPalette::Window, Qt::white);
    widget.setPalette(qt);
    EXPECT_EQ(themePaletteOf(&widget), light);

    QnScope scope;
    auto *inner = new QWidget(&scope);
    // The scope's palette takes precedence over the brightness fallback for the widgets inside it.
    scope.setThemePalette(highContrastPalette());
    EXPECT_EQ(themePaletteOf(inner), highContrastPalette());
}

// A paint reads the palette where it is kept, the nearest scope's or the app's, and
// copies none of it.
TEST(Palette, WidgetsReadThePaletteWhereItIsKept) {
    setAppPalette(std::nullopt);
    QnScope scope;
    auto *inner = new QWidget(&scope);
    scope.setThemePalette(highContrastPalette());
    // Compares addresses, not values: an equal copy would fail. Callers therefore hold a reference
    // into the scope's own storage, good only while that palette stays set.
    EXPECT_EQ(&themePaletteOf(inner), &*scope.scopedPalette());
    // An emptied scope no longer answers for its children, so the lookup for inner passes on to
    // the app palette.
    scope.setThemePalette(std::nullopt);
    setAppPalette(standardLightPalette());
    const ThemePalette &app = themePaletteOf(inner);
    // A null widget is accepted and leads to the same stored app palette as a widget in an emptied
    // scope.
    EXPECT_EQ(&themePaletteOf(nullptr), &app);
    EXPECT_EQ(app, standardLightPalette());
    // The reference app points into the palette cleared here, so it is not read after this call.
    setAppPalette(std::nullopt);
    const ThemePalette *fallback = &themePaletteOf(nullptr);
    // Either one is accepted, since the choice depends on the brightness the application has when
    // the test runs.
    EXPECT_TRUE(fallback == &currentLightPalette() || fallback == &currentDarkPalette());
}

TEST(ThemeMode, Resolution) {
    struct Case {
        QnThemeMode mode;
        ThemeBrightness system;
        QTime time;
        ThemeBrightness expected;
    };
    // Fixed modes ignore both system and time, and the system mode ignores the time: 23:00 stays
    // light. The scheduled mode ignores the system and is light from 8:00 up to but not including
    // 18:00, so 7:59 is dark, 8:00 light, 17:59 light and 18:00 dark.
    const Case cases[] = {
        {QnThemeMode::light, ThemeBrightness::dark, QTime(3, 0), ThemeBrightness::light},
        {QnThemeMode::dark, ThemeBrightness::light, QTime(12, 0), ThemeBrightness::dark},
        {QnThemeMode::system, ThemeBrightness::dark, QTime(12, 0), ThemeBrightness::dark},
        {QnThemeMode::system, ThemeBrightness::light, QTime(23, 0), ThemeBrightness::light},
        {QnThemeMode::scheduled, ThemeBrightness::dark, QTime(7, 59), ThemeBrightness::dark},
        {QnThemeMode::scheduled, ThemeBrightness::dark, QTime(8, 0), ThemeBrightness::light},
        {QnThemeMode::scheduled, ThemeBrightness::dark, QTime(17, 59), ThemeBrightness::light},
        {QnThemeMode::scheduled, ThemeBrightness::light, QTime(18, 0), ThemeBrightness::dark},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveThemeMode(c.mode, c.system, c.time), c.expected)
            << qPrintable(qnThemeModeName(c.mode)) << " " << qPrintable(c.time.toString());
}

TEST(ThemeEnums, NamesRoundTrip) {
    EXPECT_EQ(allThemeVariants().size(), 21u);
    for (auto v : allThemeVariants())
        EXPECT_EQ(qnThemeVariantFromName(qnThemeVariantName(v)), v);
    EXPECT_EQ(qnThemeVariantName(QnThemeVariant::terracotta), "terracotta");
    // Pins the number as well as the name: a variant inserted ahead of moss would shift it and
    // fail here.
    EXPECT_EQ(static_cast<int>(QnThemeVariant::moss), 20);
    // Names are matched by exact case, and an unknown one gives an empty result instead of a
    // default.
    EXPECT_FALSE(qnThemeVariantFromName(u"Ocean"));
    for (auto m : kAllThemeModes)
        EXPECT_EQ(qnThemeModeFromName(qnThemeModeName(m)), m);
    for (auto f : {QnFontFamily::notoSans, QnFontFamily::ibmPlexSans, QnFontFamily::manrope})
        EXPECT_EQ(qnFontFamilyFromName(qnFontFamilyName(f)), f);
    EXPECT_EQ(qnFontFamilyName(QnFontFamily::ibmPlexSans), "ibmPlexSans");
    // The loader's name differs in case from the stored name above, so the two cannot be swapped.
    EXPECT_EQ(qnFontLoaderFamily(QnFontFamily::ibmPlexSans), "IBMPlexSans");
    EXPECT_FALSE(qnFontFamilyFromName(u"comicSans"));
}

TEST(AppTheme, TextStylesAndQtPalette) {
    const AppTheme theme =
        buildAppTheme(ThemeBrightness::light, QLocale(QStringLiteral("en")),
                      themeVariantPalettes().at(QnThemeVariant::rose), QnFontFamily::manrope);
    struct Row {
        AppTextRole role;
        int px;
        QFont::Weight weight;
    };
    // Sizes are in pixels. Equal sizes do not mean equal styles: bodyLarge and labelLarge are both
    // 14 but differ in weight.
    const Row rows[] = {
        {AppTextRole::headlineSmall, 24, QFont::DemiBold},
        {AppTextRole::titleLarge, 20, QFont::DemiBold},
        {AppTextRole::titleMedium, 17, QFont::DemiBold},
        {AppTextRole::titleSmall, 15, QFont::DemiBold},
        {AppTextRole::bodyLarge, 14, QFont::Normal},
        {AppTextRole::bodyMedium, 14, QFont::Normal},
        {AppTextRole::bodySmall, 12, QFont::Normal},
        {AppTextRole::labelLarge, 14, QFont::Medium},
        {AppTextRole::labelMedium, 12, QFont::Medium},
        {AppTextRole::labelSmall, 11, QFont::DemiBold},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(theme.style(r.role).font.pixelSize(), r.px);
        EXPECT_EQ(theme.style(r.role).font.weight(), r.weight);
        EXPECT_EQ(theme.style(r.role).colour, theme.palette.text);
    }
    EXPECT_EQ(theme.qtPalette.color(QPalette::Window), theme.palette.background);
    // Disabled text has its own colour group in QPalette, so it needs setting apart from the
    // normal text.
    EXPECT_EQ(theme.qtPalette.color(QPalette::Disabled, QPalette::Text),
              theme.palette.secondaryText);
    // A quarter of full alpha, 0.25 · 255 = 63.75, rounds to 64.
    EXPECT_EQ(theme.selectionColour, withAlpha(theme.palette.accent, 0.25));
    EXPECT_EQ(theme.cursorColour, theme.palette.inputText);
    const AppTheme hc =
        buildHighContrastTheme(QnFontFamily::notoSans, QLocale(QStringLiteral("en")));
    EXPECT_TRUE(hc.palette.highContrast);
    // High contrast counts as a light theme, in keeping with its white background and black text.
    EXPECT_EQ(hc.brightness, ThemeBrightness::light);
    EXPECT_EQ(hc.style(AppTextRole::bodyMedium).colour, QColor(Qt::black));
}

} // namespace
} // namespace qn

#include <QPushButton>

namespace qn {
namespace {

TEST(AppTheme, ApplyingSetsPaletteFontAndTheClickingHand) {
    const ThemePalette &palette = themeVariantPalettes().at(QnThemeVariant::mint);
    applyAppTheme(
        buildAppTheme(ThemeBrightness::light, QLocale(), palette, QnFontFamily::notoSans));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), palette.background);
    EXPECT_EQ(QApplication::font().pixelSize(), 14);
    QWidget alone;
    // The widget has no scope, so a match shows that applyAppTheme set the app palette and not
    // only Qt's own.
    EXPECT_EQ(themePaletteOf(&alone), palette);
    QPushButton button(QStringLiteral("OK"));
    button.show();
    // The test sets no cursor on the button, so the hand comes from what applyAppTheme installed.
    // It follows the enabled state: disabling brings back the arrow.
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    button.setEnabled(false);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
    // Clears the app palette that applying the theme left behind, which would otherwise hide the
    // brightness fallback from later lookups in this process.
    setAppPalette(std::nullopt);
}

} // namespace
} // namespace qn
