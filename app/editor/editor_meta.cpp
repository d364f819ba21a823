/*
 * Applies changes to an entry's mood, question, tags and time, and loads the lists to choose
 * questions and tags from. A change goes into the draft and the emitted state first, then through
 * the serial queue to the store, so the screen does not wait for the write. What the queued step
 * does depends on whether the entry is stored by then: it updates the stored entry, writes a draft
 * that is no longer empty, or only refreshes the shown tags.
 */
#include "app/editor/editor_core.h"

#include "app/editor/editor_timers.h"
#include "app/platform/platform_services.h"
#include "app/store/day_keys.h"
#include "app/store/tag_use_cases.h"
#include "core/log.h"

namespace qn {

// The two member pointers name the same property in the draft and in the set of changed fields. A
// value equal to the draft's ends here, so choosing the current mood again writes nothing.
template <class T, class M>
QCoro::Task<> EditorCore::changeMeta(T EntryDraft::*draftField, M MetaFields::*metaField, T value) {
    if (!isReady() || !state().draft || (*state().draft).*draftField == value)
        co_return;
    EntryEditorState next = state();
    (*next.draft).*draftField = value;
    emitState(std::move(next));
    MetaFields fields;
    fields.*metaField = value;
    co_await saveEntryMeta(fields);
}

QCoro::Task<> EditorCore::onMoodChanged(MoodChanged ev) {
    co_await changeMeta(&EntryDraft::mood, &MetaFields::mood, ev.mood);
}

QCoro::Task<> EditorCore::onPromptChanged(PromptChanged ev) {
    std::optional<QString> text;
    // Blank text counts as no question: "  " clears it, and " Why? " is stored as "Why?".
    if (ev.text && !ev.text->trimmed().isEmpty())
        text = ev.text->trimmed();
    co_await changeMeta(&EntryDraft::promptText, &MetaFields::promptText, std::move(text));
}

QCoro::Task<> EditorCore::onTagsChanged(TagsChanged ev) {
    co_await changeMeta(&EntryDraft::tagIds, &MetaFields::tagIds, std::move(ev.tagIds));
}

QCoro::Task<> EditorCore::onDayTimeChanged(DayTimeChanged ev) {
    // Cut before the comparison in changeMeta(), so a time differing only in its milliseconds is
    // no change.
    const LocalDateTime at = truncateToSeconds(ev.entryAt);
    co_await changeMeta(&EntryDraft::entryAt, &MetaFields::entryAt, at);
}

QCoro::Task<> EditorCore::saveEntryMeta(MetaFields fields) {
    // Raised before queueing: while the count is above zero, adoptRemoteVersion() keeps the
    // draft's mood, question, tags and time instead of the stored ones.
    ++m_pendingMetaSaves;
    // Tells whether another entry was opened during the wait. If this starts at generation 3 and
    // an open makes it 4 with the count at 0, lowering it would give -1.
    const std::int64_t generation = m_session.generation;
    try {
        std::function<QCoro::Task<>()> op = [this, fields] { return metaQueued(fields); };
        co_await m_queue.runSerially(std::move(op));
    } catch (const std::exception &error) {
        logError("editor: falha ao gravar a configuração: ", error);
        publishSave(EditorSaveStatus::failed);
    }
    // An open request in between has already set the count of the next entry to zero.
    if (generation == m_session.generation)
        --m_pendingMetaSaves;
}

QCoro::Task<> EditorCore::metaQueued(MetaFields fields) {
    // Checked when the operation's turn comes, since a save ahead of it in the queue may have
    // created the entry.
    if (m_session.entryId) {
        EntryMetaChange change;
        change.entryId = *m_session.entryId;
        change.entryAt = fields.entryAt;
        change.mood = fields.mood;
        change.prompt = fields.promptText;
        change.tagIds = fields.tagIds;
        const EntryMetaResult result = co_await m_services.updateEntryMeta->updateEntryMeta(change);
        if (!result.entry) {
            co_await markEntryGone(std::nullopt);
            co_return;
        }
        // The state is read after the wait, so text typed meanwhile is not overwritten by an older
        // copy.
        EntryEditorState next = state();
        next.tags = result.entry->tags;
        next.updatedAt = result.entry->entry.updatedAt;
        next.savedAt = m_services.clock->now();
        next.save = savedOrPending();
        emitState(std::move(next));
        co_return;
    }
    // A mood, a question or a tag makes the new draft an entry: it is written now, with
    // everything else the draft holds. Its day and time alone wait for the first text.
    if (isReady() && !isDraftEmpty(draftToWrite())) {
        co_await saveEntryNow();
        co_return;
    }
    // The draft holds only tag ids, while the state also shows the tags themselves, so they are
    // looked up here. Ids missing from the list are left out.
    if (fields.tagIds) {
        const TagList all = co_await m_services.listTags->listTagsWithCounts(TagListRequest{false});
        std::vector<Tag> chosen;
        for (const Tag &tag : all.tags)
            if (fields.tagIds->contains(tag.id))
                chosen.push_back(tag);
        EntryEditorState next = state();
        next.tags = std::move(chosen);
        emitState(std::move(next));
    }
}

// self keeps the core alive during the wait. A failed read is logged and gives an empty list,
// which the caller cannot tell from having no questions.
QCoro::Task<std::vector<Prompt>> EditorCore::loadEditorQuestions() {
    auto self = shared_from_this();
    try {
        std::vector<Prompt> prompts = co_await m_services.listPrompts->listPrompts();
        co_return prompts;
    } catch (const std::exception &error) {
        logError("editor: falha ao ler as perguntas: ", error);
        co_return std::vector<Prompt>{};
    }
}

// Works like loadEditorQuestions(): a failure is logged and gives an empty list.
QCoro::Task<std::vector<Tag>> EditorCore::loadEditorTags() {
    auto self = shared_from_this();
    try {
        TagList list = co_await m_services.listTags->listTagsWithCounts(TagListRequest{false});
        co_return std::move(list.tags);
    } catch (const std::exception &error) {
        logError("editor: falha ao ler as etiquetas: ", error);
        co_return std::vector<Tag>{};
    }
}

} // namespace qn
