// The backup archive reader on any file: opening gives an archive or refuses it with
// BackupFormatException; a member is read into a buffer that never outgrows its limit;
// extraction writes only the wanted photos, each a JPEG file within the size cap, or
// fails with nothing left behind.
#include "tests/fuzz/fuzz_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <exception>

#include "app/features/backup/backup_zip.h"
#include "imaging/photo_kind.h"

using namespace qn;

namespace {

[[noreturn]] void unexpected(const std::exception &e) {
    std::fprintf(stderr, "unexpected error: %s\n", e.what());
    std::abort();
}

QStringList filesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static QTemporaryDir dir;
    QN_FUZZ_CHECK(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("input.zip"));
    const QString out = dir.filePath(QStringLiteral("out"));
    {
        QFile file(path);
        QN_FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QN_FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) ==
                      qint64(size));
    }

    constexpr qint64 kLimit = 4096;
    try {
        const BoundedMember member = readBoundedMember(path, QStringLiteral("backup.json"), kLimit);
        QN_FUZZ_CHECK(member.largestBuffer <= kLimit);
        QN_FUZZ_CHECK(member.bytes.size() <= kLimit);
        QN_FUZZ_CHECK(!member.overLimitAt || *member.overLimitAt > kLimit);
    } catch (const BackupFormatException &) {
    } catch (const BackupFileException &) {
    } catch (const std::exception &e) {
        unexpected(e);
    }

    BackupArchive archive;
    try {
        archive = openBackupArchive(path);
    } catch (const BackupFormatException &) {
        return 0;
    } catch (const std::exception &e) {
        unexpected(e);
    }
    QMap<QString, QString> targets;
    for (const QString &uid : archive.photoUids)
        targets.insert(uid, QDir(out).filePath(uid + QStringLiteral(".jpg")));
    try {
        const QSet<QString> written = extractBackupPhotos(path, targets);
        for (auto it = targets.constBegin(); it != targets.constEnd(); ++it) {
            const QFileInfo file(it.value());
            QN_FUZZ_CHECK(file.exists() == written.contains(it.key()));
            if (!file.exists())
                continue;
            QN_FUZZ_CHECK(file.size() <= kMaxBackupPhotoBytes);
            QN_FUZZ_CHECK(photoKindOf(*readFileHead(file.filePath())) == PhotoKind::jpeg);
        }
        QN_FUZZ_CHECK(filesIn(out).size() == written.size());
    } catch (const BackupFileException &) {
        QN_FUZZ_CHECK(filesIn(out).isEmpty()); // a failure takes back what it wrote
    } catch (const std::exception &e) {
        unexpected(e);
    }
    QDir(out).removeRecursively();
    return 0;
}
