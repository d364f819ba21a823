/*
 * Turns the generated camera picture of a given seed into HEIC bytes: the pixels go into a libheif
 * image, the encoder adds it to a context, and the context is written to a temporary file that is
 * read back.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QTemporaryFile>
#include <cstring>
#include <libheif/heif.h>
#include <stdexcept>

#include "bench/support/camera_jpeg.h"

namespace qn::bench {

// The camera picture as a phone writes it: HEVC in HEIF, through libheif and x265.
inline QByteArray cameraHeic(int seed, QSize size = QSize(4000, 3000)) {
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        throw std::runtime_error("libheif has no HEVC encoder here");
    const QImage rgb = cameraImage(seed, size).convertToFormat(QImage::Format_RGB888);
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 80);
    heif_image *image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                      &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Copied row by row since the two strides can differ: QImage pads rows to four bytes, so a
    // width of 4001 has 12003 bytes of pixels in a 12004-byte row.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    // A failure is only noted here, so that the encoder, image and context are released before the
    // throw below.
    const bool encoded =
        heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok;
    heif_encoder_release(encoder);
    heif_image_release(image);
    QByteArray bytes;
    QTemporaryFile file;
    // open() creates the file and its name; libheif writes through that name, leaving this handle
    // at position 0 for readAll().
    if (encoded && file.open() &&
        heif_context_write_to_file(context, QFile::encodeName(file.fileName()).constData()).code ==
            heif_error_Ok)
        bytes = file.readAll();
    heif_context_free(context);
    if (bytes.isEmpty())
        throw std::runtime_error("cannot encode the camera HEIC");
    return bytes;
}

} // namespace qn::bench
