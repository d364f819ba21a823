#pragma once

#include <QString>
#include <QtGlobal>

namespace qn {

enum class ConversionFailure { none, notImage, tooLarge, write };

struct ConversionLimits {
    int maxSide = 2048;
    int quality = 85;              // JPEG quality, 0..100
    qint64 maxPixels = 50'000'000; // width × height of the source
};

struct JpegConversion {
    int width = 0;
    int height = 0;
    ConversionFailure failure = ConversionFailure::none;
    friend bool operator==(const JpegConversion &, const JpegConversion &) = default;
};

// Reads an image file of a known kind (Qt's readers; HEIC/HEIF and AVIF through
// libheif), applies its orientation, fits it into maxSide, puts transparency on white
// and writes a JPEG, mode 0600 when it creates it, that carries no metadata of the
// source. The pixel limit and the memory one decode may take are checked from the
// header before anything is decoded; a file that ends before its picture does is no
// image. Synchronous: run it on a worker thread.
JpegConversion convertToJpeg(const QString &source, const QString &target,
                             const ConversionLimits &limits);

// The memory convertToJpeg holds at its height for the file, in bytes, from its header
// alone: the picture its decoder allocates and the two fitted copies. 0 for a file that
// it refuses before decoding anything.
qint64 conversionFootprint(const QString &source, const ConversionLimits &limits);

} // namespace qn
