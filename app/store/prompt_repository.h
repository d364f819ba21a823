/*
 * Declares the calls that add, change, reorder, delete and look up prompts, as QCoro tasks over
 * one JournalDao. Only a reference to the dao is kept, so it must outlive the repository.
 */
#pragma once

#include "app/store/journal_dao.h"

namespace qn {

// The guiding questions.
class PromptRepository {
public:
    explicit PromptRepository(JournalDao &dao)
        : m_dao(dao) {}
    JournalDao &dao() { return m_dao; }

    QCoro::Task<Prompt> insertPrompt(QString text, QDateTime time,
                                     std::optional<QString> uid = std::nullopt);
    QCoro::Task<std::optional<Prompt>> updatePromptText(std::int64_t id, QString text,
                                                        QDateTime updatedAt);
    QCoro::Task<> deletePromptRows(std::int64_t id);
    // The list is taken by value, since a coroutine may resume after the caller's own vector is
    // gone.
    QCoro::Task<int> updatePromptPositions(std::vector<std::int64_t> ids, QDateTime time);
    QCoro::Task<std::vector<Prompt>> listPrompts();
    QCoro::Task<std::optional<Prompt>> findPromptByText(QString text);
    QCoro::Task<std::optional<Prompt>> loadPrompt(std::int64_t id);
    QCoro::Task<std::int64_t> nextPromptPosition();

private:
    JournalDao &m_dao;
};

} // namespace qn
