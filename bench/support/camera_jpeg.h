#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QSize>

namespace qn::bench {

// A camera-like picture (4000 × 3000 unless told): smooth areas with sensor noise, so the
// encoders have work. The same seed gives the same pixels.
inline QImage cameraImage(int seed, QSize size = QSize(4000, 3000)) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng{quint32(seed)};
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(rng.bounded(24));
            line[x] =
                qRgb((x / 16 + seed * 7) % 256 ^ n, (y / 12) % 256 ^ n, ((x + y) / 24) % 256 ^ n);
        }
    }
    return image;
}

inline QByteArray cameraJpeg(int seed, QSize size = QSize(4000, 3000)) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    writer.write(cameraImage(seed, size));
    return bytes;
}

} // namespace qn::bench
