#pragma once

#include <QMap>
#include <QSet>
#include <QString>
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

// Reads and checks an archive; refusals are BackupFormatException. Synchronous.
BackupArchive openBackupArchive(const QString &path);

// Writes the wanted photo members (uid → destination) and returns the uids written.
// Sizes count the bytes actually inflated: a member over 50 MiB is skipped whatever the
// directory claims. A failure removes every file it wrote. Synchronous.
QSet<QString> extractBackupPhotos(const QString &path, const QMap<QString, QString> &targets);

} // namespace qn
