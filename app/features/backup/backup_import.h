#pragma once

#include <QHash>
#include <QMap>
#include <QSet>
#include <qcoro/qcorotask.h>

#include "app/features/backup/backup_format.h"
#include "app/store/store_clock.h"
#include "app/store/transaction_runner.h"

namespace qn {

class JournalDatabase;

class PhotoFileStore;
class ReplanRequester;

struct ImportUpdate {
    std::int64_t entryId = 0;
    BackupEntry entry; // photos cut to the chosen ones
    std::int64_t nextPosition = 0;
    friend bool operator==(const ImportUpdate &, const ImportUpdate &) = default;
};

struct ImportPreview {
    std::vector<BackupEntry> newEntries; // photos cut to the chosen ones
    std::vector<ImportUpdate> updatedEntries;
    int unchangedCount = 0;
    std::vector<BackupTag> newTags;
    QHash<QString, std::int64_t> existingTagIdByUid; // backup tag uid → journal tag id
    QHash<QString, QString> newTagUidByUid;          // backup tag uid → new tag's uid
    std::vector<BackupPrompt> newPrompts;
    int photosLeftOut = 0;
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

// The whole plan of an import, from the backup and the journal's rows; no I/O.
ImportPreview compareBackup(const BackupDocument &backup, const QSet<QString> &archivePhotoUids,
                            const std::vector<EntryWithDetails> &journalEntries,
                            const std::vector<Prompt> &journalPrompts,
                            const std::vector<Tag> &journalTags);

bool hasSomethingNew(const ImportPreview &preview);

// Carries a preview out: photos are extracted into a staging folder beside the photos,
// every row is written in one transaction, and the staged files move into place only
// after the commit. A failure leaves the journal and its photos as they were.
class ImportBackup {
public:
    ImportBackup(TransactionRunner runner, PhotoFileStore &files, ReplanRequester &replan,
                 StoreClock clock)
        : m_runner(runner)
        , m_files(files)
        , m_replan(replan)
        , m_clock(std::move(clock)) {}

    QCoro::Task<ImportCounts> importBackup(QString path, ImportPreview preview);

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
QCoro::Task<> recoverStagedImports(PhotoFileStore &files, JournalDatabase &db);

} // namespace qn
