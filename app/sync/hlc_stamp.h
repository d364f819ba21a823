#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace qn {

inline constexpr const char *kZeroNode = "00000000000000000000000000000000";

// One hybrid-logical-clock stamp. Its text form orders by plain text comparison:
// 13 digits of milliseconds, "-", 4 lower-case hex digits of counter, "-", the node.
struct HlcStamp {
    std::int64_t physicalMs = 0;
    int counter = 0;
    QString node = QString::fromLatin1(kZeroNode);

    friend bool operator==(const HlcStamp &, const HlcStamp &) = default;
};

QString formatHlc(const HlcStamp &stamp);
bool isHlcText(const QString &text);
// Throws FormatError "carimbo HLC fora da forma".
HlcStamp parseHlc(const QString &text);
int compareStamps(const QString &a, const QString &b);
std::optional<QString> newerStampText(const std::optional<QString> &a,
                                      const std::optional<QString> &b);
// The stamp of a version written before stamps existed: its time, counter 0, zero node.
HlcStamp zeroNodeStamp(const QDateTime &time);
QString stampOrBackfill(const QString &stamp, const QDateTime &time);

} // namespace qn
