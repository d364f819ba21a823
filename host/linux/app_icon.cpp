/*
 * Draws the program's icon from an SVG resource at several sizes and offers it as the fallback for
 * the theme's icon.
 */
#include "host/linux/app_icon.h"

#include <QPainter>
#include <QSvgRenderer>

// The drawing is a resource of a static library: nothing would pull it in otherwise.
static void initAppIconResource() {
    // Must stay outside any namespace, as the macro declares a global function.
    Q_INIT_RESOURCE(app_icon);
}

namespace qn::host {

QImage renderAppIcon(const QString &svgPath, int size) {
    QSvgRenderer renderer(svgPath);
    // A null image is the only sign of failure.
    if (!renderer.isValid() || size <= 0)
        return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // QImage starts with uninitialised pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image;
}

QIcon drawnAppIcon() {
    initAppIconResource();
    QIcon drawn;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        drawn.addPixmap(
            QPixmap::fromImage(renderAppIcon(QStringLiteral(":/quillnest/app_icon.svg"), size)));
    return drawn;
}

QIcon themedAppIcon(const QIcon &drawn) {
    return QIcon::fromTheme(QString::fromLatin1(kApplicationId), drawn);
}

} // namespace qn::host
