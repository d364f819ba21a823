#include "imaging/image_claims.h"

#include <QtEndian>
#include <cstring>
#include <vector>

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

struct IsoBox {
    QByteArrayView type;
    QByteArrayView contents;
};

quint64 bigEndianAt(QByteArrayView b, qsizetype at, int bytes) {
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | uchar(b[at + i]);
    return value;
}

// The boxes laid one after another in the bytes, up to the first that does not fit.
std::vector<IsoBox> isoBoxes(QByteArrayView bytes) {
    std::vector<IsoBox> boxes;
    qsizetype at = 0;
    while (bytes.size() - at >= 8) {
        quint64 size = bigEndianAt(bytes, at, 4);
        qsizetype header = 8;
        if (size == 1) { // the size follows in 64 bits
            if (bytes.size() - at < 16)
                break;
            size = bigEndianAt(bytes, at + 8, 8);
            header = 16;
        } else if (size == 0) { // up to the end
            size = quint64(bytes.size() - at);
        }
        if (size < quint64(header) || size > quint64(bytes.size() - at))
            break;
        boxes.push_back(
            {bytes.sliced(at + 4, 4), bytes.sliced(at + header, qsizetype(size) - header)});
        at += qsizetype(size);
    }
    return boxes;
}

const IsoBox *findBox(const std::vector<IsoBox> &boxes, const char *type) {
    for (const IsoBox &box : boxes)
        if (box.type == QByteArrayView(type))
            return &box;
    return nullptr;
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

bool pngChunksFit(QByteArrayView bytes) {
    constexpr qsizetype kSignature = 8;
    // Length, type, data, checksum; a length has 31 bits.
    constexpr qsizetype kFrame = 12;
    constexpr quint64 kMaxLength = 0x7FFFFFFF;
    if (bytes.size() < kSignature)
        return false;
    qsizetype at = kSignature;
    while (at < bytes.size()) {
        if (bytes.size() - at < kFrame)
            return false;
        const quint64 length = bigEndianAt(bytes, at, 4);
        if (length > kMaxLength || length > quint64(bytes.size() - at - kFrame))
            return false;
        if (bytes.sliced(at + 4, 4) == QByteArrayView("IEND"))
            return true;
        at += kFrame + qsizetype(length);
    }
    return true;
}

std::optional<ClaimedSize> heifPrimarySize(QByteArrayView metaBox) {
    // A full box: version and flags come before its children.
    if (metaBox.size() < 4)
        return std::nullopt;
    const std::vector<IsoBox> children = isoBoxes(metaBox.sliced(4));
    const IsoBox *pitm = findBox(children, "pitm");
    const IsoBox *iprp = findBox(children, "iprp");
    if (!pitm || !iprp || pitm->contents.size() < 6)
        return std::nullopt;
    const int idBytes = pitm->contents[0] == 0 ? 2 : 4;
    if (pitm->contents.size() < 4 + idBytes)
        return std::nullopt;
    const quint64 primary = bigEndianAt(pitm->contents, 4, idBytes);

    const std::vector<IsoBox> properties = isoBoxes(iprp->contents);
    const IsoBox *ipco = findBox(properties, "ipco");
    const IsoBox *ipma = findBox(properties, "ipma");
    if (!ipco || !ipma || ipma->contents.size() < 8)
        return std::nullopt;
    const std::vector<IsoBox> listed = isoBoxes(ipco->contents);
    // Which properties go with which item: item ids of 16 or 32 bits, property indexes
    // (from 1) of 7 or 15 bits after a bit that says whether the property is essential.
    const QByteArrayView map = ipma->contents;
    const int itemBytes = map[0] == 0 ? 2 : 4;
    const int indexBytes = (uchar(map[3]) & 1) ? 2 : 1;
    const quint64 entries = bigEndianAt(map, 4, 4);
    qsizetype at = 8;
    for (quint64 e = 0; e < entries && map.size() - at >= itemBytes + 1; ++e) {
        const quint64 item = bigEndianAt(map, at, itemBytes);
        const int count = uchar(map[at + itemBytes]);
        at += itemBytes + 1;
        if (map.size() - at < qsizetype(count) * indexBytes)
            return std::nullopt;
        for (int i = 0; i < count; ++i, at += indexBytes) {
            const quint64 index =
                bigEndianAt(map, at, indexBytes) & (indexBytes == 2 ? 0x7FFF : 0x7F);
            if (item != primary || index < 1 || index > listed.size())
                continue;
            const IsoBox &property = listed[size_t(index - 1)];
            // ispe: version and flags, then width and height of 32 bits.
            if (property.type == QByteArrayView("ispe") && property.contents.size() >= 12)
                return claim(qint64(bigEndianAt(property.contents, 4, 4)),
                             qint64(bigEndianAt(property.contents, 8, 4)));
        }
    }
    return std::nullopt;
}

} // namespace qn
