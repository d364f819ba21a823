/*
 * Builds the image files the photo tests feed in, mostly in memory as byte arrays. Ordinary
 * pictures come from a computed gradient passed through Qt's writer or libheif. The special ones
 * start from such a file and get metadata spliced in or size fields overwritten, or are put
 * together byte by byte. Fixed offsets are used for the patches, so those helpers rely on the
 * layout of the file they have just encoded. Failures mostly throw, but a missing HEIF encoder
 * yields an empty array.
 */
#include "tests/photos/photo_images.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QtEndian>
#include <libheif/heif.h>
#include <stdexcept>
#include <sys/stat.h>

namespace qn::test {
namespace {

// The bitwise CRC-32 that PNG chunks carry. For the type IEND with no data it gives 0xAE426082.
quint32 crc32Of(const QByteArray &bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte such as 0x89 would otherwise be
        // sign-extended and disturb the upper 24 bits.
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

// Red grows from left to right and green from top to bottom, so turns and crops show in the
// pixels. With alpha, the left half is fully transparent: at width 5, columns 0 and 1. The max
// guards avoid dividing by zero when a side is one pixel.
QImage gradient(int width, int height, bool alpha) {
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgba(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1),
                            128, alpha && x < width / 2 ? 0 : 255);
    }
    return image;
}

QByteArray encode(const QImage &image, const char *format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        throw std::runtime_error("cannot encode test image");
    return bytes;
}

QByteArray jpegWithOrientation(const QImage &image, int orientation) {
    const QByteArray jpeg = encode(image, "jpeg");
    // Lengths are given explicitly because these literals contain zero bytes, which would end a
    // plain C string. MM makes all numbers that follow big-endian.
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                         // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // Orientation, SHORT, 1
    // A SHORT sits at the front of its four-byte value field, so orientation 6 becomes 00 06 00
    // 00.
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray("\x00\x00", 2);
    tiff += QByteArray("\x00\x00\x00\x00", 4); // no next IFD
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    // The segment length counts its own two bytes but not the marker. Here the TIFF part has 26
    // bytes and the payload 32, which gives 34, or 00 22.
    const quint16 length = quint16(payload.size() + 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xff);
    app1 += payload;
    // The segment goes directly after the two-byte start marker, where EXIF readers expect it.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

QByteArray heifFile(const QImage &source, bool avif) {
    const heif_compression_format format = avif ? heif_compression_AV1 : heif_compression_HEVC;
    // Callers have to check for an empty result, since the installed libheif may lack the encoder.
    if (!heif_have_encoder_for_format(format))
        return {};
    heif_context *ctx = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx, format, &encoder).code != heif_error_Ok) {
        heif_context_free(ctx);
        return {};
    }
    heif_encoder_set_lossy_quality(encoder, 80);
    // Transparency is kept: libheif writes the alpha as a picture of its own.
    const bool alpha = source.hasAlphaChannel();
    const QImage rgb =
        source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // Must match the interleaved layout chosen for the libheif image below.
    const int bytesPerPixel = alpha ? 4 : 3;
    heif_image *image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                      alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Rows are copied one at a time because the two libraries may pad them differently. A QImage
    // RGB888 row of 5 pixels holds 15 bytes but occupies 16.
    for (int y = 0; y < rgb.height(); ++y)
        memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width() * bytesPerPixel));
    const bool ok =
        heif_context_encode_image(ctx, image, encoder, nullptr, nullptr).code == heif_error_Ok;
    heif_encoder_release(encoder);
    heif_image_release(image);
    QByteArray bytes;
    if (ok) {
        // libheif writes by path while this handle stays at position zero, so readAll then returns
        // the file from its start.
        QTemporaryFile file;
        file.open();
        const QByteArray path = QFile::encodeName(file.fileName());
        if (heif_context_write_to_file(ctx, path.constData()).code == heif_error_Ok)
            bytes = file.readAll();
    }
    heif_context_free(ctx);
    return bytes;
}

// Replaces existing content and throws on a short write. The parent folder has to exist.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

