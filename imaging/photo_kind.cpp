/*
 * Recognises an image by the signature in its leading bytes. A path goes through readFileHead,
 * which reads a short head, and photoKindOf, which compares that head with each format's signature
 * through hasAt. The file's extension plays no part in this.
 */
#include "imaging/photo_kind.h"

#include <QFile>
#include <QFileInfo>
#include <array>

namespace qn {
namespace {

// The size check comes first because sliced() requires its range to lie within the bytes; a head
// that is too short simply doesn't match.
bool hasAt(const QByteArray &bytes, qsizetype offset, QByteArrayView pattern) {
    return bytes.size() >= offset + pattern.size() &&
           QByteArrayView(bytes).sliced(offset, pattern.size()) == pattern;
}

} // namespace

QString photoKindText(PhotoKind kind) {
    // Indexed by the enumerator's value, so the names must stay in PhotoKind's order.
    static constexpr std::array names{"jpeg", "png", "gif", "webp", "bmp", "tiff", "heic", "avif"};
    return QStringLiteral("PhotoKind.") + QLatin1String(names[static_cast<int>(kind)]);
}

const QStringList &imageFileExtensions() {
    static const QStringList extensions{"jpg",  "jpeg", "png", "heic", "heif",
                                        "webp", "gif",  "bmp", "tif",  "tiff"};
    return extensions;
}

std::optional<PhotoKind> photoKindOf(const QByteArray &bytes) {
    if (hasAt(bytes, 0, "\xFF\xD8\xFF"))
        return PhotoKind::jpeg;
    if (hasAt(bytes, 0, "\x89PNG\r\n\x1A\n"))
        return PhotoKind::png;
    if (hasAt(bytes, 0, "GIF87a") || hasAt(bytes, 0, "GIF89a"))
        return PhotoKind::gif;
    // RIFF also opens WAV and AVI files, so the form name at offset 8 decides.
    if (hasAt(bytes, 0, "RIFF") && hasAt(bytes, 8, "WEBP"))
        return PhotoKind::webp;
    if (hasAt(bytes, 0, "BM") && bytes.size() >= 14)
        return PhotoKind::bmp;
    // The length is given because a view made from a literal ends at its first zero byte, which
    // would leave "MM" alone.
    if (hasAt(bytes, 0, QByteArrayView("II\x2A\x00", 4)) ||
        hasAt(bytes, 0, QByteArrayView("MM\x00\x2A", 4)))
        return PhotoKind::tiff;
    if (hasAt(bytes, 4, "ftyp") && bytes.size() >= 12) {
        const QByteArrayView brand = QByteArrayView(bytes).sliced(8, 4);
        for (const char *heic :
             {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1"})
            if (brand == QByteArrayView(heic))
                return PhotoKind::heic;
        if (brand == QByteArrayView("avif") || brand == QByteArrayView("avis"))
            return PhotoKind::avif;
    }
    return std::nullopt;
}

std::optional<QByteArray> readFileHead(const QString &path) {
    const QFileInfo info(path);
    if (!info.isFile()) // follows symbolic links; FIFOs and devices are not files
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(32);
    // Taken before close(), which can reset the error; an empty read alone could also mean an
    // empty file.
    const bool failed = file.error() != QFileDevice::NoError;
    file.close();
    if (failed)
        return std::nullopt;
    return head;
}

bool isImageFile(const QString &path) {
    const auto head = readFileHead(path);
    return head && photoKindOf(*head).has_value();
}

} // namespace qn
