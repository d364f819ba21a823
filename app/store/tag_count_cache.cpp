/*
 * Keeps a JSON copy of a journal's tag counts and gives it back only while the journal file still
 * looks the way it did when the copy was made. journalFileStamp reads that look from stat and the
 * SQLite header. The caller passes the stamp to save, which stores it beside the counts, and later
 * passes a fresh one to load, which compares the two before it reads any count. Both find the file
 * through fileFor, so they agree on its name.
 */
#include "app/store/tag_count_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <sys/stat.h>

#include "core/private_files.h"

namespace qn {
namespace {

// Written by save and compared by load. Raising it turns away copies in the older layout; a file
// with no "format" reads as 0 and is turned away too.
constexpr int kFormat = 1;
// Far above any real journal's tags: a bigger file is not a copy of ours.
constexpr qint64 kMostBytes = 64 * 1024 * 1024;

// The most significant byte comes first: 00 00 01 02 gives 1 * 256 + 2 = 258. Each byte is widened
// before its shift, since a plain int could not hold a first byte of 128 or more moved up 24 bits.
std::uint32_t bigEndian32(const unsigned char *p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

// The numbers go in as decimal text, so 64-bit values keep every digit and load can compare whole
// objects for equality. save and load must both pass the absolute path, or equal stamps would not
// match.
QJsonObject stampJson(const QString &journalPath, const JournalFileStamp &s) {
    return QJsonObject{{"journal", journalPath},
                       {"device", QString::number(s.device)},
                       {"inode", QString::number(s.inode)},
                       {"size", QString::number(s.size)},
                       {"changeCounter", QString::number(s.changeCounter)},
                       {"pages", QString::number(s.pages)},
                       {"userVersion", QString::number(s.userVersion)}};
}

} // namespace

std::optional<JournalFileStamp> journalFileStamp(const QString &journalPath) {
    const QByteArray path = QFile::encodeName(journalPath);
    struct stat st{};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    QFile file(journalPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = file.read(100);
    // A shorter file has no full header, so the reads below, which end at byte 64, stay inside
    // these 100 bytes.
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3")))
        return std::nullopt;
    const auto *h = reinterpret_cast<const unsigned char *>(header.constData());
    JournalFileStamp stamp;
    stamp.device = std::int64_t(st.st_dev);
    stamp.inode = std::int64_t(st.st_ino);
    stamp.size = std::int64_t(st.st_size);
    stamp.changeCounter = bigEndian32(h + 24);
    stamp.pages = bigEndian32(h + 28);
    stamp.userVersion = bigEndian32(h + 60);
    return stamp;
}

// The path is made absolute first, so a relative and an absolute spelling share one copy; symbolic
// links are not resolved. Of the 64 hex digits 32 are kept, and the full path inside the stamp
// still tells journals apart.
QString TagCountCache::fileFor(const QString &cacheFolder, const QString &journalPath) {
    const QByteArray key =
        QCryptographicHash::hash(QFileInfo(journalPath).absoluteFilePath().toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return QDir(cacheFolder).filePath(QStringLiteral("tag-counts-%1.json").arg(QLatin1String(key)));
}

// Gives nullopt for whatever does not match exactly. An empty map is a valid answer, for a copy
// saved with no counts.
std::optional<TagCountCache::Counts> TagCountCache::load(const QString &cacheFolder,
                                                         const QString &journalPath,
                                                         const JournalFileStamp &stamp) {
    QFile file(fileFor(cacheFolder, journalPath));
    // The size is checked before readAll, so an oversized file is never taken into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMostBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    const QString absolute = QFileInfo(journalPath).absoluteFilePath();
    if (root.value("format").toInt() != kFormat ||
        root.value("stamp").toObject() != stampJson(absolute, stamp))
        return std::nullopt;
    const QJsonValue countsValue = root.value("counts");
    if (!countsValue.isArray())
        return std::nullopt;
    Counts counts;
    for (const QJsonValue &pair : countsValue.toArray()) {
        const QJsonArray p = pair.toArray();
        if (p.size() != 2 || !p[0].isDouble() || !p[1].isDouble())
            return std::nullopt;
        // One bad pair rejects the whole copy, as partial counts would look complete. [4,1.5]
        // fails as not whole, [4,0] as below 1, and a second pair for id 4 because emplace finds
        // the key taken.
        const double id = p[0].toDouble(), n = p[1].toDouble();
        if (id != double(std::int64_t(id)) || n != double(std::int64_t(n)) || n < 1 ||
            !counts.emplace(std::int64_t(id), std::int64_t(n)).second)
            return std::nullopt;
    }
    return counts;
}

bool TagCountCache::save(const QString &cacheFolder, const QString &journalPath,
                         const JournalFileStamp &stamp, const Counts &counts) {
    if (cacheFolder.isEmpty() || !makePrivateFolder(cacheFolder))
        return false;
    // The counts {3: 5, 8: 1} become [[3,5],[8,1]], the shape load expects.
    QJsonArray pairs;
    for (const auto &[id, n] : counts)
        pairs.append(QJsonArray{double(id), double(n)});
    const QJsonObject root{{"format", kFormat},
                           {"stamp", stampJson(QFileInfo(journalPath).absoluteFilePath(), stamp)},
                           {"counts", pairs}};
    const QString path = fileFor(cacheFolder, journalPath);
    // The data goes to a temporary file that commit renames into place, so a reader meets the old
    // copy or the new one, not half of one. A failed write is remembered and makes commit return
    // false, which is why write is not checked.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the content is written, so the counts are not first put in a file with wider
    // access.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    return file.commit();
}

} // namespace qn