QByteArray pngHeaderOnly(quint32 width, quint32 height, int bitDepth, int colourType) {
    // A chunk is length, type, data and checksum. The length covers the data alone, 13 for IHDR,
    // while the checksum covers type and data. The buffer can be reused because the array has
    // already copied the length.
    const auto chunk = [](const QByteArray &type, const QByteArray &data) {
        char be[4];
        qToBigEndian(quint32(data.size()), be);
        QByteArray out(be, 4);
        out += type + data;
        qToBigEndian(crc32Of(type + data), be);
        return out + QByteArray(be, 4);
    };
    char size[8];
    qToBigEndian(width, size);
    qToBigEndian(height, size + 4);
    QByteArray ihdr = QByteArray(size, 8);
    ihdr += char(bitDepth);
    ihdr += char(colourType);
    ihdr += QByteArray(3, '\0'); // deflate, adaptive filters, no interlace
    // A few bytes of pixel data: readers find the header, a decode finds nothing.
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr) +
           chunk("IDAT", QByteArray("\x78\x9c\x03\x00", 4)) + chunk("IEND", {});
}

QByteArray jpegClaiming(quint16 width, quint16 height) {
    QByteArray jpeg = encode(gradient(16, 16), "jpeg");
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        throw std::runtime_error("no baseline frame header");
    // After the marker come two length bytes and one precision byte, so height is at 5 and width,
    // which follows it, at 7.
    qToBigEndian(height, jpeg.data() + frame + 5);
    qToBigEndian(width, jpeg.data() + frame + 7);
    return jpeg;
}

QByteArray bmpClaiming(qint32 width, qint32 height) {
    QByteArray bmp = encode(gradient(16, 16), "bmp");
    // The 14-byte file header and the 4-byte size of the next header put width at 18 and height at
    // 22.
    qToLittleEndian(width, bmp.data() + 18);
    qToLittleEndian(height, bmp.data() + 22);
    return bmp;
}

QByteArray heifClaiming(QByteArray heif, quint32 width, quint32 height) {
    // Every image size box: the coded picture's and the one its crop gives.
    qsizetype box = heif.indexOf("ispe");
    if (box < 0)
        throw std::runtime_error("no image size box");
    // The position found is that of the type name: four bytes of name and four of version and
    // flags precede the width. Stepping on by 4 passes the name just handled.
    for (; box >= 0; box = heif.indexOf("ispe", box + 4)) {
        qToBigEndian(width, heif.data() + box + 8); // after the version and flags
        qToBigEndian(height, heif.data() + box + 12);
    }
    return heif;
}

QByteArray jpegWithThumbnail(const QImage &image) {
    const QByteArray thumbnail = encode(image.scaled(32, 24), "jpeg");
    // TIFF inside EXIF: an empty first directory whose next one points at the thumbnail.
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x00", 2);         // IFD0: no entries
    tiff += QByteArray("\x00\x00\x00\x0E", 4); // IFD1 at 14
    tiff += QByteArray("\x00\x02", 2);         // two entries
    // Counted from the start of the TIFF part: the second directory at 14, its count, two 12-byte
    // entries and the next pointer make 44.
    const quint32 thumbnailAt = 14 + 2 + 2 * 12 + 4;
    const auto entry = [](quint16 tag, quint32 value) {
        char e[12];
        qToBigEndian(tag, e);
        qToBigEndian(quint16(4), e + 2); // LONG
        qToBigEndian(quint32(1), e + 4);
        qToBigEndian(value, e + 8);
        return QByteArray(e, 12);
    };
    tiff += entry(0x0201, thumbnailAt);               // JPEGInterchangeFormat
    tiff += entry(0x0202, quint32(thumbnail.size())); // JPEGInterchangeFormatLength
    tiff += QByteArray("\x00\x00\x00\x00", 4);        // no further directory
    tiff += thumbnail;
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    char length[2];
    // The length field has 16 bits, so the payload may hold at most 65533 bytes; a 32 by 24
    // thumbnail keeps it small.
    qToBigEndian(quint16(payload.size() + 2), length);
    const QByteArray jpeg = encode(image, "jpeg");
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + QByteArray(length, 2) + payload + jpeg.mid(2);
}

QByteArray tinyGif() {
    return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                      35);
}

int fileMode(const QString &path) {
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type, so 0100600 becomes 0600. The -1 for a failed stat equals no
    // real mode.
    return int(info.st_mode & 07777);
}

} // namespace qn::test
