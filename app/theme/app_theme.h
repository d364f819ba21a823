#pragma once

#include "app/theme/theme_mode.h"
#include "component_qn/qn_font_family.h"
#include "component_qn/theme_palette.h"

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QPalette>
#include <array>

namespace qn {

// One style of the theme's text theme.
struct AppTextStyle {
    QFont font;
    QColor colour;
    friend bool operator==(const AppTextStyle &, const AppTextStyle &) = default;
};

// The text theme's fifteen styles, in the text theme's own order.
enum class AppTextRole {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};
inline constexpr int kAppTextRoleCount = 15;

// The theme data the application runs with: brightness, palette, the text
// theme of the font family, and the Qt palette built from them.
struct AppTheme {
    ThemeBrightness brightness = ThemeBrightness::light;
    QLocale locale;
    ThemePalette palette;
    QnFontFamily fontFamily = QnFontFamily::notoSans;
    std::array<AppTextStyle, kAppTextRoleCount> textTheme;
    QPalette qtPalette;
    // Selection: the cursor colour, the selection fill and the handles.
    QColor cursorColour;
    QColor selectionColour;
    QColor selectionHandleColour;

    const AppTextStyle &style(AppTextRole role) const {
        return textTheme[static_cast<size_t>(role)];
    }
};

AppTheme buildAppTheme(ThemeBrightness brightness, const QLocale &locale,
                       const ThemePalette &palette, QnFontFamily family = QnFontFamily::notoSans);
AppTheme buildHighContrastTheme(QnFontFamily family, const QLocale &locale);

// The Qt palette of a theme palette: window and base from background, text
// from text and inputText, disabled text from secondaryText, selection from
// accent at 0.25.
QPalette qtPaletteFor(const ThemePalette &palette);

// Applies a theme to the running application: loads the family's four weights
// from the assets, sets the Qt palette and font, installs the palette for the
// kit and the cursor rule of the pressable Qt widgets.
void applyAppTheme(const AppTheme &theme);

} // namespace qn
