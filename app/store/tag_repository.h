#pragma once

#include "app/store/journal_dao.h"

namespace qn {

class TagRepository {
public:
    explicit TagRepository(JournalDao &dao)
        : m_dao(dao) {}
    JournalDao &dao() { return m_dao; }

    QCoro::Task<Tag> insertTag(QString name, QDateTime time,
                               std::optional<QString> uid = std::nullopt);
    QCoro::Task<std::optional<Tag>> updateTagName(std::int64_t id, QString name);
    QCoro::Task<> deleteTagRows(std::int64_t id);
    QCoro::Task<> replaceEntryTags(std::int64_t entryId, QSet<std::int64_t> tagIds);
    QCoro::Task<std::vector<Tag>> listTags();
    // Both in one read: one trip to the journal's thread, and counts of the same tags.
    QCoro::Task<std::pair<std::vector<Tag>, std::map<std::int64_t, std::int64_t>>>
    listTagsAndCounts();
    // Lowest id with the same folded name.
    QCoro::Task<std::optional<Tag>> findTagByName(QString name);
    QCoro::Task<std::optional<Tag>> loadTag(std::int64_t id);

private:
    JournalDao &m_dao;
};

} // namespace qn
