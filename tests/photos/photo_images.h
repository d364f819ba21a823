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
// HEIC (HEVC) or AVIF (AV1) through libheif, with the image's alpha channel when it
// has one; empty when no encoder is there.
QByteArray heifFile(const QImage &image, bool avif);
void writeFile(const QString &path, const QByteArray &bytes);
// A PNG whose header claims width × height and which holds no pixels (8-bit RGB
// unless told; colour type 6 is RGBA).
QByteArray pngHeaderOnly(quint32 width, quint32 height, int bitDepth = 8, int colourType = 2);
// A real small JPEG whose frame header claims width × height.
QByteArray jpegClaiming(quint16 width, quint16 height);
// A real small BMP whose header claims width × height.
QByteArray bmpClaiming(qint32 width, qint32 height);
// A HEIF file whose image size boxes claim width × height.
QByteArray heifClaiming(QByteArray heif, quint32 width, quint32 height);
// A JPEG whose EXIF block carries a whole thumbnail, as cameras write it.
QByteArray jpegWithThumbnail(const QImage &image);
// The smallest GIF89a, one white pixel (Qt writes no GIF).
QByteArray tinyGif();
// The file's mode bits (0600 and the like).
int fileMode(const QString &path);

} // namespace qn::test
