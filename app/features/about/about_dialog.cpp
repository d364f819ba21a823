/*
 * Gathers the application's logo, texts and version line into one about dialog, then shows it.
 * Building and showing are separate steps: showAboutDialog() builds through buildAboutDialog(),
 * opens the result as a layer and waits for the layer's answer. Without a message catalogue the
 * dialog is still built, with its translated texts empty or absent.
 */
#include "app/features/about/about_dialog.h"

#include "app/features/about/about_build.h"
#include "app/l10n/app_localizations.h"
#include "component_qn/qn_resources.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_about_dialog.h"
#include "desktop_qn/dt_dialog.h"

#include <QPainter>
#include <QSvgRenderer>

namespace qn {

namespace {

// The application's glyph in the palette's text colour.
class AppLogo final : public QWidget {
public:
    explicit AppLogo(QWidget *parent = nullptr)
        : QWidget(parent) {
        setObjectName(QStringLiteral("about-logo"));
    }
    QSize sizeHint() const override { return {64, 64}; }

protected:
    void paintEvent(QPaintEvent *) override {
        ensureQnResources();
        QSvgRenderer svg(QStringLiteral(":/component_qn/assets/icons/app_logo_glyph.svg"));
        const qreal dpr = devicePixelRatioF();
        // Sized in device pixels: 64 x 64 at ratio 2 gives a 128 x 128 image. With the ratio set
        // on it, painting still uses logical coordinates.
        QImage glyph(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        glyph.setDevicePixelRatio(dpr);
        glyph.fill(Qt::transparent);
        {
            QPainter g(&glyph);
            svg.render(&g, QRectF(QPointF(0, 0), QSizeF(size())));
            // SourceIn keeps the glyph's alpha and replaces its colour, so the clear parts stay
            // clear.
            g.setCompositionMode(QPainter::CompositionMode_SourceIn);
            g.fillRect(rect(), themePaletteOf(this).text);
        }
        // The painter g has ended with its scope by now, so the image is complete.
        QPainter p(this);
        p.drawImage(QPointF(0, 0), glyph);
    }
};

} // namespace

QString aboutVersionLine(QWidget *context) {
    const auto app = appLocalizationsOf(context);
    return app ? app->versionWithBuild(appVersion(), appBuildNumber()) : QString();
}

DtDialog *buildAboutDialog(QWidget *context) {
    const auto app = appLocalizationsOf(context);
    DtAboutDialogTexts texts{
        .logo = new AppLogo,
        .name = QStringLiteral("Quillnest"),
        .tagline = app ? std::optional<QString>(app->yourJournalOnYour()) : std::nullopt,
        .version = aboutVersionLine(context),
        .detailLines = {app ? app->componentVersions(QString::fromLatin1(kDesktopKitVersion),
                                                     QString::fromLatin1(kComponentKitVersion))
                            : QString()},
        .closing = app ? app->harbolinMadeByOstrowerk() : QString(),
    };
    return buildDtAboutDialog(context, std::move(texts));
}

QCoro::Task<> showAboutDialog(QWidget *context) {
    DtOverlayLayer *layer = openDtDialog(context, buildAboutDialog(context));
    if (!layer)
        co_return;
    // The local copy sits in the coroutine's frame, so the wait does not go back through layer,
    // which may be gone once the dialog closes.
    const DtLayerAnswer answer = layer->answer();
    co_await answer;
}

} // namespace qn
