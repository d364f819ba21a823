/*
 * Defines the palette as one macro list of colour names that is expanded wherever all the colours
 * are needed: here for the fields, elsewhere for the name and member tables. The order of the list
 * therefore fixes the field order and the index of each colour. Controls mostly read through the
 * accessors, which map a role such as a separator or a switch track to a slot; several roles share
 * a slot, so changing one colour can affect more than one kind of control. Equality covers the
 * whole value, which lets the setters of scopes and app-wide values skip a broadcast when nothing
 * changed.
 */
#pragma once

#include <QColor>
#include <QMetaType>
#include <QVariant>

namespace qn {

// The 61 colours of ThemePalette, in their fixed order.
#define QN_THEME_PALETTE_COLOURS(X)                                                                \
    X(background)                                                                                  \
    X(accentBackground)                                                                            \
    X(text)                                                                                        \
    X(secondaryText)                                                                               \
    X(inputText)                                                                                   \
    X(surfaceAlt2)                                                                                 \
    X(hintText)                                                                                    \
    X(panel)                                                                                       \
    X(icon)                                                                                        \
    X(iconButton)                                                                                  \
    X(iconButtonHover)                                                                             \
    X(iconButtonActive)                                                                            \
    X(overlayTint)                                                                                 \
    X(primary)                                                                                     \
    X(onPrimary)                                                                                   \
    X(buttonFill)                                                                                  \
    X(buttonFillHover)                                                                             \
    X(shadowColor)                                                                                 \
    X(accent)                                                                                      \
    X(onAccent)                                                                                    \
    X(background2)                                                                                 \
    X(surfaceAlt)                                                                                  \
    X(surfaceAlt3)                                                                                 \
    X(surfaceAlt4)                                                                                 \
    X(neutralOverlay)                                                                              \
    X(accentAlt)                                                                                   \
    X(backgroundTranslucent)                                                                       \
    X(background3)                                                                                 \
    X(background4)                                                                                 \
    X(surfaceAlt5)                                                                                 \
    X(moodChipOutline)                                                                             \
    X(moodChipText)                                                                                \
    X(moodChipSelected)                                                                            \
    X(moodChipFill)                                                                                \
    X(accentAlt2)                                                                                  \
    X(progress)                                                                                    \
    X(fieldFill)                                                                                   \
    X(fieldStroke)                                                                                 \
    X(surfaceAlt6)                                                                                 \
    X(surfaceAlt7)                                                                                 \
    X(borderTone)                                                                                  \
    X(iconAlt)                                                                                     \
    X(backgroundTranslucent2)                                                                      \
    X(background5)                                                                                 \
    X(chipFill)                                                                                    \
    X(accentAlt3)                                                                                  \
    X(keyCapFill)                                                                                  \
    X(panel2)                                                                                      \
    X(switchOnTrack)                                                                               \
    X(switchOffTrack)                                                                              \
    X(switchKnob)                                                                                  \
    X(borderStrong)                                                                                \
    X(tint)                                                                                        \
    X(emphasisText)                                                                                \
    X(calendarSelectedFill)                                                                        \
    X(calendarSelectedText)                                                                        \
    X(calendarDayText)                                                                             \
    X(calendarTodayFill)                                                                           \
    X(calendarMarker)                                                                              \
    X(progressTrack)                                                                               \
    X(progressTrackAlt)

// The design-token colour set every custom control reads. An immutable value:
// built once per variant by the theme code and compared, copied, never edited
// in place by a control.
struct ThemePalette {
// Turns each name in the list into one QColor field. A new colour is added to the list, not here,
// and inserting it in the middle shifts the index of all those after it. The fields start as
// invalid colours, so whoever builds a palette must fill each one.
#define QN_DECLARE_COLOUR(name) QColor name;
    QN_THEME_PALETTE_COLOURS(QN_DECLARE_COLOUR)
#undef QN_DECLARE_COLOUR
    bool highContrast = false;

    // Must equal the length of the list above; a static_assert beside the name table checks it.
    // The loops that fill or blend a palette run to this count. highContrast is not part of it and
    // has to be handled separately, as lerp does.
    static constexpr int kColourCount = 61;

    // Every colour by its index in the fixed order (0-based).
    const QColor &colourAt(int index) const;
    QColor &colourAt(int index);
    // The field name exactly as spelled in the list: index 0 gives background and index 60 gives
    // progressTrackAlt. The string is static and must not be freed.
    static const char *colourName(int index);

    // Theme animation: every colour linearly by t; the high-contrast flag of
    // the target from t = 0.5 on.
    static ThemePalette lerp(const ThemePalette &from, const ThemePalette &to, double t);
    // The same against a theme extension of unknown type: anything that is
    // not a palette leaves the start palette unchanged.
    static ThemePalette lerp(const ThemePalette &from, const QVariant &to, double t);

    // The slots under the names the kit's controls use.
    QColor iconColour() const { return icon; }
    // Shares its slot with controlBorder and toastBorder, so these three lines change together.
    QColor separator() const { return borderTone; }
    // Uses the text colour, so the border stands out from the background as much as the text does.
    QColor highContrastBorder() const { return text; }
    QColor controlBorder() const { return borderTone; }
    QColor disabledControlBackground() const { return surfaceAlt4; }
    QColor secondaryButtonBackground() const { return surfaceAlt3; }
    QColor componentButtonForeground() const { return iconButton; }
    // The resting background takes the slot named for the active state, while hover has a slot of
    // its own.
    QColor componentButtonBackground() const { return iconButtonActive; }
    QColor componentButtonHover() const { return iconButtonHover; }
    // The track colour at switch position 1. While the switch slides, the track is a blend of this
    // and switchTrackOff.
    QColor switchTrackOn() const { return switchOnTrack; }
    // The track colour at position 0, the other end of that blend.
    QColor switchTrackOff() const { return switchOffTrack; }
    // Not blended: the thumb has the same colour in both states.
    QColor switchThumb() const { return switchKnob; }
    QColor progressFill() const { return progress; }
    // The resting colour of a placeholder. It is also the colour at both ends of the sweep's
    // gradient, and the flat fill when motion is reduced.
    QColor skeletonBase() const { return progressTrack; }
    // Reached only at the centre of the sweep's band, which fades to skeletonBase on both sides.
    QColor skeletonHighlight() const { return progressTrackAlt; }
    // The same slot a themed scope fills its page with, so a toast on such a page has the page's
    // own colour.
    QColor toastSurface() const { return background; }
    QColor toastBorder() const { return borderTone; }
    // Follows the colour of typed text rather than the accent.
    QColor cursor() const { return inputText; }

    // Judged by the background alone, whatever the highContrast flag says. A background with 0x0D
    // in each channel has a lightness of about 0.05 and counts as dark, white has 1.0 and counts
    // as light. In a blended palette the answer can flip partway through.
    bool isDark() const { return background.lightnessF() < 0.5; }

    // Compares the 61 colours and the highContrast flag. A new field is included automatically, so
    // a palette that differs only there still counts as a change and is broadcast.
    friend bool operator==(const ThemePalette &, const ThemePalette &) = default;
};

// tint in high contrast, surfaceAlt otherwise.
QColor paletteTintColor(const ThemePalette &palette);

} // namespace qn

// Lets a QVariant carry a palette, which the QVariant form of lerp unpacks. The macro has to stand
// at global scope, after the complete type, and needs the qualified name.
Q_DECLARE_METATYPE(qn::ThemePalette)
