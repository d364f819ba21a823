// The kit gallery: a developer program that shows every control of the kit
// in each state, in a light, a dark and the high-contrast palette.
//
//   qn_kit_gallery [--png <file>] [--reduced-motion] [--light <variant>] [--dark <variant>]
//                  [--font notoSans|ibmPlexSans|manrope]
//
// With --png it writes the whole page to the file and quits.

#include "app/theme/app_theme.h"
#include "app/theme/palette_builders.h"
#include "app/theme/theme_enums.h"
#include "app/theme/theme_variants.h"
#include "component_qn/qn_fonts.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_scrollbar.h"
#include "desktop_qn/gallery/kit_gallery.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>
#include <QTimer>
#include <cstdio>

// Reads the options, sets up fonts, palettes, settings and theme, and only then builds the
// gallery, so the widgets made in its constructor already find them.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption png(QStringLiteral("png"),
                                 QStringLiteral("Write the page to <file> and quit."),
                                 QStringLiteral("file"));
    const QCommandLineOption reduced(QStringLiteral("reduced-motion"),
                                     QStringLiteral("Start with reduced motion."));
    const QCommandLineOption light(QStringLiteral("light"), QStringLiteral("Light variant."),
                                   QStringLiteral("variant"), QStringLiteral("standard"));
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Dark variant."),
                                  QStringLiteral("variant"), QStringLiteral("standard"));
    const QCommandLineOption font(QStringLiteral("font"), QStringLiteral("Font family."),
                                  QStringLiteral("family"), QStringLiteral("notoSans"));
    parser.addOptions({png, reduced, light, dark, font});
    // Prints the help or an error and ends the program itself on --help or an unknown option.
    parser.process(app);

    // An absent option yields its default name and an unknown name yields no value, so both end at
    // notoSans. The two variants fall back to standard in the same way.
    const auto family =
        qn::qnFontFamilyFromName(parser.value(font)).value_or(qn::QnFontFamily::notoSans);
    // Only a warning: the gallery still starts, with whatever fonts Qt can find.
    if (!qn::loadQnFontFamily(family))
        std::fprintf(stderr, "gallery: font files missing from the resources\n");
    const auto lightVariant =
        qn::qnThemeVariantFromName(parser.value(light)).value_or(qn::QnThemeVariant::standard);
    const auto darkVariant =
        qn::qnThemeVariantFromName(parser.value(dark)).value_or(qn::QnThemeVariant::standard);
    const qn::ThemePalette lightPalette = qn::themePaletteFor(qn::ThemeSlot::light, lightVariant);
    const qn::ThemePalette darkPalette = qn::themePaletteFor(qn::ThemeSlot::dark, darkVariant);
    qn::setCurrentPalettes(lightPalette, darkPalette);
    qn::ComponentSettings settings;
    settings.fontFamily = family;
    settings.iconRendering = qn::QnIconRendering::vector;
    settings.preferSmallIcons = true;
    qn::setAppComponentSettings(settings);
    // The application as a whole gets the light theme; each gallery column sets its own palette on
    // top of it.
    qn::applyAppTheme(
        qn::buildAppTheme(qn::ThemeBrightness::light, QLocale(), lightPalette, family));

    // Declared before the gallery, so it exists before the first widget and is destroyed after the
    // last one.
    qn::DtScrollbarRule kitScrollbars;
    qn::KitGallery gallery(
        {{QStringLiteral("Light — ") + qn::qnThemeVariantName(lightVariant), lightPalette},
         {QStringLiteral("Dark — ") + qn::qnThemeVariantName(darkVariant), darkPalette},
         {QStringLiteral("High contrast"), qn::highContrastPalette()}});
    gallery.setMotionReduced(parser.isSet(reduced));
    gallery.setWindowTitle(QStringLiteral("Quillnest kit gallery"));
    gallery.resize(1600, 1100);
    gallery.show();
    // A zero timer fires once the event loop runs, when the window has been shown. With the
    // gallery as context, the call is dropped if the gallery is gone.
    QTimer::singleShot(0, &gallery, [&gallery] { gallery.openOverlays(); });

    // Overlays open at about 0 ms and finish by 250, so the picture at 600 has some 350 ms to
    // spare. The path is captured by value because this block ends before the timer fires.
    if (parser.isSet(png)) {
        const QString path = parser.value(png);
        // After the overlays' entrance animations (at most 250 ms) have ended.
        QTimer::singleShot(600, &gallery, [&gallery, path] {
            const bool ok = gallery.writePng(path);
            // Both formats take exactly one string, so the one argument fits either.
            std::fprintf(stderr, ok ? "gallery: wrote %s\n" : "gallery: could not write %s\n",
                         qPrintable(path));
            // Ends app.exec() below with this code, so a script can tell a failed write from a
            // successful one.
            QCoreApplication::exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
