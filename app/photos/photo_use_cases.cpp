/*
 * Adds photos to an entry and removes them, keeping the photo_model rows and the files on disk in
 * step. storePreparedPhotos turns prepared paths into stored files, then hands them to
 * AttachPhotosToEntry, which writes their rows in one transaction and afterwards deletes the files
 * that got no row. RemovePhoto deletes the row in a transaction and the file after it. Both use
 * cases read the clock once, before the transaction starts, and ask for a replan when rows have
 * changed.
 */
#include "app/photos/photo_use_cases.h"

#include "app/store/journal_queries.h"
#include "app/store/replan_requester.h"
#include "core/log.h"

namespace qn {

// The cached statement is reset before binding, in case an earlier use left it part-way, and again
// once the value is read, so no read stays open.
std::int64_t photoCountOfEntry(db::Connection &c, std::int64_t entryId) {
    db::Statement &s =
        c.cached(QStringLiteral("SELECT COUNT(id) FROM photo_model WHERE entry_id = ?"));
    s.reset();
    s.bind(1, db::SqlValue(entryId));
    const std::int64_t count = s.step() ? s.columnInteger(0) : 0;
    s.reset();
    return count;
}

// Takes one past the highest position rather than the count, since removals leave gaps: positions
// 0, 1 and 3 give 4, while the count would give 3, which is taken. With no photos MAX is NULL, and
// COALESCE turns that into 0.
std::int64_t nextPhotoPosition(db::Connection &c, std::int64_t entryId) {
    db::Statement &s = c.cached(QStringLiteral(
        "SELECT COALESCE(MAX(position) + 1, 0) FROM photo_model WHERE entry_id = ?"));
    s.reset();
    s.bind(1, db::SqlValue(entryId));
    const std::int64_t next = s.step() ? s.columnInteger(0) : 0;
    s.reset();
    return next;
}

QCoro::Task<AttachPhotosResult> AttachPhotosToEntry::call(std::optional<std::int64_t> entryId,
                                                          EntryDraft draft,
                                                          std::vector<StoredPhotoFile> files) {
    // Returning here keeps a call without an entryId from inserting an entry that has no photos.
    if (files.empty())
        co_return AttachPhotosResult{AttachPhotosStatus::nothing, entryId, {}, {}};
    const QDateTime now = m_clock();

    struct Written {
        AttachPhotosStatus status = AttachPhotosStatus::nothing;
        std::int64_t entryId = 0;
        std::vector<Photo> inserted;
        size_t room = 0;
    };
    // The room is counted inside the transaction, so two adds can never pass ten.
    auto body = [entryId, draft, files, now](JournalTx &tx) {
        Written w;
        std::int64_t count = 0;
        if (entryId) {
            // The entry may have been deleted since the caller took its id, so it is looked up
            // inside the transaction, before any write.
            if (!queries::findEntryRowById(tx.connection(), *entryId)) {
                w.status = AttachPhotosStatus::notFound;
                return w;
            }
            count = photoCountOfEntry(tx.connection(), *entryId);
        }
        // With 8 photos and a limit of 10 the room is 2, so of five files the first two get rows.
        // The clamp also stops a count above the limit from becoming a negative number, which
        // would wrap to a huge size_t.
        w.room =
            size_t(std::clamp<std::int64_t>(kMaxPhotosPerEntry - count, 0, kMaxPhotosPerEntry));
        if (w.room == 0) {
            w.status = AttachPhotosStatus::full;
            return w;
        }
        w.entryId = entryId ? *entryId : JournalDao::insertEntry(tx, draft, now);
        std::int64_t position = nextPhotoPosition(tx.connection(), w.entryId);
        for (size_t i = 0; i < files.size() && i < w.room; ++i)
            w.inserted.push_back(JournalDao::insertPhoto(tx, w.entryId, files[i], now, position++));
        // A new entry was just inserted with the same now, so only an existing one needs the
        // touch.
        if (entryId)
            JournalDao::touchEntryUpdatedAt(tx, w.entryId, now);
        w.status = entryId ? AttachPhotosStatus::added : AttachPhotosStatus::created;
        return w;
    };

    Written written;
    try {
        // The lambda holds its own copy of files, so the list here is still whole for the clean-up
        // below.
        written = co_await m_runner.runInTransaction(std::move(body));
    } catch (...) {
        for (const StoredPhotoFile &f : files)
            m_files.deletePhotoFile(f.fileName);
        throw;
    }

    AttachPhotosResult result;
    result.status = written.status;
    // Rows are written in the order of files, so those from index kept onwards have none. For
    // notFound and full, kept is 0 and every file is deleted.
    const size_t kept = written.inserted.size();
    for (size_t i = kept; i < files.size(); ++i) {
        m_files.deletePhotoFile(files[i].fileName);
        result.leftOutFiles.push_back(files[i]);
    }
    if (written.status == AttachPhotosStatus::notFound ||
        written.status == AttachPhotosStatus::full) {
        // In these two cases written.entryId is still 0, so the caller's own id goes back.
        result.entryId = entryId;
        co_return result;
    }
    result.entryId = written.entryId;
    result.inserted = std::move(written.inserted);
    m_replan.requestReplan();
    co_return result;
}

namespace {

PutPhotosStatus putStatus(AttachPhotosStatus status) {
    switch (status) {
    case AttachPhotosStatus::created:
        return PutPhotosStatus::created;
    case AttachPhotosStatus::added:
        return PutPhotosStatus::added;
    case AttachPhotosStatus::full:
        return PutPhotosStatus::full;
    case AttachPhotosStatus::nothing:
        return PutPhotosStatus::nothing;
    case AttachPhotosStatus::notFound:
        break;
    }
    return PutPhotosStatus::entryGone;
}

} // namespace

// The pointers are used after the co_await, so their objects must outlive the task; prepared,
// draft and entryId are held by value in the coroutine.
QCoro::Task<AddPhotosOutcome> storePreparedPhotos(PhotoImporter *importer, PhotoFileStore *files,
                                                  AttachPhotosToEntry *attach,
                                                  PreparedPhotos prepared, EntryDraft draft,
                                                  std::optional<std::int64_t> entryId) {
    AddPhotosOutcome outcome{PutPhotosStatus::nothing, entryId, 0, prepared.refusals,
                             prepared.leftOut};
    // Holds an exception that is not a std::exception until the import has been cleaned up; it is
    // then thrown on instead of becoming a failed outcome.
    std::exception_ptr failure;
    try {
        std::vector<StoredPhotoFile> stored;
        // Errors are caught per file, so one that cannot be stored is counted as a refusal and the
        // others still go on.
        for (const QString &path : prepared.preparedPaths) {
            try {
                stored.push_back(files->storePreparedPhoto(path));
            } catch (const PhotoStorageError &e) {
                logError("fotos: falha ao guardar a cópia: ", e);
                ++outcome.refusals[PhotoRefusal::notSaved];
            } catch (const std::exception &e) {
                logError("fotos: falha ao guardar a cópia: ", e);
                ++outcome.refusals[PhotoRefusal::notImage];
            }
        }
        if (!stored.empty()) {
            const AttachPhotosResult result = co_await attach->call(entryId, draft, stored);
            outcome.status = putStatus(result.status);
            // leftOut counts files that found no room. When the entry is gone the files come back
            // as left out too, but the status already tells that.
            if (outcome.status != PutPhotosStatus::entryGone)
                outcome.leftOut += int(result.leftOutFiles.size());
            outcome.entryId = result.entryId ? result.entryId : entryId;
            outcome.added = int(result.inserted.size());
        }
    } catch (const std::exception &e) {
        logError("fotos: falha ao pôr as fotos na entrada: ", e);
        outcome.status = PutPhotosStatus::failed;
        outcome.entryId = entryId;
        outcome.added = 0;
    } catch (...) {
        failure = std::current_exception();
    }
    importer->cleanUpImport(prepared);
    if (failure)
        std::rethrow_exception(failure);
    co_return outcome;
}

QCoro::Task<std::optional<std::int64_t>> RemovePhoto::call(std::int64_t photoId) {
    const QDateTime now = m_clock();
    struct Removed {
        std::optional<std::int64_t> entryId;
        std::optional<QString> fileName;
    };
    auto body = [photoId, now](JournalTx &tx) {
        Removed r;
        db::Statement &s =
            tx.connection().cached(QStringLiteral("SELECT entry_id FROM photo_model WHERE id = ?"));
        s.reset();
        s.bind(1, db::SqlValue(photoId));
        if (s.step())
            r.entryId = s.columnInteger(0);
        s.reset();
        // The photo was already gone: both fields stay empty, no entry is touched, and the caller
        // gets none without a replan.
        if (!r.entryId)
            return r;
        r.fileName = JournalDao::deletePhotoRow(tx, photoId);
        JournalDao::touchEntryUpdatedAt(tx, *r.entryId, now);
        return r;
    };
    const Removed removed = co_await m_runner.runInTransaction(std::move(body));
    if (!removed.fileName)
        co_return std::nullopt;
    // Committed by now: the file goes at once.
    m_files.deletePhotoFile(*removed.fileName);
    m_replan.requestReplan();
    co_return removed.entryId;
}

} // namespace qn
