#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/store/journal_records.h"
#include "app/store/photo_file_deleter.h"

namespace qn {

class JournalDatabase;

// Temporary roots of the photo pipeline; nothing outside them is ever removed as a
// temporary folder.
inline constexpr const char *kImportRootName = "quillnest_import";
inline constexpr const char *kExportRootName = "quillnest_export";
inline constexpr const char *kDropsFolderName = "Drops";

// Where the temporary roots live: the application's temporary folder and the system's
// temporary folder of the process. The application's is private to this process:
// made fresh (mode 0700, a name nobody can guess) under the user's runtime folder, or
// the cache folder without one, and removed when the process ends; empty when it
// cannot be made. Photos pass through it, so never through a folder other users share.
struct TemporaryFolders {
    QString appTemporary;
    QString systemTemporary;
    static TemporaryFolders ofProcess();
};

QString importRootFolder(const TemporaryFolders &folders);
QString exportRootFolder(const TemporaryFolders &folders);
QString dropsFolder(const TemporaryFolders &folders);

// Deletes the file when it exists; a failure is logged and swallowed.
void deleteFileLogged(const QString &path);

// Removes target (recursively) only when root is one of the three temporary roots and
// target is root or lies inside it. Failures are logged and swallowed.
void deleteTempFolderSafely(const QString &target, const QString &root);

void cleanTemporaryFolders(const TemporaryFolders &folders);

// The application temporary folders that earlier processes of this user left in the
// folder beside this process's own: only a clean exit removes a folder. Each process
// holds a lock on its folder's owner file for its life, and the kernel lets go however
// the process ends, so a folder whose lock can be taken belongs to no running process.
// A folder without the file (made by an older version) is left only while no other
// process of the program runs. A folder changed within the last minute is never
// taken: it may be one being made at this moment.
struct StaleTemporarySweep {
    QString ownFolder;
    QDateTime now;
    // Whether another process of the program runs for this user.
    std::function<bool()> otherInstanceRuns;
};
// The folders removed.
int sweepStaleTemporaryFolders(const StaleTemporarySweep &sweep);
// The sweep of this process's neighbours, on the background pool.
void sweepStaleTemporaryFoldersInBackground(const TemporaryFolders &folders);
// Whether a process of this program other than this one runs for this user.
bool otherQuillnestProcessRuns();
// The owner file's name inside an application temporary folder.
inline constexpr const char *kTemporaryOwnerName = "owner.lock";

// Width and height of an encoded image as the codec reads them; throws on data that
// is no readable image.
QSize readImageSize(const QByteArray &bytes);

QN_ERROR_TYPE(PhotoStoreError, Error);
// The disk would not take or give back a photo file: full, or the folder unwritable.
QN_ERROR_TYPE(PhotoStorageError, PhotoStoreError);

// The photos folder inside the data folder and its files, named uid + ".jpg".
class PhotoFileStore : public PhotoFileDeleter {
public:
    using DataFolderSource = std::function<QString()>;
    explicit PhotoFileStore(DataFolderSource dataFolder);

    // Created with its parents on first use (mode 0700), then kept; throws
    // PhotoStorageError when it cannot be made.
    QString photosFolder();
    QString photoFile(const QString &fileName);
    // Only names of the uid + ".jpg" form are ever resolved; others are logged and kept.
    void deletePhotoFile(const QString &fileName) override;
    // Regular files directly inside the folder (no links, no sub-folders).
    QStringList listPhotoFileNames();
    // Copies a prepared JPEG in under a fresh uid (mode 0600), then removes the prepared
    // file. Throws PhotoStorageError when the disk fails it, PhotoStoreError when the
    // prepared file is no readable image.
    StoredPhotoFile storePreparedPhoto(const QString &preparedFile);

    // The start-up sweep: files no photo row names go, except those modified after
    // notBefore, which an add or a download may be about to commit.
    QCoro::Task<> sweepOrphans(JournalDatabase *db, QDateTime notBefore);

private:
    DataFolderSource m_dataFolder;
    std::optional<QString> m_photosFolder;
};

// Waits at most 10 s for the sweep; a sweep that takes longer goes on unobserved.
QCoro::Task<> cleanOrphanPhotos(PhotoFileStore *store, JournalDatabase *db, QDateTime processStart);

} // namespace qn
