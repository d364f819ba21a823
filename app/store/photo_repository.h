/*
 * Declares the photo row operations as QCoro tasks over one JournalDao, which is held by reference
 * and must outlive the repository.
 */
#pragma once

#include "app/store/journal_dao.h"

namespace qn {

class PhotoRepository {
public:
    explicit PhotoRepository(JournalDao &dao)
        : m_dao(dao) {}
    JournalDao &dao() { return m_dao; }

    // Arguments come by value, so the coroutine keeps its own across a suspension.
    QCoro::Task<Photo> insertPhoto(std::int64_t entryId, StoredPhotoFile file, QDateTime createdAt,
                                   std::int64_t position);
    QCoro::Task<std::optional<QString>> deletePhotoRow(std::int64_t id);
    QCoro::Task<std::optional<Photo>> loadPhoto(std::int64_t id);
    QCoro::Task<std::vector<Photo>> photosOfEntry(std::int64_t entryId);

private:
    JournalDao &m_dao;
};

} // namespace qn
