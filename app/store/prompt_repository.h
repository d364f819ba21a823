#pragma once

#include "app/store/journal_dao.h"

namespace qn {

// The guiding questions.
class PromptRepository {
public:
    explicit PromptRepository(JournalDao &dao)
        : m_dao(dao) {}
    JournalDao &dao() { return m_dao; }

    QCoro::Task<Prompt> insertPrompt(const QString &text, const QDateTime &time,
                                     const std::optional<QString> &uid = std::nullopt);
    QCoro::Task<std::optional<Prompt>> updatePromptText(std::int64_t id, const QString &text,
                                                        const QDateTime &updatedAt);
    QCoro::Task<> deletePromptRows(std::int64_t id);
    QCoro::Task<int> updatePromptPositions(const std::vector<std::int64_t> &ids,
                                           const QDateTime &time);
    QCoro::Task<std::vector<Prompt>> listPrompts();
    QCoro::Task<std::optional<Prompt>> findPromptByText(const QString &text);
    QCoro::Task<std::optional<Prompt>> loadPrompt(std::int64_t id);
    QCoro::Task<std::int64_t> nextPromptPosition();

private:
    JournalDao &m_dao;
};

} // namespace qn
