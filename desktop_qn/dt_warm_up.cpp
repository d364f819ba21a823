#include "desktop_qn/dt_warm_up.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_settings_dialog.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace qn {

namespace {
// Latin letters with the accents the catalogues use, figures and punctuation.
QString latinSample() {
    return QStringLiteral("AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz 0123456789 "
                          ".,:;!?'\"()[]/+-–…%&@ ÄäÖöÜüßÉéÈèÊêÀàÇçÑñÓóÚúÍíÅåØøĄąŁłŞşİı");
}

QFont italic(QFont font) {
    font.setItalic(true);
    return font;
}

QFont bold(QFont font) {
    font.setBold(true);
    return font;
}

struct StepQueue {
    QPointer<QObject> context;
    std::vector<IdleStep> steps;
    std::size_t next = 0;
};

void runNext(std::shared_ptr<StepQueue> queue) {
    if (!queue->context || queue->next >= queue->steps.size())
        return;
    queue->steps[queue->next++]();
    // A zero timer comes after the events already waiting, paints and input among them.
    QTimer::singleShot(0, queue->context, [queue] { runNext(queue); });
}
} // namespace

void runIdleSteps(QObject *context, std::vector<IdleStep> steps) {
    if (!context || steps.empty())
        return;
    auto queue = std::make_shared<StepQueue>();
    queue->context = context;
    queue->steps = std::move(steps);
    QTimer::singleShot(0, context, [queue] { runNext(queue); });
}

IdleStep warmFontStep(const QFont &font, const QString &sample) {
    return [font, sample] {
        // The layout loads the font (and any fallback its characters need) and the
        // glyphs' metrics; the drawing fills the glyph cache the raster engine draws
        // from, in the window's pixel format.
        const QFontMetricsF metrics(font);
        const qreal width = metrics.horizontalAdvance(sample);
        QImage image(QSize(int(std::min<qreal>(width, 2048)) + 4, int(metrics.height()) + 4),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(2, 2 + metrics.ascent()), sample);
    };
}

std::vector<IdleStep> kitFontWarmUpSteps(const QWidget *context) {
    std::vector<QFont> fonts = {
        captionStyle(context).font,
        buttonLabelStyle(context).font,
        bodyStyle(context).font,
        bodyStrongStyle(context).font,
        sectionTitleStyle(context).font,
        headingStyle(context).font,
        dialogTitleStyle(context).font,
        largeTitleStyle(context).font,
        // Besides the named styles: the hint and badge sizes, a bold heading, the
        // settings' font sample, the editor's title, a description in italics.
        dtTextStyle(context, 11).font,
        dtTextStyle(context, 12, std::nullopt, 500).font,
        dtTextStyle(context, 16, std::nullopt, 700).font,
        dtTextStyle(context, 12, std::nullopt, 700).font,
        dtTextStyle(context, 16).font,
        dtTextStyle(context, 22, std::nullopt, 600).font,
        italic(bodyStyle(context).font),
        // Qt's own widgets (the file pickers) draw in the application's font, the
        // pickers' column headers in its bold.
        QApplication::font(),
        bold(QApplication::font()),
    };
    std::vector<IdleStep> steps;
    const QString sample = latinSample();
    // A widget's font and a painter's on it fill what the style leaves open (the
    // hinting, the strategy) from the window's: the engine is cached by all of it.
    for (const QFont &font : fonts)
        steps.push_back(warmFontStep(context ? font.resolve(context->font()) : font, sample));
    return steps;
}

std::vector<IdleStep> dialogShadowWarmUpSteps(const QWidget *context) {
    std::vector<IdleStep> steps;
    // Drawn at a device pixel ratio other than 1, a shadow is blurred whole each time.
    if (!context || context->devicePixelRatioF() != 1.0)
        return steps;
    const std::vector<QnShadow> shadows = popoverShadows(themePaletteOf(context));
    std::vector<double> radii = {DtDialog::kRadius};
    if (DtSettingsDialog::kRadius != DtDialog::kRadius)
        radii.push_back(DtSettingsDialog::kRadius);
    for (const double radius : radii)
        steps.push_back([shadows, radius] {
            // A frame of a dialog's size, on whole pixels: its shadow is drawn from pieces,
            // the ones a dialog's frame takes (a smaller one is blurred whole instead).
            // Drawn into a few pixels: the pieces are made all the same.
            QImage image(QSize(8, 8), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            for (const QnShadow &shadow : shadows)
                paintShadow(painter, QRectF(0, 0, 640, 480), radius, shadow);
        });
    return steps;
}

} // namespace qn
