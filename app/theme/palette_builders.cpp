/*
 * Produces the complete colour sets of the themes. The light and dark builders take a few base
 * colours and optional overrides, work out what differs between the two modes, and leave the
 * shared mapping to assemblePalette. The two standard palettes are such builds with fixed inputs,
 * while the high-contrast one is written out field by field and bypasses the builders. Each
 * ready-made palette is built on its first request and then returned by reference to the same
 * constant object.
 */
#include "app/theme/palette_builders.h"

#include "component_qn/qn_colour.h"

namespace qn {

namespace {
// QColor::fromRgb ignores the alpha bits, so 0xD9D9D9 gives an opaque colour. Translucent ones
// need withAlpha or the QColor constructor with four components.
QColor rgb(QRgb value) {
    return QColor::fromRgb(value);
}
// These are set during static initialisation. The builders read them, so no static initialiser in
// another source file should ask for a light or dark palette: it could run first and find them
// invalid.
const QColor kWhite = rgb(0xFFFFFF);
const QColor kBlack = rgb(0x000000);
const QColor kNeutral = rgb(0xA49F9F);

// The base colours of either builder; the light one has white on its accent.
struct BaseColours {
    // Both builders fill this by position, and since all members are QColor, a swapped pair would
    // still compile. Keep the order here in step with the two initialisers.
    QColor accent, background, icon, onAccent, accentAlt, panel, surfaceAlt, text;
};

// What the light and dark palettes derive differently; everything else is shared.
struct Shade {
    // Filled with designated initialisers, which must follow the order of declaration. A colour
    // left out there would be an invalid QColor, with no error from the language.
    QColor secondaryText, border, switchOffTrack, progressTrack, progressTrackAlt;
    QColor accentBackground, overlayTint, shadowColor;
    QColor strongAccent; // the accent of progress and the alternative accents
    QColor moodChipOutline, moodChipFill, fieldFill, borderTone, background5;
    QColor onTrack; // the switch's on track and the alternative icon colour
    QColor tint, emphasisText;
    // The alpha of both translucent backgrounds: 0.5 in light palettes, 0.25 in dark ones.
    double translucency;
};

// Overrides take effect at two levels. Those for border, secondaryText and switchOffTrack are
// already resolved inside s, because other colours are derived from the first two or the fallback
// differs by mode; the rest are resolved here with value_or. Reading one of those three from o
// again would lose the mode's fallback.
ThemePalette assemblePalette(const BaseColours &b, const PaletteOverrides &o, const Shade &s) {
    const QColor iconButton = o.iconButton.value_or(b.icon);

    ThemePalette p;
    p.background = b.background;
    p.accentBackground = s.accentBackground;
    p.text = b.text;
    p.secondaryText = s.secondaryText;
    p.inputText = b.text;
    p.surfaceAlt2 = b.surfaceAlt;
    // Falls back on the resolved secondary text, so overriding secondaryText alone changes the
    // hints and the calendar marker as well.
    p.hintText = o.hintText.value_or(s.secondaryText);
    p.panel = b.panel;
    p.icon = b.icon;
    p.iconButton = iconButton;
    // Uses the resolved border: an override of D9D9D9 gives D9D9D9 at half alpha.
    p.iconButtonHover = withAlpha(s.border, 0.5);
    p.iconButtonActive = b.surfaceAlt;
    p.overlayTint = s.overlayTint;
    p.primary = o.primary.value_or(b.accent);
    p.onPrimary = o.onPrimary.value_or(b.onAccent);
    p.buttonFill = b.surfaceAlt;
    p.buttonFillHover = withAlpha(b.surfaceAlt, 0.75);
    p.shadowColor = s.shadowColor;
    p.accent = b.accent;
    p.onAccent = b.onAccent;
    p.background2 = b.background;
    p.surfaceAlt = b.surfaceAlt;
    p.surfaceAlt3 = b.surfaceAlt;
    p.surfaceAlt4 = b.surfaceAlt;
    p.neutralOverlay = withAlpha(kNeutral, 0.25);
    // This is the mode's strong accent, not b.accentAlt. The two agree in light palettes, but dark
    // ones put the main accent here; accentAlt3 is the field that holds the base accentAlt in
    // both.
    p.accentAlt = s.strongAccent;
    p.backgroundTranslucent = withAlpha(b.background, s.translucency);
    p.background3 = b.background;
    p.background4 = b.background;
    p.surfaceAlt5 = b.surfaceAlt;
    p.moodChipOutline = s.moodChipOutline;
    p.moodChipText = b.text;
    p.moodChipSelected = b.accentAlt;
    p.moodChipFill = s.moodChipFill;
    p.accentAlt2 = s.strongAccent;
    p.progress = s.strongAccent;
    p.fieldFill = s.fieldFill;
    p.fieldStroke = b.surfaceAlt;
    p.surfaceAlt6 = b.surfaceAlt;
    p.surfaceAlt7 = b.surfaceAlt;
    p.borderTone = s.borderTone;
    p.iconAlt = s.onTrack;
    p.backgroundTranslucent2 = withAlpha(b.background, s.translucency);
    p.background5 = s.background5;
    p.chipFill = b.surfaceAlt;
    p.accentAlt3 = b.accentAlt;
    p.keyCapFill = b.panel;
    p.panel2 = b.panel;
    p.switchOnTrack = s.onTrack;
    p.switchOffTrack = s.switchOffTrack;
    p.switchKnob = b.background;
    // The chain is the borderStrong override, then the border override, then the builder's mix.
    // The standard light palette sets both, so it gets C8C8C8 here although its border is D9D9D9.
    p.borderStrong = o.borderStrong.value_or(s.border);
    p.tint = o.tint.value_or(s.tint);
    p.emphasisText = s.emphasisText;
    // The calendar overrides are independent of each other. Replacing the selected fill alone
    // leaves its text at the background colour, so check that the pair still contrasts.
    p.calendarSelectedFill = o.calendarSelectedFill.value_or(b.accentAlt);
    p.calendarSelectedText = o.calendarSelectedText.value_or(b.background);
    p.calendarDayText = o.calendarDayText.value_or(b.text);
    p.calendarTodayFill = o.calendarTodayFill.value_or(b.surfaceAlt);
    p.calendarMarker = o.calendarMarker.value_or(s.secondaryText);
    p.progressTrack = s.progressTrack;
    p.progressTrackAlt = s.progressTrackAlt;
    p.highContrast = false;
    return p;
}

} // namespace

ThemePalette buildLightPalette(const LightBaseColours &l, const PaletteOverrides &o) {
    const BaseColours b{l.accent,    l.background, l.icon,       kWhite,
                        l.accentAlt, l.panel,      l.surfaceAlt, l.text};
    // Resolved first because the off track, the chip outline and borderTone below derive from it,
    // as do the hover fill and strong border in assemblePalette. One border override therefore
    // moves all those without an override of their own.
    const QColor border = o.border.value_or(lerpColour(b.surfaceAlt, b.text, 0.15));
    // Has no override, so it follows the base colours. With surfaceAlt at 240 and text at 40 per
    // channel, a plain linear mix at 0.07 gives 226; the alternative track then goes 0.65 of the
    // way to a background of 255, about 245.
    const QColor progressTrack = lerpColour(b.surfaceAlt, b.text, 0.07);
    // Needed here as well as in assemblePalette because onTrack takes it: in a light palette,
    // overriding iconButton with 171717 also recolours the switch's on track and iconAlt.
    const QColor iconButton = o.iconButton.value_or(b.icon);
    return assemblePalette(
        b, o,
        {.secondaryText = o.secondaryText.value_or(lerpColour(b.text, b.background, 0.25)),
         .border = border,
         .switchOffTrack = o.switchOffTrack.value_or(lerpColour(border, b.background, 0.3)),
         .progressTrack = progressTrack,
         .progressTrackAlt = lerpColour(progressTrack, b.background, 0.65),
         .accentBackground = b.accent,
         .overlayTint = withAlpha(kBlack, 0.06),
         .shadowColor = withAlpha(kBlack, 0.15),
         .strongAccent = b.accentAlt,
         .moodChipOutline = withAlpha(border, 0.4),
         .moodChipFill = b.background,
         .fieldFill = b.panel,
         .borderTone = border,
         .background5 = b.background,
         .onTrack = iconButton,
         .tint = b.surfaceAlt,
         .emphasisText = b.text,
         .translucency = 0.5});
}

// Unlike the light builder, the caller supplies onAccent. A border override reaches tint here but
// not borderTone, which is a fixed translucent neutral, and an iconButton override does not reach
// the switch, whose on track is accentAlt.
ThemePalette buildDarkPalette(const DarkBaseColours &d, const PaletteOverrides &o) {
    const BaseColours b{d.accent,    d.background, d.icon,       d.onAccent,
                        d.accentAlt, d.panel,      d.surfaceAlt, d.text};
    const QColor border = o.border.value_or(lerpColour(b.surfaceAlt, b.text, 0.25));
    // The alternative track moves on from this one towards the text, where the light builder moves
    // towards the background.
    const QColor progressTrack = lerpColour(b.surfaceAlt, b.text, 0.1);
    return assemblePalette(
        b, o,
        {.secondaryText = o.secondaryText.value_or(lerpColour(b.text, b.background, 0.3)),
         .border = border,
         .switchOffTrack = o.switchOffTrack.value_or(lerpColour(b.surfaceAlt, b.text, 0.12)),
         .progressTrack = progressTrack,
         .progressTrackAlt = lerpColour(progressTrack, b.text, 0.12),
         .accentBackground = b.background,
         .overlayTint = withAlpha(kWhite, 0.08),
         .shadowColor = b.icon,
         .strongAccent = b.accent,
         .moodChipOutline = b.surfaceAlt,
         .moodChipFill = b.surfaceAlt,
         .fieldFill = b.background,
         .borderTone = withAlpha(kNeutral, 0.25),
         .background5 = b.surfaceAlt,
         .onTrack = b.accentAlt,
         .tint = border,
         .emphasisText = b.accent,
         .translucency = 0.25});
}

// All the overrides the builder reads are given here, so changing the mix factors for border,
// secondary text or the off track leaves this palette as it is; the progress track factors still
// show. The base colours are positional and must follow the order in LightBaseColours.
const ThemePalette &standardLightPalette() {
    static const ThemePalette palette =
        buildLightPalette({rgb(0x0D0D0D), rgb(0xFFFFFF), rgb(0x323232), rgb(0x222222),
                           rgb(0xFAFAFA), rgb(0xF5F5F5), rgb(0x222222)},
                          {.secondaryText = rgb(0x454545),
                           .hintText = rgb(0x607D8B),
                           .border = rgb(0xD9D9D9),
                           .iconButton = rgb(0x171717),
                           .primary = rgb(0x000000),
                           .onPrimary = rgb(0xFFFFFF),
                           .switchOffTrack = rgb(0xE1E1E1),
                           .borderStrong = rgb(0xC8C8C8),
                           .tint = rgb(0xF5F5F5),
                           .calendarSelectedFill = rgb(0x1A1A1A),
                           .calendarSelectedText = rgb(0xFFFFFF),
                           .calendarDayText = rgb(0x1A1A1A),
                           .calendarTodayFill = rgb(0xEEEEEE),
                           .calendarMarker = rgb(0x888888)});
    return palette;
}

// Overrides the same set of colours as the light palette, so the mixed fallbacks for those do not
// show here either. The marker has alpha 138 of 255, about 0.54, and is built directly because
// rgb() would make it opaque.
const ThemePalette &standardDarkPalette() {
    static const ThemePalette palette =
        buildDarkPalette({rgb(0xFFFFFF), rgb(0x0D0D0D), rgb(0xCDCDCD), rgb(0x0D0D0D), rgb(0xDDDDDD),
                          rgb(0x121212), rgb(0x171717), rgb(0xDDDDDD)},
                         {.secondaryText = rgb(0xDDDDDD),
                          .hintText = rgb(0x454545),
                          .border = rgb(0xD9D9D9),
                          .iconButton = rgb(0xCDCDCD),
                          .primary = rgb(0xFFFFFF),
                          .onPrimary = rgb(0x000000),
                          .switchOffTrack = rgb(0x282828),
                          .borderStrong = rgb(0x7D7D7D),
                          .tint = rgb(0x323232),
                          .calendarSelectedFill = rgb(0xFFFFFF),
                          .calendarSelectedText = rgb(0x1A1A1A),
                          .calendarDayText = rgb(0xFFFFFF),
                          .calendarTodayFill = rgb(0x3A3A3A),
                          .calendarMarker = QColor(0xFF, 0xFF, 0xFF, 138)});
    return palette;
}

// Nothing is derived here, so a colour added to ThemePalette needs a line of its own in this
// function as well as in assemblePalette; otherwise it keeps the struct's default.
const ThemePalette &highContrastPalette() {
    static const ThemePalette palette = [] {
        ThemePalette p;
        p.background = rgb(0xFFFFFF);
        p.accentBackground = rgb(0x000000);
        p.text = rgb(0x000000);
        p.secondaryText = rgb(0x444444);
        p.inputText = rgb(0x000000);
        p.surfaceAlt2 = rgb(0xFFFFFF);
        p.hintText = rgb(0x444444);
        p.panel = rgb(0xFFFFFF);
        p.icon = rgb(0x000000);
        p.iconButton = rgb(0x000000);
        p.iconButtonHover = withAlpha(rgb(0xD9D9D9), 0.5);
        p.iconButtonActive = rgb(0xE0E0E0);
        p.overlayTint = withAlpha(rgb(0x000000), 0.06);
        p.primary = rgb(0x000000);
        p.onPrimary = rgb(0xFFFFFF);
        p.buttonFill = rgb(0x000000);
        p.buttonFillHover = rgb(0xEFEFEF);
        p.shadowColor = rgb(0x595959);
        p.accent = rgb(0x000000);
        p.onAccent = rgb(0xFFFFFF);
        p.background2 = rgb(0xFFFFFF);
        // The surface fields that share one colour in built palettes part ways here: surfaceAlt is
        // black, surfaceAlt2 white and surfaceAlt3 light grey. Code that picks the wrong one looks
        // right in the standard themes and fails only in this one.
        p.surfaceAlt = rgb(0x000000);
        p.surfaceAlt3 = rgb(0xF5F5F5);
        p.surfaceAlt4 = rgb(0xF5F5F5);
        p.neutralOverlay = rgb(0x767676);
        p.accentAlt = rgb(0x000000);
        // The rest in the same spirit: black marks on white, light greys for
        // the quiet fills, nothing translucent that could wash out.
        p.backgroundTranslucent = withAlpha(rgb(0xFFFFFF), 0.5);
        p.background3 = rgb(0xFFFFFF);
        p.background4 = rgb(0xFFFFFF);
        p.surfaceAlt5 = rgb(0xF5F5F5);
        p.moodChipOutline = rgb(0x000000);
        p.moodChipText = rgb(0x000000);
        p.moodChipSelected = rgb(0x000000);
        p.moodChipFill = rgb(0xFFFFFF);
        p.accentAlt2 = rgb(0x000000);
        p.progress = rgb(0x000000);
        p.fieldFill = rgb(0xFFFFFF);
        p.fieldStroke = rgb(0x000000);
        p.surfaceAlt6 = rgb(0xF5F5F5);
        p.surfaceAlt7 = rgb(0xF5F5F5);
        p.borderTone = rgb(0x000000);
        p.iconAlt = rgb(0x000000);
        p.backgroundTranslucent2 = withAlpha(rgb(0xFFFFFF), 0.5);
        p.background5 = rgb(0xFFFFFF);
        p.chipFill = rgb(0xF5F5F5);
        p.accentAlt3 = rgb(0x000000);
        p.keyCapFill = rgb(0xF5F5F5);
        p.panel2 = rgb(0xFFFFFF);
        // On and off differ in lightness, black against mid grey, and the white knob stands out on
        // both.
        p.switchOnTrack = rgb(0x000000);
        p.switchOffTrack = rgb(0x767676);
        p.switchKnob = rgb(0xFFFFFF);
        p.borderStrong = rgb(0x000000);
        p.tint = rgb(0xE0E0E0);
        p.emphasisText = rgb(0x000000);
        p.calendarSelectedFill = rgb(0x000000);
        p.calendarSelectedText = rgb(0xFFFFFF);
        p.calendarDayText = rgb(0x000000);
        p.calendarTodayFill = rgb(0xE0E0E0);
        p.calendarMarker = rgb(0x000000);
        // Pale greys, so that the black progress colour stands out against either track.
        p.progressTrack = rgb(0xD9D9D9);
        p.progressTrackAlt = rgb(0xEFEFEF);
        // The builders set this to false, so the flag tells this palette from any they make.
        p.highContrast = true;
        return p;
    }();
    return palette;
}

} // namespace qn
