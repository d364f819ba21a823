#pragma once

// What the editor's developer galleries share: the application's fonts and palettes, the
// interface language and writing the page to a PNG.
#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "app/l10n/localization_delegates.h"
#include "app/theme/app_theme.h"
#include "app/theme/palette_builders.h"
#include "app/theme/theme_variants.h"
#include "component_qn/qn_fonts.h"
#include "component_qn/qn_scope.h"
#include "l10n_runtime/date_format.h"

namespace qn::gallery {

struct Palettes {
    ThemePalette light;
    ThemePalette dark;
};

// Loads the fonts and date formats and applies the standard light theme as App does; the
// light and dark palettes it set.
inline Palettes setUpTheme(const char *program) {
    if (!loadQnFontFamily(QnFontFamily::notoSans))
        std::fprintf(stderr, "%s: font files missing from the resources\n", program);
    registerEsperantoDateFormats();
    const ThemePalette light = themePaletteFor(ThemeSlot::light, QnThemeVariant::standard);
    const ThemePalette dark = themePaletteFor(ThemeSlot::dark, QnThemeVariant::standard);
    setCurrentPalettes(light, dark);
    applyAppTheme(buildAppTheme(ThemeBrightness::light, QLocale(), light, QnFontFamily::notoSans));
    return {light, dark};
}

// The catalogues of a language tag such as "pt_BR" for the page.
inline void installLanguage(QWidget *page, const QString &tag) {
    const QStringList parts = tag.split(QLatin1Char('_'));
    installLocalization(page, LocaleId{parts.value(0), parts.value(1)});
}

// After delayMs (for the page to lay out and load), writes the page to path and quits,
// failing when it could not.
inline void writePngAndQuit(QWidget &page, const QString &path, int delayMs, const char *program) {
    QTimer::singleShot(delayMs, &page, [&page, path, program] {
        const bool ok = page.grab().save(path, "PNG");
        std::fprintf(stderr, ok ? "%s: wrote %s\n" : "%s: could not write %s\n", program,
                     qPrintable(path));
        QCoreApplication::exit(ok ? 0 : 1);
    });
}

} // namespace qn::gallery
