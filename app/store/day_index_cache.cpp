#include "app/store/day_index_cache.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/private_files.h"

namespace qn {
namespace {

constexpr quint32 kMagic = 0x514e4449; // "QNDI"
constexpr qint32 kFormat = 2;
// Far above any real journal's index (a million entries take about 8 MiB).
constexpr qint64 kMostBytes = 512 * 1024 * 1024;
constexpr int kChecksumBytes = 8;

// FNV-1a over 64-bit words: enough to tell a damaged copy, fast enough for a start.
quint64 checksum(const char *data, qsizetype size) {
    quint64 h = 0xcbf29ce484222325ULL;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        h ^= word;
        h *= 0x100000001b3ULL;
    }
    for (; i < size; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= 0x100000001b3ULL;
    }
    return h;
}

void writeStamp(QDataStream &out, const QString &journal, const JournalFileStamp &s) {
    out << journal << qint64(s.device) << qint64(s.inode) << qint64(s.size)
        << quint32(s.changeCounter) << quint32(s.pages) << quint32(s.userVersion);
}

bool newerFirst(const QString &a, const QString &b) {
    return QString::compare(a, b, Qt::CaseSensitive) > 0;
}

// Numbers kept as they lie in memory, little-endian: read back with one copy.
template <class List> void appendRaw(QByteArray &out, const List &values) {
    using T = typename List::value_type;
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        out.append(reinterpret_cast<const char *>(values.data()),
                   qsizetype(values.size() * sizeof(T)));
    } else {
        for (const T v : values) {
            const T le = qToLittleEndian(v);
            out.append(reinterpret_cast<const char *>(&le), sizeof(T));
        }
    }
}

template <class List> void readRaw(const char *from, List &values) {
    using T = typename List::value_type;
    if (values.empty())
        return; // an empty list's data() may be null, which memcpy must not see
    std::memcpy(values.data(), from, values.size() * sizeof(T));
    if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        for (T &v : values)
            v = qFromLittleEndian(v);
}

// The copy's numbers hold together: each day with entries, the total their sum, and a
// table by id whose entries add up to every day's count.
bool countsHoldTogether(const DayIndexCopy &copy) {
    const DayIndex &index = copy.index;
    if (index.total < 0)
        return false;
    std::int64_t total = 0;
    for (const std::int64_t n : index.counts) {
        if (n < 1 || total > index.total - n)
            return false;
        total += n;
    }
    if (total != index.total)
        return false;
    if (!copy.byId)
        return copy.dayOfId.empty();
    std::vector<std::int64_t> perDay(std::size_t(index.counts.size()), 0);
    for (const std::int32_t day : copy.dayOfId) {
        if (day < -1 || day >= std::int32_t(perDay.size()))
            return false;
        if (day >= 0)
            ++perDay[std::size_t(day)];
    }
    return std::equal(perDay.begin(), perDay.end(), index.counts.begin(), index.counts.end());
}

// And its days: one per count, strictly newest first.
bool daysHoldTogether(const DayIndex &index) {
    if (index.days.size() != index.counts.size())
        return false;
    for (qsizetype i = 1; i < index.days.size(); ++i)
        if (!newerFirst(index.days[i - 1], index.days[i]))
            return false;
    return true;
}

std::mutex probeLock;
std::function<void()> &loadProbe() {
    static std::function<void()> probe;
    return probe;
}

} // namespace

void DayIndexCache::setLoadProbe(std::function<void()> probe) {
    std::lock_guard lock(probeLock);
    loadProbe() = std::move(probe);
}

