#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "app/store/entry_repository.h"
#include "app/store/prompt_repository.h"
#include "app/store/store_clock.h"
#include "app/store/tag_repository.h"

namespace qn {

class PhotoFileStore;
class SettingsStore;

// The folders a backup makes for itself in the temporary folder are named with these
// prefixes and a fresh suffix.
inline constexpr QLatin1String kBackupFolderPrefix("quillnest_backup-");
inline constexpr QLatin1String kExportFolderPrefix("quillnest_export-");

enum class BackupWriteResult { saved, cancelled, noSpace, failed };

struct ExportArchiveResult {
    QString zipPath;
    int entryCount = 0;
    int photoCount = 0;
};

// Fetches photos that are not on this computer before they are archived (the cloud's
// downloads; nothing to fetch while signed out).
using MissingPhotoFetcher = std::function<QCoro::Task<>(QStringList uids)>;

// How far a build has come: entries written into backup.json, and photo bytes copied.
struct ExportProgress {
    std::int64_t entriesDone = 0;
    std::int64_t entryCount = 0;
    qint64 photoBytesDone = 0;
    qint64 photoBytes = 0;
    double fraction() const;
    friend bool operator==(const ExportProgress &, const ExportProgress &) = default;
};

struct BuildHooks {
    std::shared_ptr<std::atomic<bool>> cancelled;         // read between pieces
    std::function<void(const ExportProgress &)> progress; // on the caller's thread
};

// The entries a page of the export reads at a time.
inline constexpr int kExportPageEntries = 1024;

// Builds the archive of the whole journal in the backup temporary folder. backup.json is
// written as the journal is read, a page of entries at a time, so memory stays the same
// whatever the journal's size. A cancel ends it with BackupCancelledException.
class BuildBackupArchive {
public:
    BuildBackupArchive(EntryRepository entries, TagRepository tags, PromptRepository prompts,
                       PhotoFileStore &files, QString backupTempFolder, StoreClock clock,
                       MissingPhotoFetcher fetchMissing = {});
    QCoro::Task<ExportArchiveResult> build(BuildHooks hooks = {});

private:
    EntryRepository m_entries; // its journal's snapshot gives every row the archive holds
    PhotoFileStore &m_files;
    QString m_tempFolder;
    StoreClock m_clock;
    MissingPhotoFetcher m_fetchMissing;
};

using CancelCheck = std::function<bool()>;
using CopyProgress = std::function<void(double fraction)>;

// Copies in 1 MiB chunks, asking the check before each; false when cancelled. Throws on a
// file error after closing both files.
bool copyFileWithProgress(const QString &source, const QString &target,
                          const CancelCheck &isCancelled, const CopyProgress &progress = {});

// Removes a leftover ".part" file; anything else is left alone.
void deletePartFile(const std::optional<QString> &path);

// The built archive reaches the destination through a ".part" file and a rename; a full
// disk is noSpace. The copy runs off the UI thread; cancel and progress are polled on it.
QCoro::Task<BackupWriteResult>
writeExportToDestination(QString temporaryFolder, std::shared_ptr<std::atomic<bool>> cancelled,
                         CopyProgress progress, QString archive, QString destination);

QCoro::Task<> writeLastExport(SettingsStore *settings, QDateTime time);

} // namespace qn
