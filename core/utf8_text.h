#pragma once

#include <QByteArrayView>
#include <QString>

namespace qn {

// UTF-8 bytes as the text they spell, character for character. QString::fromUtf8 and
// fromStdString drop a byte-order mark at the start, so a title that begins with
// U+FEFF would lose it on every read; this keeps it. Malformed bytes become U+FFFD,
// as with QString::fromUtf8.
QString textFromUtf8(QByteArrayView bytes);

} // namespace qn
