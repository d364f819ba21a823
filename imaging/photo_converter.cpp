#include "imaging/photo_converter.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>
#include <libheif/heif.h>
#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "imaging/image_claims.h"
#include "imaging/photo_kind.h"

namespace qn {
namespace {

struct Decoded {
    QImage image;
    ConversionFailure failure = ConversionFailure::none;
};

// The long side becomes maxSide, the other side keeps the aspect ratio.
QSize fittedSize(QSize size, int maxSide) {
    const int longSide = std::max(size.width(), size.height());
    if (longSide <= maxSide)
        return size;
    const double scale = double(maxSide) / longSide;
    if (size.height() > size.width())
        return {std::max(1, qRound(size.width() * scale)), maxSide};
    return {maxSide, std::max(1, qRound(size.height() * scale))};
}

// What one decode may hold: the whole picture of the largest source the pixel limit
// accepts, at four bytes a pixel, and never more than the ceiling, however high a
// caller sets that limit.
constexpr qint64 kDecodeCeilingBytes = qint64(512) << 20;
// libheif keeps the decoded YCbCr planes beside the RGB(A) picture it hands over.
constexpr qint64 kHeifBytesPerPixel = 6;

qint64 decodeBudget(const ConversionLimits &limits) {
    return std::clamp<qint64>(limits.maxPixels, 0, kDecodeCeilingBytes / 4) * 4;
}

// Refused before anything is decoded: more pixels than the limit, or a picture that
// does not fit the decode budget at the given bytes a pixel.
bool tooLarge(qint64 width, qint64 height, qint64 bytesPerPixel, const ConversionLimits &limits) {
    if (width <= 0 || height <= 0)
        return false;
    // Divided, not multiplied: a header may claim 2^32 - 1 a side, whose square does
    // not fit in 64 signed bits.
    const qint64 pixels = std::min(limits.maxPixels, decodeBudget(limits) / bytesPerPixel);
    return height > pixels / width;
}

// Qt's own bound on any one picture a reader allocates, for the decoders that
// allocate more than the header says. The budget above is the real bound; this is
// process-wide, so it is set once, at the ceiling.
void limitReaderAllocations() {
    static const bool limited = [] {
        QImageReader::setAllocationLimit(int(kDecodeCeilingBytes >> 20));
        return true;
    }();
    (void)limited;
}

// glibc keeps freed blocks for reuse: up to 32 MiB once a block as large was freed, and
// in every thread's arena. A decoder's planes and work buffers would stay resident after
// the picture is written, a third again on top of a HEIC decode, and once more for each
// pool thread that converted. From 4 MiB up, blocks go back to the system when freed;
// the smaller ones that a conversion freed go back when it ends.
class GiveBackFreedMemory {
public:
    GiveBackFreedMemory() {
#if defined(__GLIBC__)
        static const bool set = [] { return mallopt(M_MMAP_THRESHOLD, 4 << 20) == 1; }();
        (void)set;
#endif
    }
    ~GiveBackFreedMemory() {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }
    GiveBackFreedMemory(const GiveBackFreedMemory &) = delete;
    GiveBackFreedMemory &operator=(const GiveBackFreedMemory &) = delete;
};

// The file as a decoder reads it, noting when the decoder asks for bytes past its end:
// some decoders (BMP, GIF) fill in a picture cut short and call it whole.
class EndWatchingFile final : public QIODevice {
public:
    explicit EndWatchingFile(const QString &path)
        : m_file(path) {}
    bool openToRead() {
        return m_file.open(QIODevice::ReadOnly) && QIODevice::open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_file.seek(pos); }
    bool askedPastEnd() const { return m_askedPastEnd; }
    void forgetAsks() { m_askedPastEnd = false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 read = m_file.read(data, maxSize);
        if (maxSize > 0 && read == 0)
            m_askedPastEnd = true;
        return read;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile m_file;
    bool m_askedPastEnd = false;
};

// A walk over the whole file, mapped: none when it cannot be mapped.
template <class Walk>
auto walkFile(const QString &source, Walk walk) -> std::optional<decltype(walk({}))> {
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return std::nullopt;
    uchar *mapped = file.map(0, file.size());
    if (!mapped)
        return std::nullopt;
    auto found = walk(QByteArrayView(reinterpret_cast<const char *>(mapped), file.size()));
    file.unmap(mapped);
    return found;
}

Decoded decodeWithQt(const QString &source, PhotoKind kind, const ConversionLimits &limits) {
    // A JPEG is walked to its end before decoding: its frame size, and whether it ends.
    if (kind == PhotoKind::jpeg) {
        const std::optional<JpegStructure> jpeg = walkFile(source, scanJpeg);
        if (!jpeg)
            return {{}, ConversionFailure::notImage};
        if (jpeg->frame && tooLarge(jpeg->frame->width, jpeg->frame->height, 4, limits))
            return {{}, ConversionFailure::tooLarge};
        if (!jpeg->ended)
            return {{}, ConversionFailure::notImage};
    }
    // A PNG's chunks must lie within the file before libpng takes a buffer for one.
    if (kind == PhotoKind::png && !walkFile(source, pngChunksFit).value_or(false))
        return {{}, ConversionFailure::notImage};
    // A GIF up to its first frame: the canvas its decoder allocates.
    if (kind == PhotoKind::gif) {
        const auto canvas = walkFile(source, gifCanvas);
        if (!canvas)
            return {{}, ConversionFailure::notImage};
        if (*canvas && tooLarge((*canvas)->width, (*canvas)->height, 4, limits))
            return {{}, ConversionFailure::tooLarge};
    }
    EndWatchingFile file(source);
    if (!file.openToRead())
        return {{}, ConversionFailure::notImage};
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {{}, ConversionFailure::notImage};
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return {{}, ConversionFailure::notImage};
    // The picture the decoder allocates: sixteen bits a channel take eight bytes a pixel;
    // a narrower one is widened to four before it is scaled.
    const QImage::Format format = reader.imageFormat();
    const int bits =
        format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    if (tooLarge(size.width(), size.height(), std::max(4, bits / 8), limits))
        return {{}, ConversionFailure::tooLarge};
    limitReaderAllocations();
    // Readers that can decode at a smaller size (JPEG) never hold the full picture.
    // The orientation turns the picture after scaling; the long side stays the long side.
    const QSize fitted = fittedSize(size, limits.maxSide);
    if (fitted != size)
        reader.setScaledSize(fitted);
    file.forgetAsks();
    QImage image = reader.read();
    if (image.isNull())
        return {{}, ConversionFailure::notImage};
    // A JPEG's end was checked above; its reader asks past the end even of whole files.
    if (kind != PhotoKind::jpeg && file.askedPastEnd())
        return {{}, ConversionFailure::notImage};
    return {std::move(image), ConversionFailure::none};
}

struct HeifContextDeleter {
    void operator()(heif_context *c) const { heif_context_free(c); }
};
struct HeifHandleDeleter {
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
};
struct HeifImageDeleter {
    void operator()(heif_image *i) const { heif_image_release(i); }
};

// Red, green, blue and alpha bytes, each colour multiplied by its alpha in place.
void premultiply(uint8_t *plane, int width, int height, int stride) {
    for (int y = 0; y < height; ++y) {
        uint8_t *p = plane + qsizetype(y) * stride;
        for (int x = 0; x < width; ++x, p += 4) {
            const unsigned a = p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t((p[c] * a + 127) / 255);
        }
    }
}

Decoded decodeWithHeif(const QString &source, const ConversionLimits &limits) {
    std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    if (!context)
        return {{}, ConversionFailure::notImage};
    const QByteArray path = QFile::encodeName(source);
    // libheif refuses sides past its own security limit while it reads the boxes.
    const heif_error read = heif_context_read_from_file(context.get(), path.constData(), nullptr);
    if (read.subcode == heif_suberror_Security_limit_exceeded)
        return {{}, ConversionFailure::tooLarge};
    if (read.code != heif_error_Ok)
        return {{}, ConversionFailure::notImage};
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return {{}, ConversionFailure::notImage};
    std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(rawHandle);
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0)
        return {{}, ConversionFailure::notImage};
    if (tooLarge(width, height, kHeifBytesPerPixel, limits))
        return {{}, ConversionFailure::tooLarge};
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    heif_image *rawImage = nullptr;
    // Decoding applies the file's rotation and mirroring. Four bytes a pixel, opaque ones
    // filled in, are what Qt scales where they lie; from three, or from alpha that is not
    // premultiplied, it would first convert the whole picture into a copy.
    const heif_error decoded = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                                                 heif_chroma_interleaved_RGBA, nullptr);
    if (decoded.code != heif_error_Ok) {
        if (rawImage)
            heif_image_release(rawImage);
        return {{},
                decoded.subcode == heif_suberror_Security_limit_exceeded
                    ? ConversionFailure::tooLarge
                    : ConversionFailure::notImage};
    }
    std::unique_ptr<heif_image, HeifImageDeleter> image(rawImage);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || w <= 0 || h <= 0 || stride < w * 4)
        return {{}, ConversionFailure::notImage};
    if (alpha && !heif_image_is_premultiplied_alpha(image.get()))
        premultiply(plane, w, h, stride);
    const QImage view(plane, w, h, stride,
                      alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBX8888);
    QImage scaled = view.scaled(fittedSize(view.size(), limits.maxSide), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
    if (scaled.size() == view.size())
        scaled = view.copy(); // the view's pixels go with the heif image
    return {std::move(scaled), ConversionFailure::none};
}

// The claim of a HEIF file's metadata, read without its coded picture: libheif would
// read the whole file just to tell the size.
constexpr qint64 kMaxHeifMetadataBytes = qint64(4) << 20;

std::optional<ClaimedSize> heifClaimedSize(const QString &source) {
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 end = file.size();
    for (qint64 at = 0; end - at >= 8;) {
        if (!file.seek(at))
            return std::nullopt;
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            return std::nullopt;
        quint64 size = qFromBigEndian<quint32>(header.constData());
        qint64 headerSize = 8;
        if (size == 1) { // the size follows in 64 bits
            if (header.size() < 16)
                return std::nullopt;
            size = qFromBigEndian<quint64>(header.constData() + 8);
            headerSize = 16;
        } else if (size == 0) { // up to the end of the file
            size = quint64(end - at);
        }
        if (size < quint64(headerSize) || size > quint64(end - at))
            return std::nullopt;
        if (QByteArrayView(header).sliced(4, 4) == QByteArrayView("meta")) {
            if (qint64(size) > kMaxHeifMetadataBytes || !file.seek(at + headerSize))
                return std::nullopt;
            return heifPrimarySize(file.read(qint64(size) - headerSize));
        }
        at += qint64(size);
    }
    return std::nullopt;
}

qint64 pictureBytes(QSize size, qint64 bytesPerPixel) {
    return qint64(size.width()) * size.height() * bytesPerPixel;
}

// The scaled picture and the opaque one that is written.
qint64 fittedCopiesBytes(QSize size, const ConversionLimits &limits) {
    return 2 * pictureBytes(fittedSize(size, limits.maxSide), 4);
}

// A file whose header the footprint cannot be read from is taken at the most one decode
// may hold, with its fitted copies: it runs alone, or beside small ones.
qint64 unknownFootprint(const ConversionLimits &limits) {
    return decodeBudget(limits) + fittedCopiesBytes(QSize(limits.maxSide, limits.maxSide), limits);
}

// Qt's JPEG reader decodes at the nearest eighth of the size at or above the size asked
// for, and scales the rest of the way.
QSize jpegDecodeSize(QSize size, QSize scaledTo) {
    if (scaledTo == size)
        return size;
    const double factor = std::min(double(size.width()) / scaledTo.width(),
                                   double(size.height()) / scaledTo.height());
    const int eighths = std::clamp(int(std::ceil(8 / factor)), 1, 8);
    return {(size.width() * eighths + 7) / 8, (size.height() * eighths + 7) / 8};
}

} // namespace

