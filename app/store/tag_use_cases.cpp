/*
 * Carries out the tag and prompt actions: saving, deleting, listing tags and reordering prompts. A
 * change is a body run in one transaction, where the look-up, the decision and the write see the
 * same state. Saves clean their input first and return without a transaction when nothing is left
 * of it. A replan is requested only after the awaited transaction has returned, and only if its
 * outcome calls for one, so a refused save or a delete that finds no row does not trigger it.
 */
#include "app/store/tag_use_cases.h"

#include "app/store/text_fold.h"

namespace qn {

QString saveTagStatusText(SaveTagStatus s) {
    return enumText(s);
}

QString savePromptStatusText(SavePromptStatus s) {
    return enumText(s);
}

QCoro::Task<SaveTagResult> SaveTag::saveTag(SaveTagRequest request) {
    const QString name = cleanTagName(request.name);
    const std::optional<std::int64_t> tagId = request.tagId;
    if (name.isEmpty())
        co_return SaveTagResult{SaveTagStatus::nameRequired, std::nullopt};
    const QDateTime now = m_clock();
    // The body holds its own copies of the values it needs, so it does not depend on this
    // coroutine's locals.
    auto body = [name, tagId, now](JournalTx &tx) -> SaveTagResult {
        db::Connection &c = tx.connection();
        // The row found may be the tag being renamed: changing tag 7 from "cafe" to "Café" finds
        // tag 7 itself and must go on. For a new tag -1 stands in for the id. This check comes
        // before the one for a missing row, so a taken name with an unknown id gives nameTaken.
        if (const auto existing = queries::findTagByNormalizedName(c, normalizeTagName(name));
            existing && existing->id != tagId.value_or(-1))
            return {SaveTagStatus::nameTaken, tagFrom(*existing)};
        if (!tagId)
            return {SaveTagStatus::saved, JournalDao::insertTag(tx, name, now)};
        // Checked in the same transaction as the update, so the row cannot vanish between the two.
        if (!queries::findTagRowById(c, *tagId))
            return {SaveTagStatus::notFound, std::nullopt};
        return {SaveTagStatus::saved, JournalDao::updateTagName(tx, *tagId, name)};
    };
    SaveTagResult result = co_await m_tags.dao().runInDatabaseTransaction(std::move(body));
    // A rename to the name the tag already has also counts as saved and requests a replan;
    // savePrompt, in contrast, leaves unchanged text alone.
    if (result.status == SaveTagStatus::saved)
        m_replan.requestReplan();
    co_return result;
}

QCoro::Task<bool> DeleteTag::deleteTag(std::int64_t id) {
    // False means there was no such row; nothing is written then and no replan follows.
    auto body = [id](JournalTx &tx) {
        if (!queries::findTagRowById(tx.connection(), id))
            return false;
        JournalDao::deleteTagRows(tx, id);
        return true;
    };
    const bool deleted = co_await m_tags.dao().runInDatabaseTransaction(std::move(body));
    if (deleted)
        m_replan.requestReplan();
    co_return deleted;
}

QCoro::Task<TagList> ListTags::listTagsWithCounts(TagListRequest request) {
    TagList list;
    // Without counts only the tags are read and list.counts keeps its default, so a caller must
    // not take it for "no tag is used".
    if (request.withCounts) {
        auto [tags, counts] = co_await m_tags.listTagsAndCounts();
        list.tags = std::move(tags);
        list.counts = std::move(counts);
    } else {
        list.tags = co_await m_tags.listTags();
    }
    co_return list;
}

QCoro::Task<SavePromptResult> SavePrompt::savePrompt(SavePromptRequest request) {
    const QString text = cleanPromptText(request.text);
    const std::optional<std::int64_t> promptId = request.promptId;
    if (text.isEmpty())
        co_return SavePromptResult{SavePromptStatus::textRequired, std::nullopt};
    const QDateTime now = m_clock();
    // The status alone cannot tell whether a row changed, since unchanged text is also saved;
    // wrote carries that out of the transaction.
    struct Outcome {
        SavePromptResult result;
        bool wrote = false;
    };
    auto body = [text, promptId, now](JournalTx &tx) -> Outcome {
        db::Connection &c = tx.connection();
        // As with tags, a prompt may match itself: an edit that changes only case or accents folds
        // to the same text and has to pass.
        if (const auto existing = queries::findPromptByNormalizedText(c, normalizePromptText(text));
            existing && existing->id != promptId.value_or(-1))
            return {{SavePromptStatus::textTaken, promptFrom(*existing)}, false};
        if (!promptId)
            return {{SavePromptStatus::saved, JournalDao::insertPrompt(tx, text, now)}, true};
        const auto stored = queries::findPromptRowById(c, *promptId);
        if (!stored)
            return {{SavePromptStatus::notFound, std::nullopt}, false};
        // An exact comparison with the cleaned text. Saving the stored text again, even with extra
        // spaces around it, writes nothing and leaves the replan out; a change of case alone is
        // still written.
        if (stored->promptText == text)
            return {{SavePromptStatus::saved, promptFrom(*stored)}, false};
        return {{SavePromptStatus::saved, JournalDao::updatePromptText(tx, *promptId, text, now)},
                true};
    };
    const Outcome outcome = co_await m_runner.runInTransaction(std::move(body));
    if (outcome.wrote)
        m_replan.requestReplan();
    co_return outcome.result;
}

QCoro::Task<bool> DeletePrompt::deletePrompt(std::int64_t id) {
    auto body = [id](JournalTx &tx) {
        if (!queries::findPromptRowById(tx.connection(), id))
            return false;
        JournalDao::deletePromptRows(tx, id);
        return true;
    };
    const bool deleted = co_await m_prompts.dao().runInDatabaseTransaction(std::move(body));
    if (deleted)
        m_replan.requestReplan();
    co_return deleted;
}

QCoro::Task<> ReorderPrompts::reorderPrompts(std::vector<std::int64_t> requested) {
    const std::vector<std::int64_t> ids = requested;
    const QDateTime now = m_clock();
    // The current order is read inside the same transaction as the writes, so a question
    // added meanwhile is still placed.
    auto body = [ids, now](JournalTx &tx) {
        const std::vector<Prompt> current = queries::listPrompts(tx.connection());
        QSet<std::int64_t> known;
        for (const Prompt &p : current)
            known.insert(p.id);
        // Requested ids come first, without unknown ones and repeats, then the remaining prompts
        // in their current order. With current 1, 2, 3, 4 and a request of 3, 9, 3, 1 the order is
        // 3, 1, 2, 4.
        std::vector<std::int64_t> order;
        QSet<std::int64_t> placed;
        for (std::int64_t id : ids)
            if (known.contains(id) && !placed.contains(id)) {
                order.push_back(id);
                placed.insert(id);
            }
        for (const Prompt &p : current)
            if (!placed.contains(p.id))
                order.push_back(p.id);
        return JournalDao::updatePromptPositions(tx, order, now);
    };
    const int changed = co_await m_prompts.dao().runInDatabaseTransaction(std::move(body));
    // An order that changes no position needs no replan.
    if (changed > 0)
        m_replan.requestReplan();
}

} // namespace qn
