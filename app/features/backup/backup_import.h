#pragma once

#include <QHash>
#include <QMap>
#include <QSet>
#include <qcoro/qcorotask.h>

#include "app/features/backup/backup_format.h"
#include "app/features/backup/backup_zip.h"
#include "app/store/store_clock.h"
#include "app/store/transaction_runner.h"

namespace qn {

class JournalDatabase;

class PhotoFileStore;
class ReplanRequester;

// The plan of an import, in counts and in what a second reading of the archive needs:
// the entries themselves are read again when the import runs, so the plan's size does not
// follow the backup's.
struct ImportPreview {
    int newEntryCount = 0;
    int updatedEntryCount = 0;
    int unchangedCount = 0;
    int newPhotoCount = 0; // photos the new and updated entries take
    std::vector<BackupTag> newTags;
    QHash<QString, std::int64_t> existingTagIdByUid; // backup tag uid → journal tag id
    QHash<QString, QString> newTagUidByUid;          // backup tag uid → new tag's uid
    std::vector<BackupPrompt> newPrompts;
    int photosLeftOut = 0;
    BackupReadPlan readPlan;
    std::int64_t keptEntries = 0;            // entries the archive holds, copies included
    std::vector<std::int64_t> skippedCopies; // places of the copies another copy beats, sorted
    QSet<QString> chosenPhotos;
    BackupArchiveStamp stamp;
    friend bool operator==(const ImportPreview &, const ImportPreview &) = default;
};

struct ImportCounts {
    int newEntries = 0;
    int updatedEntries = 0;
    int photosAdded = 0;
    int newTags = 0;
    int newPrompts = 0;
    int photosLeftOut = 0;
    friend bool operator==(const ImportCounts &, const ImportCounts &) = default;
};

// The plan of an import from a document in memory and the journal's rows; no I/O. The
// import of an archive plans the same way as it streams (previewBackupArchive).
ImportPreview compareBackup(const BackupDocument &backup, const QSet<QString> &archivePhotoUids,
                            const std::vector<EntryWithDetails> &journalEntries,
                            const std::vector<Prompt> &journalPrompts,
                            const std::vector<Tag> &journalTags);

// Reads the archive as a stream and plans its import against the journal on the
// connection; memory stays bounded whatever the archive's size. Refusals are
// BackupFormatException. progress gets the share of backup.json read, on this thread.
ImportPreview previewBackupArchive(db::Connection &c, const QString &path,
                                   const std::function<void(double)> &progress = {});

bool hasSomethingNew(const ImportPreview &preview);

// Carries a preview out: photos are extracted into a staging folder beside the photos,
// the archive's entries are read again and written as they come, all in one transaction,
// and the staged files move into place only after the commit. A failure, or an archive
// that is not the one previewed, leaves the journal and its photos as they were.
class ImportBackup {
public:
    ImportBackup(TransactionRunner runner, PhotoFileStore &files, ReplanRequester &replan,
                 StoreClock clock)
        : m_runner(runner)
        , m_files(files)
        , m_replan(replan)
        , m_clock(std::move(clock)) {}

    // progress gets the share of the entries written, on the database worker's thread.
    QCoro::Task<ImportCounts> importBackup(QString path, ImportPreview preview,
                                           std::function<void(double)> progress = {});

private:
    TransactionRunner m_runner;
    PhotoFileStore &m_files;
    ReplanRequester &m_replan;
    StoreClock m_clock;
};

// An import whose program ended between its commit and moving the staged photos into
// place leaves rows without files and the files in a staging folder: the next start
// moves each named file in and drops what no row names (an import that never
// committed). A folder with a file that could not move stays for the next start.
QCoro::Task<> recoverStagedImports(PhotoFileStore *files, JournalDatabase *db);

} // namespace qn