qint64 conversionFootprint(const QString &source, const ConversionLimits &limits) {
    const auto head = readFileHead(source);
    const auto kind = head ? photoKindOf(*head) : std::nullopt;
    if (!kind)
        return 0;
    if (*kind == PhotoKind::heic || *kind == PhotoKind::avif) {
        // libheif reports the size after any crop, which may let pass what this claim
        // would not: a claim too large is not taken for a refusal.
        const auto claimed = heifClaimedSize(source);
        if (!claimed || tooLarge(claimed->width, claimed->height, kHeifBytesPerPixel, limits))
            return unknownFootprint(limits);
        const QSize size(int(claimed->width), int(claimed->height));
        // libheif reads the file whole and decodes beside it.
        return pictureBytes(size, kHeifBytesPerPixel) + fittedCopiesBytes(size, limits) +
               QFileInfo(source).size();
    }
    // Reading the size of a PNG reads its chunks before the first picture data.
    if (*kind == PhotoKind::png && !walkFile(source, pngChunksFit).value_or(false))
        return 0;
    QImageReader reader(source);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return 0; // no picture: refused before decoding
    const QImage::Format format = reader.imageFormat();
    const int bytesPerPixel = format == QImage::Format_Invalid
                                  ? 4
                                  : std::max(4, QImage::toPixelFormat(format).bitsPerPixel() / 8);
    if (tooLarge(size.width(), size.height(), bytesPerPixel, limits))
        return 0;
    const QSize decoded =
        *kind == PhotoKind::jpeg ? jpegDecodeSize(size, fittedSize(size, limits.maxSide)) : size;
    return pictureBytes(decoded, bytesPerPixel) + fittedCopiesBytes(size, limits);
}

