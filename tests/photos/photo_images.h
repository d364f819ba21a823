#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace qn::test {

// Real image files for the photo tests, written the way cameras and phones write them.
QImage gradient(int width, int height, bool alpha = false);
QByteArray encode(const QImage &image, const char *format, int quality = 90);
// A JPEG carrying an EXIF orientation tag (6: turned a quarter clockwise).
QByteArray jpegWithOrientation(const QImage &image, int orientation);
// HEIC (HEVC) or AVIF (AV1) through libheif; empty when no encoder is there.
QByteArray heifFile(const QImage &image, bool avif);
void writeFile(const QString &path, const QByteArray &bytes);
// A PNG whose header claims width × height and which holds no pixels.
QByteArray pngHeaderOnly(quint32 width, quint32 height);

} // namespace qn::test
