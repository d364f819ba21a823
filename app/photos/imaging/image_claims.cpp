#include "app/photos/imaging/image_claims.h"

#include <QtEndian>
#include <cstring>

namespace qn {
namespace {

std::optional<ClaimedSize> claim(qint64 width, qint64 height) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return ClaimedSize{width, height};
}

quint32 bigEndian32(const QByteArray &b, qsizetype at) {
    return qFromBigEndian<quint32>(b.constData() + at);
}
quint16 littleEndian16(const QByteArray &b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
qint32 littleEndian32(const QByteArray &b, qsizetype at) {
    return qFromLittleEndian<qint32>(b.constData() + at);
}

// Start-of-frame codes: every one from C0 to CF but DHT (C4), JPG (C8) and DAC (CC).
bool isFrameMarker(uchar code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Where a scan's entropy-coded data ends: at the next marker that is neither a stuffed
// zero nor a restart marker, or at the end of the bytes.
qsizetype endOfScan(const uchar *p, qsizetype n, qsizetype at) {
    while (at < n) {
        const void *ff = std::memchr(p + at, 0xFF, size_t(n - at));
        if (!ff)
            return n;
        const qsizetype marker = static_cast<const uchar *>(ff) - p;
        qsizetype code = marker + 1;
        while (code < n && p[code] == 0xFF)
            ++code;
        if (code >= n)
            return n;
        if (p[code] != 0x00 && (p[code] < 0xD0 || p[code] > 0xD7))
            return marker;
        at = code + 1;
    }
    return n;
}

} // namespace

std::optional<ClaimedSize> claimedSizeFromHead(PhotoKind kind, const QByteArray &head) {
    switch (kind) {
    case PhotoKind::png:
        // The signature, then the first chunk, which must be IHDR: width and height.
        if (head.size() < 24 || QByteArrayView(head).sliced(12, 4) != QByteArrayView("IHDR"))
            return std::nullopt;
        return claim(bigEndian32(head, 16), bigEndian32(head, 20));
    case PhotoKind::bmp: {
        if (head.size() < 26)
            return std::nullopt;
        const qint32 infoSize = littleEndian32(head, 14);
        if (infoSize == 12) // the old OS/2 header: 16-bit sides
            return claim(littleEndian16(head, 18), littleEndian16(head, 20));
        // A negative height is a picture stored top-down.
        const qint64 height = littleEndian32(head, 22);
        return claim(littleEndian32(head, 18), height < 0 ? -height : height);
    }
    case PhotoKind::gif:
    case PhotoKind::jpeg:
    case PhotoKind::webp:
    case PhotoKind::tiff:
    case PhotoKind::heic:
    case PhotoKind::avif:
        break;
    }
    return std::nullopt;
}

std::optional<ClaimedSize> gifCanvas(QByteArrayView bytes) {
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    if (n < 13)
        return std::nullopt;
    const auto le16 = [p](qsizetype at) { return qint64(p[at]) | (qint64(p[at + 1]) << 8); };
    const qint64 screenWidth = le16(6);
    const qint64 screenHeight = le16(8);
    const uchar flags = p[10];
    qsizetype at = 13;
    if (flags & 0x80) // the global colour table
        at += qsizetype(3) << ((flags & 0x07) + 1);
    while (at < n) {
        const uchar block = p[at++];
        if (block == 0x21) { // an extension: its label, then sub-blocks up to an empty one
            ++at;
            while (at < n) {
                const uchar length = p[at++];
                if (length == 0)
                    break;
                at += length;
            }
            continue;
        }
        if (block == 0x2C && n - at >= 8) // the first frame: left, top, width, height
            return claim(std::max(screenWidth, le16(at) + le16(at + 4)),
                         std::max(screenHeight, le16(at + 2) + le16(at + 6)));
        break;
    }
    return claim(screenWidth, screenHeight);
}

JpegStructure scanJpeg(QByteArrayView bytes) {
    JpegStructure found;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    if (n < 2 || p[0] != 0xFF || p[1] != 0xD8)
        return found;
    qsizetype at = 2;
    for (;;) {
        // The next marker: 0xFF, any fill bytes, then its code. Stray bytes before it are
        // passed over, as libjpeg does.
        const void *ff = at < n ? std::memchr(p + at, 0xFF, size_t(n - at)) : nullptr;
        if (!ff)
            return found;
        at = static_cast<const uchar *>(ff) - p;
        while (at < n && p[at] == 0xFF)
            ++at;
        if (at >= n)
            return found;
        const uchar code = p[at++];
        if (code == 0xD9) {
            found.ended = true;
            return found;
        }
        if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD8))
            continue; // no length follows
        if (n - at < 2)
            return found;
        const qsizetype length = (qsizetype(p[at]) << 8) | p[at + 1];
        if (length < 2 || n - at < length)
            return found; // a segment that runs past the end of the file
        // Frame header: length, precision, height, width. A thumbnail inside an APP
        // segment is passed over whole, so the first frame is the picture's own.
        if (isFrameMarker(code) && length >= 7 && !found.frame)
            found.frame =
                claim((qint64(p[at + 5]) << 8) | p[at + 6], (qint64(p[at + 3]) << 8) | p[at + 4]);
        at += length;
        if (code == 0xDA)
            at = endOfScan(p, n, at);
    }
}

} // namespace qn