JpegConversion convertToJpeg(const QString &source, const QString &target,
                             const ConversionLimits &limits) {
    const GiveBackFreedMemory giveBack;
    const auto head = readFileHead(source);
    if (!head || head->isEmpty())
        return {0, 0, ConversionFailure::notImage};
    // Only the kinds the pipeline knows reach a decoder, each by its own first bytes.
    const auto kind = photoKindOf(*head);
    if (!kind)
        return {0, 0, ConversionFailure::notImage};
    if (const auto claimed = claimedSizeFromHead(*kind, *head);
        claimed && tooLarge(claimed->width, claimed->height, 4, limits))
        return {0, 0, ConversionFailure::tooLarge};
    const bool heif = kind == PhotoKind::heic || kind == PhotoKind::avif;
    Decoded decoded = heif ? decodeWithHeif(source, limits) : decodeWithQt(source, *kind, limits);
    if (decoded.failure != ConversionFailure::none)
        return {0, 0, decoded.failure};

    QImage image = std::move(decoded.image);
    if (image.size() != fittedSize(image.size(), limits.maxSide))
        image = image.scaled(fittedSize(image.size(), limits.maxSide), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));

    // A fresh opaque picture: transparency lands on white, and no text, profile or
    // other metadata of the source comes along.
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    {
        QPainter painter(&out);
        painter.drawImage(0, 0, image);
    }
    image = {};

    // The JPEG is a photo of the journal: a file it creates is for this user's eyes only.
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return {0, 0, ConversionFailure::write};
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(limits.quality);
    if (!writer.write(out) || !file.flush()) {
        file.close();
        return {0, 0, ConversionFailure::write};
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return {0, 0, ConversionFailure::write};
    return {out.width(), out.height(), ConversionFailure::none};
}

} // namespace qn
