#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "app/features/backup/backup_format.h"

namespace qn {

struct ZipWriteResult {
    int photosWritten = 0;
    int photosMissing = 0;
    qint64 zipBytes = 0;
};

QN_ERROR_TYPE(BackupFileException, Error);

// Writes the archive: backup.json deflated, then each existing photo stored, streamed
// from its file. Leaves no partial file behind when it fails. Synchronous.
ZipWriteResult writeBackupZip(const QString &json,
                              const std::vector<std::pair<QString, QString>> &photos, // path, uid
                              const QString &zipPath);

// A member read whole, in chunks of at most 1 MiB, into one buffer that never holds room
// for more than limit bytes, whatever the directory claims.
struct BoundedMember {
    QByteArray bytes;
    std::optional<qint64> overLimitAt; // the bytes read once the member went past limit
    qint64 largestBuffer = 0;          // the most room the buffer ever held
};

// Refusals of the archive are BackupFormatException, a member that cannot be read is
// BackupFileException. Synchronous.
BoundedMember readBoundedMember(const QString &path, const QString &name, qint64 limit);

// Reads and checks an archive; refusals are BackupFormatException. Synchronous.
BackupArchive openBackupArchive(const QString &path);

// The most one import writes. A backup's photos are stored and JPEG hardly deflates, so
// they come to about the archive's own size; the disk keeps room for the journal.
inline constexpr qint64 kBackupInflationLimit = 4;
inline constexpr qint64 kBackupExtractionSlack = 16 * 1024 * 1024;
inline constexpr qint64 kBackupFreeSpaceReserve = 64 * 1024 * 1024;
qint64 backupExtractionBudget(qint64 archiveBytes, std::optional<qint64> freeBytes);

// Writes the wanted photo members (uid → destination) and returns the uids written. Only
// members that are JPEG files by their first bytes are written. Sizes count the bytes
// actually inflated, whatever the directory claims: a member over 50 MiB is skipped, and
// so is one that would take the written total past the budget. A failure removes every
// file it wrote. Synchronous.
QSet<QString> extractBackupPhotos(const QString &path, const QMap<QString, QString> &targets);

} // namespace qn
