#pragma once

#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/photos/photo_importer.h"
#include "app/store/store_clock.h"
#include "app/store/transaction_runner.h"

namespace qn {

class ReplanRequester;

enum class AttachPhotosStatus { created, added, full, nothing, notFound };

struct AttachPhotosResult {
    AttachPhotosStatus status = AttachPhotosStatus::nothing;
    std::optional<std::int64_t> entryId;
    std::vector<Photo> inserted;               // in insertion order
    std::vector<StoredPhotoFile> leftOutFiles; // their files are already gone
};

// What adding photos reports to the screen.
enum class PutPhotosStatus { created, added, full, nothing, notOpen, entryGone, failed };

struct AddPhotosOutcome {
    PutPhotosStatus status = PutPhotosStatus::nothing;
    std::optional<std::int64_t> entryId;
    int added = 0;
    std::map<PhotoRefusal, int> refusals;
    int leftOut = 0;
    friend bool operator==(const AddPhotosOutcome &, const AddPhotosOutcome &) = default;
};

// Writes the photo rows of stored files in one transaction; an entry never holds more
// than ten photos, and a file whose row is not written is deleted.
class AttachPhotosToEntry {
public:
    AttachPhotosToEntry(TransactionRunner runner, PhotoFileStore &files, ReplanRequester &replan,
                        StoreClock clock)
        : m_runner(runner)
        , m_files(files)
        , m_replan(replan)
        , m_clock(std::move(clock)) {}

    QCoro::Task<AttachPhotosResult> call(std::optional<std::int64_t> entryId, EntryDraft draft,
                                         std::vector<StoredPhotoFile> files);

private:
    TransactionRunner m_runner;
    PhotoFileStore &m_files;
    ReplanRequester &m_replan;
    StoreClock m_clock;
};

// Moves prepared JPEGs into the photos folder and attaches them; the import folder is
// always cleaned up before it returns.
QCoro::Task<AddPhotosOutcome> storePreparedPhotos(PhotoImporter *importer, PhotoFileStore *files,
                                                  AttachPhotosToEntry *attach,
                                                  PreparedPhotos prepared, EntryDraft draft,
                                                  std::optional<std::int64_t> entryId);

// Deletes one photo row with its tombstone, then its file. Returns the entry's id, or
// none when the photo was already gone.
class RemovePhoto {
public:
    RemovePhoto(TransactionRunner runner, PhotoFileStore &files, ReplanRequester &replan,
                StoreClock clock)
        : m_runner(runner)
        , m_files(files)
        , m_replan(replan)
        , m_clock(std::move(clock)) {}

    QCoro::Task<std::optional<std::int64_t>> call(std::int64_t photoId);

private:
    TransactionRunner m_runner;
    PhotoFileStore &m_files;
    ReplanRequester &m_replan;
    StoreClock m_clock;
};

std::int64_t photoCountOfEntry(db::Connection &c, std::int64_t entryId);
std::int64_t nextPhotoPosition(db::Connection &c, std::int64_t entryId);

} // namespace qn
