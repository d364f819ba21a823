/*
 * Turns stamps into a fixed text of 51 characters and back, and picks the newer of two. Comparison
 * works on the text itself without parsing, which holds only for texts that isHlcText accepts.
 */
#include "app/sync/hlc_stamp.h"

#include "app/store/format_error.h"

namespace qn {
namespace {

bool isDigit(char16_t c) {
    return c >= '0' && c <= '9';
}
bool isLowerHex(char16_t c) {
    return isDigit(c) || (c >= 'a' && c <= 'f');
}

} // namespace

// Time 1000 with counter 10 begins "0000000001000-000a-". The widths are minimums, so larger
// values would lengthen the text and break its order.
QString formatHlc(const HlcStamp &s) {
    return QStringLiteral("%1-%2-%3")
        .arg(s.physicalMs, 13, 10, QLatin1Char('0'))
        .arg(s.counter, 4, 16, QLatin1Char('0'))
        .arg(s.node);
}

bool isHlcText(const QString &t) {
    // ^\d{13}-[0-9a-f]{4}-[0-9a-f]{32}$ with ASCII digits only.
    if (t.size() != 51 || t[13] != QLatin1Char('-') || t[18] != QLatin1Char('-'))
        return false;
    for (int i = 0; i < 13; ++i)
        if (!isDigit(t[i].unicode()))
            return false;
    for (int i = 14; i < 18; ++i)
        if (!isLowerHex(t[i].unicode()))
            return false;
    for (int i = 19; i < 51; ++i)
        if (!isLowerHex(t[i].unicode()))
            return false;
    return true;
}

HlcStamp parseHlc(const QString &text) {
    if (!isHlcText(text))
        throw FormatError("carimbo HLC fora da forma", text);
    HlcStamp s;
    // The form was checked above, so these conversions cannot fail.
    s.physicalMs = QStringView(text).left(13).toLongLong();
    s.counter = QStringView(text).mid(14, 4).toInt(nullptr, 16);
    s.node = text.mid(19);
    return s;
}

int compareStamps(const QString &a, const QString &b) {
    return QString::compare(a, b, Qt::CaseSensitive);
}

std::optional<QString> newerStampText(const std::optional<QString> &a,
                                      const std::optional<QString> &b) {
    if (!a)
        return b;
    if (!b)
        return a;
    // On equal stamps a is returned; an absent one loses to a present one.
    return compareStamps(*b, *a) > 0 ? b : a;
}

HlcStamp zeroNodeStamp(const QDateTime &time) {
    return HlcStamp{time.toMSecsSinceEpoch(), 0, QString::fromLatin1(kZeroNode)};
}

QString stampOrBackfill(const QString &stamp, const QDateTime &time) {
    // A stamp that is not empty is returned unchecked.
    return stamp.isEmpty() ? formatHlc(zeroNodeStamp(time)) : stamp;
}

} // namespace qn