QString DayIndexCache::fileFor(const QString &cacheFolder, const QString &journalPath) {
    const QByteArray key =
        QCryptographicHash::hash(QFileInfo(journalPath).absoluteFilePath().toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return QDir(cacheFolder).filePath(QStringLiteral("day-index-%1.bin").arg(QLatin1String(key)));
}

std::optional<DayIndexCopy> DayIndexCache::load(const QString &cacheFolder,
                                                const QString &journalPath,
                                                const JournalFileStamp &stamp,
                                                const std::function<void(std::int64_t)> &onTotal) {
    std::function<void()> probe;
    {
        std::lock_guard lock(probeLock);
        probe = loadProbe();
    }
    if (probe)
        probe();
    QFile file(fileFor(cacheFolder, journalPath));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMostBytes || file.size() < kChecksumBytes)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const qsizetype body = bytes.size() - kChecksumBytes;
    quint64 stored = 0;
    std::memcpy(&stored, bytes.constData() + body, kChecksumBytes);
    if (qFromLittleEndian(stored) != checksum(bytes.constData(), body))
        return std::nullopt;

    QByteArray expected;
    {
        QDataStream out(&expected, QIODevice::WriteOnly);
        out << kMagic << kFormat;
        writeStamp(out, QFileInfo(journalPath).absoluteFilePath(), stamp);
    }
    if (!bytes.startsWith(expected))
        return std::nullopt;
    // The sizes, then the day keys (UTF-8, each ended by a zero byte), the count of each
    // day and the day of each id.
    const qint64 head = expected.size() + 4 * 8 + 1;
    if (body < head)
        return std::nullopt;
    // The sizes alone go through the stream; the rest is read where it lies.
    QDataStream in(QByteArray::fromRawData(bytes.constData() + expected.size(),
                                           qsizetype(head) - expected.size()));
    qint64 days = 0, total = 0, ids = 0, keyBytes = 0;
    bool byId = false;
    in >> days >> total >> byId >> ids >> keyBytes;
    if (in.status() != QDataStream::Ok || days < 0 || ids < 0 || keyBytes < 0 || days > body ||
        ids > body || keyBytes > body || head + keyBytes + days * 8 + ids * 4 != body)
        return std::nullopt;
    DayIndexCopy copy;
    copy.byId = byId;
    copy.index.total = total;
    const char *keys = bytes.constData() + head;
    copy.index.counts.resize(std::size_t(days));
    readRaw(keys + keyBytes, copy.index.counts);
    copy.dayOfId.resize(std::size_t(ids));
    readRaw(keys + keyBytes + days * 8, copy.dayOfId);
    if (!countsHoldTogether(copy))
        return std::nullopt;
    // The count of entries is told before the days' texts are made, which at a million
    // entries take most of the load.
    if (onTotal)
        onTotal(total);
    copy.index.days.reserve(qsizetype(days));
    qsizetype at = 0;
    for (qint64 i = 0; i < days; ++i) {
        const char *key = keys + at;
        const void *end = std::memchr(key, 0, size_t(keyBytes - at));
        if (!end)
            return std::nullopt;
        const qsizetype length = static_cast<const char *>(end) - key;
        // A day key is ASCII unless another program wrote it, and Latin-1 reads ASCII alike.
        const bool ascii = std::all_of(
            key, key + length, [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
        copy.index.days << (ascii ? QString::fromLatin1(key, length)
                                  : QString::fromUtf8(key, length));
        at += length + 1;
    }
    if (at != keyBytes || !daysHoldTogether(copy.index))
        return std::nullopt;
    return copy;
}

bool DayIndexCache::save(const QString &cacheFolder, const QString &journalPath,
                         const JournalFileStamp &stamp, const DayIndexCopy &copy) {
    if (cacheFolder.isEmpty() || !makePrivateFolder(cacheFolder))
        return false;
    QByteArray keys;
    keys.reserve(copy.index.days.size() * 11);
    for (const QString &day : copy.index.days) {
        const QByteArray utf8 = day.toUtf8();
        // A key the format cannot hold is left to the scans.
        if (utf8.contains('\0') || QString::fromUtf8(utf8) != day)
            return false;
        keys += utf8;
        keys += '\0';
    }
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << kMagic << kFormat;
        writeStamp(out, QFileInfo(journalPath).absoluteFilePath(), stamp);
        out << qint64(copy.index.days.size()) << qint64(copy.index.total) << copy.byId
            << qint64(copy.dayOfId.size()) << qint64(keys.size());
    }
    bytes.reserve(bytes.size() + keys.size() + qsizetype(copy.index.counts.size() * 8) +
                  qsizetype(copy.dayOfId.size() * 4) + kChecksumBytes);
    bytes += keys;
    appendRaw(bytes, copy.index.counts);
    appendRaw(bytes, copy.dayOfId);
    const quint64 sum = qToLittleEndian(checksum(bytes.constData(), bytes.size()));
    bytes.append(reinterpret_cast<const char *>(&sum), kChecksumBytes);
    QSaveFile file(fileFor(cacheFolder, journalPath));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    return file.commit();
}

} // namespace qn
