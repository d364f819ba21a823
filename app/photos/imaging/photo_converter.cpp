/*
 * Converts a picture file into an opaque JPEG whose long side stays within a limit. convertToJpeg
 * picks the decoder from the file's first bytes, libheif for HEIC and AVIF and Qt for the rest,
 * and both hand back a Decoded. Each decoder checks the claimed size against the pixel limit
 * before it decodes pixels. The result is then painted on white and written out; a failure comes
 * back as a ConversionFailure with a size of 0 by 0, not as an exception.
 */
#include "app/photos/imaging/photo_converter.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <libheif/heif.h>
#include <memory>

#include "app/photos/imaging/photo_kind.h"

namespace qn {
namespace {

struct Decoded {
    QImage image;
    ConversionFailure failure = ConversionFailure::none;
};

// The long side becomes maxSide, the other side keeps the aspect ratio.
QSize fittedSize(QSize size, int maxSide) {
    // With maxSide 1600, 4000x3000 has scale 0.4 and becomes 1600x1200. A strip of 10000x2 would
    // round to a height of 0 (2 * 0.16 = 0.32), an invalid picture, so the short side is held at 1
    // or more.
    const int longSide = std::max(size.width(), size.height());
    if (longSide <= maxSide)
        return size;
    const double scale = double(maxSide) / longSide;
    if (size.height() > size.width())
        return {std::max(1, qRound(size.width() * scale)), maxSide};
    return {maxSide, std::max(1, qRound(size.height() * scale))};
}

bool overPixelLimit(qint64 width, qint64 height, qint64 maxPixels) {
    // Both sides fit in int, so the product cannot wrap in 64 bits.
    return width * height > maxPixels;
}

int allocationLimitMb(qint64 maxPixels) {
    // Four bytes per pixel in MiB plus 64 of headroom, capped at 4096. For 50,000,000 pixels:
    // 200,000,000 >> 20 = 190, so 254.
    return int(std::min<qint64>((maxPixels * 4 >> 20) + 64, 4096));
}

Decoded decodeWithQt(const QString &source, const ConversionLimits &limits) {
    QImageReader reader(source);
    // The bytes decide the format, so a wrong file extension does no harm.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {{}, ConversionFailure::notImage};
    // The size comes from the header, before any pixel is decoded. A format that reports no size
    // ends here as notImage.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return {{}, ConversionFailure::notImage};
    if (overPixelLimit(size.width(), size.height(), limits.maxPixels))
        return {{}, ConversionFailure::tooLarge};
    reader.setAllocationLimit(allocationLimitMb(limits.maxPixels));
    // Readers that can decode at a smaller size (JPEG) never hold the full picture.
    // The orientation turns the picture after scaling; the long side stays the long side.
    const QSize fitted = fittedSize(size, limits.maxSide);
    if (fitted != size)
        reader.setScaledSize(fitted);
    QImage image = reader.read();
    if (image.isNull())
        return {{}, ConversionFailure::notImage};
    return {std::move(image), ConversionFailure::none};
}

// With these deleters the libheif objects are freed on each early return below.
struct HeifContextDeleter {
    void operator()(heif_context *c) const { heif_context_free(c); }
};
struct HeifHandleDeleter {
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
};
struct HeifImageDeleter {
    void operator()(heif_image *i) const { heif_image_release(i); }
};

Decoded decodeWithHeif(const QString &source, const ConversionLimits &limits) {
    std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    if (!context)
        return {{}, ConversionFailure::notImage};
    const QByteArray path = QFile::encodeName(source);
    if (heif_context_read_from_file(context.get(), path.constData(), nullptr).code != heif_error_Ok)
        return {{}, ConversionFailure::notImage};
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return {{}, ConversionFailure::notImage};
    // The handle is owned from here on; the call above filled the raw pointer only on success.
    std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(rawHandle);
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0)
        return {{}, ConversionFailure::notImage};
    if (overPixelLimit(width, height, limits.maxPixels))
        return {{}, ConversionFailure::tooLarge};
    // Alpha is kept through decoding so that convertToJpeg can blend it onto white.
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    heif_image *rawImage = nullptr;
    // Decoding applies the file's rotation and mirroring.
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          nullptr)
            .code != heif_error_Ok)
        return {{}, ConversionFailure::notImage};
    std::unique_ptr<heif_image, HeifImageDeleter> image(rawImage);
    // Rows may be padded, so the view needs libheif's stride and cannot assume w * 3 or w * 4
    // bytes.
    int stride = 0;
    const uint8_t *plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || w <= 0 || h <= 0)
        return {{}, ConversionFailure::notImage};
    // This QImage borrows the plane without copying it and must not outlive the heif image.
    const QImage view(plane, w, h, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QImage scaled = view.scaled(fittedSize(view.size(), limits.maxSide), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
    // At an equal size scaled() returns an image that still shares the borrowed pixels, hence the
    // deep copy.
    if (scaled.size() == view.size())
        scaled = view.copy(); // the view's pixels go with the heif image
    return {std::move(scaled), ConversionFailure::none};
}

} // namespace

JpegConversion convertToJpeg(const QString &source, const QString &target,
                             const ConversionLimits &limits) {
    const auto head = readFileHead(source);
    if (!head || head->isEmpty())
        return {0, 0, ConversionFailure::notImage};
    const auto kind = photoKindOf(*head);
    const bool heif = kind == PhotoKind::heic || kind == PhotoKind::avif;
    Decoded decoded = heif ? decodeWithHeif(source, limits) : decodeWithQt(source, limits);
    if (decoded.failure != ConversionFailure::none)
        return {0, 0, decoded.failure};

    QImage image = std::move(decoded.image);
    // Catches a picture that a decoder returned above the limit; one that fits already is left
    // alone.
    if (image.size() != fittedSize(image.size(), limits.maxSide))
        image = image.scaled(fittedSize(image.size(), limits.maxSide), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    // A picture without a colour profile keeps its pixel values as they are.
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));

    // A fresh opaque picture: transparency lands on white, and no text, profile or
    // other metadata of the source comes along.
    QImage out(image.size(), QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the fill must come before the painting.
    out.fill(Qt::white);
    {
        // The inner scope ends the painter before the picture is read for writing.
        QPainter painter(&out);
        painter.drawImage(0, 0, image);
    }
    // Frees the decoded pixels before the encoder starts, to lower the memory peak.
    image = {};

    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {0, 0, ConversionFailure::write};
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(limits.quality);
    // The flush brings out errors of buffered data, such as a full disk, while they can still be
    // reported.
    if (!writer.write(out) || !file.flush()) {
        file.close();
        return {0, 0, ConversionFailure::write};
    }
    file.close();
    // close() returns nothing, so a failure while closing shows only in error().
    if (file.error() != QFileDevice::NoError)
        return {0, 0, ConversionFailure::write};
    return {out.width(), out.height(), ConversionFailure::none};
}

} // namespace qn
