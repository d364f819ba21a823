// Image sniffing and conversion on any file: the kind is what the first 32 bytes say;
// a refusal reports no size, and one over the claimed pixels says too large; what
// converts is a private JPEG of the size reported, within the longest side, from a
// sniffed kind whose header claimed no more than the limits (and, for a JPEG, that
// reached its end marker; for a PNG, whose chunks all lie within the file), and had a
// footprint to be admitted by.
#include "tests/fuzz/fuzz_check.h"

#include "imaging/image_claims.h"
#include "imaging/photo_converter.h"
#include "imaging/photo_kind.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace qn;

// Blocks that libraries keep for good, whatever the input: the AV1 decoder behind
// libheif from its first use, and GLib's per-thread ones of Qt's pool threads, which
// scale large pictures.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libdav1d.so\nleak:libglib-2.0.so\n";
}

namespace {

int fileMode(const QString &path) {
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static QTemporaryDir folder;
    QN_FUZZ_CHECK(folder.isValid());
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString source = folder.filePath(QStringLiteral("in"));
    const QString target = folder.filePath(QStringLiteral("out.jpg"));
    QFile::remove(target);
    {
        QFile file(source);
        QN_FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QN_FUZZ_CHECK(file.write(bytes) == bytes.size());
    }

    const QByteArray head = bytes.left(32);
    const std::optional<PhotoKind> kind = photoKindOf(head);
    QN_FUZZ_CHECK(readFileHead(source) == head);
    QN_FUZZ_CHECK(isImageFile(source) == kind.has_value());

    // The walk over JPEG markers: an end found in a part is found in the whole.
    const JpegStructure jpeg = scanJpeg(bytes);
    if (scanJpeg(QByteArrayView(bytes).first(bytes.size() / 2)).ended)
        QN_FUZZ_CHECK(jpeg.ended);
    if (jpeg.frame)
        QN_FUZZ_CHECK(jpeg.frame->width > 0 && jpeg.frame->height > 0);

    const ConversionLimits limits{.maxSide = 64, .quality = 80, .maxPixels = 1'000'000};
    const std::optional<ClaimedSize> claimed = kind == PhotoKind::gif ? gifCanvas(bytes)
                                               : kind ? claimedSizeFromHead(*kind, head)
                                                      : std::nullopt;
    // The footprint comes from the header alone, and the walk over HEIF metadata takes
    // any bytes.
    const qint64 footprint = conversionFootprint(source, limits);
    QN_FUZZ_CHECK(footprint >= 0);
    if (bytes.size() > 8)
        (void)heifPrimarySize(QByteArrayView(bytes).sliced(8));
    const JpegConversion done = convertToJpeg(source, target, limits);
    // A PNG whose chunks do not lie within the file reaches no decoder: libpng would
    // take a chunk's buffer at the length claimed.
    const bool pngCut = kind == PhotoKind::png && !pngChunksFit(bytes);
    if (pngCut)
        QN_FUZZ_CHECK(footprint == 0);
    if (done.failure != ConversionFailure::none) {
        QN_FUZZ_CHECK(done.width == 0 && done.height == 0);
        if (!kind)
            QN_FUZZ_CHECK(done.failure == ConversionFailure::notImage);
        if (claimed && claimed->pixels() > quint64(limits.maxPixels))
            QN_FUZZ_CHECK(done.failure == ConversionFailure::tooLarge);
        return 0;
    }
    QN_FUZZ_CHECK(kind.has_value());
    QN_FUZZ_CHECK(!pngCut);
    QN_FUZZ_CHECK(footprint > 0); // what converts was admitted with its memory counted
    QN_FUZZ_CHECK(!claimed || claimed->pixels() <= quint64(limits.maxPixels));
    if (kind == PhotoKind::jpeg)
        QN_FUZZ_CHECK(jpeg.ended);
    QN_FUZZ_CHECK(done.width >= 1 && done.height >= 1);
    QN_FUZZ_CHECK(std::max(done.width, done.height) <= limits.maxSide);
    QN_FUZZ_CHECK(fileMode(target) == 0600);
    QImageReader out(target);
    QN_FUZZ_CHECK(out.format() == "jpeg");
    QN_FUZZ_CHECK(out.size() == QSize(done.width, done.height));
    return 0;
}
