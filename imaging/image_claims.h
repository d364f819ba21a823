#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <optional>

#include "imaging/photo_kind.h"

namespace qn {

// The size an image file's header claims, read by us before any decoder sees the
// file: decoders refuse some claims themselves (libpng past a million pixels a side,
// Qt's JPEG and BMP readers past theirs), and such a refusal would not say "too large".
struct ClaimedSize {
    qint64 width = 0;
    qint64 height = 0;
    // Sides below 2^32, so the product fits in 64 unsigned bits.
    quint64 pixels() const { return quint64(width) * quint64(height); }
    friend bool operator==(const ClaimedSize &, const ClaimedSize &) = default;
};

// PNG and BMP carry their size within the first 32 bytes; other kinds give none here,
// nor does a header that claims no pixels at all (the decoder refuses it).
std::optional<ClaimedSize> claimedSizeFromHead(PhotoKind kind, const QByteArray &head);

// The canvas a GIF decoder allocates for the first frame: the logical screen, grown to
// take in the frame where the frame reaches past it (Qt's reader reports the frame's
// size, but allocates this).
std::optional<ClaimedSize> gifCanvas(QByteArrayView bytes);

// What a walk over a JPEG's markers finds: the frame's claimed size, and whether the
// picture's data reaches its end marker. A JPEG cut short has no end marker after its
// last scan; libjpeg would fill the missing part with grey and call it a picture.
struct JpegStructure {
    std::optional<ClaimedSize> frame;
    bool ended = false;
    friend bool operator==(const JpegStructure &, const JpegStructure &) = default;
};

JpegStructure scanJpeg(QByteArrayView bytes);

// Whether every chunk of a PNG lies within its bytes, up to the end chunk or the end of
// the file. libpng takes a text chunk's buffer at the length the chunk's header claims
// before it reads a byte of it: a file of a few hundred bytes can ask for gigabytes.
bool pngChunksFit(QByteArrayView bytes);

// The size a HEIF file's metadata claims for its primary picture: the spatial extent
// property that the 'meta' box gives its primary item. metaBox: the contents of the
// top-level 'meta' box, after its size and type.
std::optional<ClaimedSize> heifPrimarySize(QByteArrayView metaBox);

} // namespace qn
