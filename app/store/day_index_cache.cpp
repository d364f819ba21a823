#include "app/store/day_index_cache.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/private_files.h"

namespace qn {
namespace {

constexpr quint32 kMagic = 0x514e4449; // "QNDI"
constexpr qint32 kFormat = 1;
// Far above any real journal's index (a million entries take about 5 MiB).
constexpr qint64 kMostBytes = 512 * 1024 * 1024;
constexpr int kChecksumBytes = 8;

// FNV-1a: enough to tell a damaged copy, fast enough for a start.
quint64 checksum(const char *data, qsizetype size) {
    quint64 h = 0xcbf29ce484222325ULL;
    for (qsizetype i = 0; i < size; ++i) {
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

// The copy holds together: days strictly newest first, each with entries, the total their
// sum, and a table by id whose entries add up to every day's count.
bool holdsTogether(const DayIndexCopy &copy) {
    const DayIndex &index = copy.index;
    if (std::size_t(index.days.size()) != index.counts.size())
        return false;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < index.counts.size(); ++i) {
        if (index.counts[i] < 1 ||
            (i > 0 && !newerFirst(index.days[qsizetype(i - 1)], index.days[qsizetype(i)])))
            return false;
        total += index.counts[i];
    }
    if (total != index.total)
        return false;
    if (!copy.byId)
        return copy.dayOfId.empty();
    std::vector<std::int64_t> perDay(index.counts.size(), 0);
    for (const std::int32_t day : copy.dayOfId) {
        if (day < -1 || day >= std::int32_t(perDay.size()))
            return false;
        if (day >= 0)
            ++perDay[std::size_t(day)];
    }
    return perDay == index.counts;
}

} // namespace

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
                                                const JournalFileStamp &stamp) {
    QFile file(fileFor(cacheFolder, journalPath));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMostBytes || file.size() < kChecksumBytes)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const qsizetype body = bytes.size() - kChecksumBytes;
    QDataStream tail(bytes.sliced(body));
    quint64 stored = 0;
    tail >> stored;
    if (stored != checksum(bytes.constData(), body))
        return std::nullopt;

    QByteArray expected;
    {
        QDataStream out(&expected, QIODevice::WriteOnly);
        out << kMagic << kFormat;
        writeStamp(out, QFileInfo(journalPath).absoluteFilePath(), stamp);
    }
    if (!bytes.startsWith(expected))
        return std::nullopt;
    QDataStream in(bytes.sliced(expected.size(), body - expected.size()));
    DayIndexCopy copy;
    qint64 days = 0;
    in >> days;
    if (days < 0 || days > body)
        return std::nullopt;
    copy.index.days.reserve(qsizetype(days));
    copy.index.counts.reserve(std::size_t(days));
    for (qint64 i = 0; i < days && in.status() == QDataStream::Ok; ++i) {
        QString day;
        qint64 count = 0;
        in >> day >> count;
        copy.index.days << day;
        copy.index.counts.push_back(count);
    }
    qint64 total = 0;
    qint64 ids = 0;
    in >> total >> copy.byId >> ids;
    if (in.status() != QDataStream::Ok || ids < 0 || ids > (body / 4))
        return std::nullopt;
    copy.index.total = total;
    copy.dayOfId.resize(std::size_t(ids));
    for (std::int32_t &day : copy.dayOfId)
        in >> day;
    if (in.status() != QDataStream::Ok || !in.atEnd() || !holdsTogether(copy))
        return std::nullopt;
    return copy;
}

void DayIndexCache::save(const QString &cacheFolder, const QString &journalPath,
                         const JournalFileStamp &stamp, const DayIndexCopy &copy) {
    if (cacheFolder.isEmpty() || !makePrivateFolder(cacheFolder))
        return;
    QByteArray bytes;
    bytes.reserve(qsizetype(copy.dayOfId.size() * 4 + copy.index.counts.size() * 32 + 256));
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << kMagic << kFormat;
        writeStamp(out, QFileInfo(journalPath).absoluteFilePath(), stamp);
        out << qint64(copy.index.days.size());
        for (std::size_t i = 0; i < copy.index.counts.size(); ++i)
            out << copy.index.days[qsizetype(i)] << qint64(copy.index.counts[i]);
        out << qint64(copy.index.total) << copy.byId << qint64(copy.dayOfId.size());
        for (const std::int32_t day : copy.dayOfId)
            out << day;
        out << checksum(bytes.constData(), bytes.size());
    }
    QSaveFile file(fileFor(cacheFolder, journalPath));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    file.commit();
}

} // namespace qn
