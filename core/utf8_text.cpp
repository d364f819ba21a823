/*
 * Decodes UTF-8 with QString::fromUtf8 unless a byte-order mark comes first; a stateless decoder
 * then keeps it as U+FEFF.
 */
#include "core/utf8_text.h"

#include <QStringDecoder>

namespace qn {

QString textFromUtf8(QByteArrayView bytes) {
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder exact(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return exact.decode(bytes);
}

} // namespace qn
