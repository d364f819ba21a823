/*
 * Carries typed text from the session to the store. A change updates the session and restarts the
 * autosave timer, whose SaveRequested event leads through m_queue to saveEntryNow. That method
 * compares current with saved text, writes if needed, and publishes the outcome. The session can
 * change at any co_await, so values are copied before one and readiness is tested again after it.
 */
#include "app/editor/editor_core.h"

#include "app/editor/editor_timers.h"
#include "app/platform/platform_services.h"
#include "app/store/day_keys.h"
#include "app/store/tag_use_cases.h"
#include "core/log.h"

namespace qn {

// The timer holds a weak pointer, so a waiting autosave does not keep the core alive and does
// nothing once the core is gone or closed.
void EditorCore::restartAutosave() {
    std::weak_ptr<EditorCore> weak = weak_from_this();
    m_autosaveTimer = m_services.timers->singleShot(EntryEditorController::kAutosaveMs, [weak] {
        const auto core = weak.lock();
        if (core && !core->isClosed())
            core->add(SaveRequested{});
    });
}

void EditorCore::onTextChanged(const EditorTextChanged &ev) {
    if (!isReady())
        return;
    // A field absent from the event keeps its current value, so a change to the title alone leaves
    // the content as it was.
    const QString title = ev.title.value_or(m_session.currentTitle);
    const QString content = ev.content.value_or(m_session.currentContent);
    if (title == m_session.currentTitle && content == m_session.currentContent)
        return;
    m_session.currentTitle = title;
    m_session.currentContent = content;
    // The only state a keystroke publishes is the first one after a save.
    if (state().save != EditorSaveStatus::pending && state().save != EditorSaveStatus::failed)
        publishSave(EditorSaveStatus::pending);
    // Restarting on each real change means the write comes kAutosaveMs after the last one, not
    // after the first.
    cancelAutosave();
    restartAutosave();
}

// Without ev.done one save is tried and a failure is published. With it, saving repeats until
// nothing is left unsaved, and the waiter learns whether that worked.
QCoro::Task<> EditorCore::onSaveRequested(SaveRequested ev) {
    // This request already does what a waiting autosave would do.
    cancelAutosave();
    bool result = true;
    if (!ev.done) {
        try {
            std::function<QCoro::Task<>()> op = [this] { return saveEntryNow(); };
            co_await m_queue.runSerially(std::move(op));
        } catch (const std::exception &error) {
            logError("editor: falha ao gravar: ", error);
            result = false;
            publishSave(EditorSaveStatus::failed);
        }
    } else {
        // Whoever waits (a quit, a sign-out) is always answered.
        try {
            std::function<QCoro::Task<bool>()> op = [this] { return saveUntilSettled(); };
            result = co_await m_queue.runSerially(std::move(op));
        } catch (const std::exception &error) {
            logError("editor: falha ao gravar numa saída: ", error);
            result = false;
        }
        ev.done->complete(result);
    }
}

QCoro::Task<> EditorCore::saveEntryNow() {
    if (!isReady())
        co_return;
    // Typing may go on during the write. These copies fix what is being written and what this
    // editor believed was stored, for the comparisons made afterwards.
    const QString title = m_session.currentTitle;
    const QString content = m_session.currentContent;
    const std::optional<std::int64_t> id = m_session.entryId;
    const EntryDraft draft = draftToWrite();
    const QString savedTitle = m_session.savedTitle;
    const QString savedContent = m_session.savedContent;

    if (!id) {
        // An empty new draft creates no entry. Its text still counts as saved, so a pending or
        // failed mark goes back to idle.
        if (isDraftEmpty(draft)) {
            rememberSavedText(title, content);
            if (state().save == EditorSaveStatus::pending ||
                state().save == EditorSaveStatus::failed)
                publishSave(EditorSaveStatus::idle);
            co_return;
        }
    } else {
        // A text that differs just in trailing white space is not written: with "Hello" saved,
        // "Hello  " ends here. The mark returns to saved if this state has a save time, else to
        // idle.
        if (isTextEqualForSave(title, m_session.savedTitle) &&
            isTextEqualForSave(content, m_session.savedContent)) {
            if (state().save == EditorSaveStatus::pending ||
                state().save == EditorSaveStatus::failed)
                publishSave(state().savedAt ? EditorSaveStatus::saved : EditorSaveStatus::idle);
            co_return;
        }
    }

    const SaveEntryResult result =
        co_await m_services.saveEntry->saveEntry(SaveEntryRequest{draft, id, m_session.entryUid});
    // Only the text the save replaced tells whether someone else wrote it since this
    // editor did.
    std::optional<EntryTextSnapshot> otherVersion;
    // With "A" last saved and "B" being written, a replaced text of "A" or "B" raises no notice,
    // but "C" does: it came from elsewhere and this save has just overwritten it.
    if (id && result.stored.text) {
        const EntryTextSnapshot::Text &stored = *result.stored.text;
        const bool nobodyElseWrote = stored.title == savedTitle && stored.content == savedContent;
        const bool alreadyOurs = stored.title == title && stored.content == content;
        if (!nobodyElseWrote && !alreadyOurs)
            otherVersion = result.stored;
    }
    switch (result.status) {
    case SaveEntryStatus::created: {
        const std::int64_t newId = *result.entryId;
        const std::optional<EntryWithDetails> read =
            co_await adoptCreatedEntry(newId, title, content);
        // The state is copied after the await, so whatever was published during the read is kept.
        EntryEditorState next = state();
        next.entryId = newId;
        next.save = savedOrPending();
        next.savedAt = m_services.clock->now();
        next.updatedAt = read ? std::optional<QDateTime>(read->entry.updatedAt) : std::nullopt;
        if (read)
            next.tags = read->tags;
        emitState(std::move(next));
        watchOpenEntry(newId);
        break;
    }
    case SaveEntryStatus::updated:
    // An unchanged result still moves savedAt forward, as the store has just confirmed this text.
    case SaveEntryStatus::unchanged: {
        rememberSavedText(title, content);
        EntryEditorState next = state();
        next.savedAt = m_services.clock->now();
        next.save = savedOrPending();
        emitState(std::move(next));
        break;
    }
    case SaveEntryStatus::skippedEmpty:
        rememberSavedText(title, content);
        publishSave(EditorSaveStatus::idle);
        break;
    case SaveEntryStatus::notFound:
        co_await markEntryGone(result.stored.lastStamp);
        break;
    }

    // The entry may have stopped being ready in the switch above, and looking up the device name
    // suspends once more, hence both checks.
    if (otherVersion && isReady()) {
        const std::optional<QString> device = co_await deviceNameOf(otherVersion->lastStamp);
        if (isReady()) {
            restartNoticeClock();
            EntryEditorState next = state();
            next.notice = EditorNotice{EditorNoticeKind::changedElsewhere, device,
                                       otherVersion->text->title, otherVersion->text->content};
            emitState(std::move(next));
        }
    }
}

// Text typed during a write leaves the session unsaved again: if "ab" is being written when "abc"
// is typed, a second pass writes "abc". The first failure ends the loop with false instead of
// retrying.
QCoro::Task<bool> EditorCore::saveUntilSettled() {
    for (;;) {
        try {
            co_await saveEntryNow();
        } catch (const std::exception &error) {
            logError("editor: falha ao gravar numa saída: ", error);
            publishSave(EditorSaveStatus::failed);
            co_return false;
        }
        if (!isReady() || !hasUnsavedText())
            co_return true;
    }
}

QCoro::Task<std::optional<EntryWithDetails>>
EditorCore::adoptCreatedEntry(std::int64_t newId, QString title, QString content) {
    // The id is stored before the read suspends or fails, so a later save updates this entry
    // instead of creating a second one.
    m_session.entryId = newId;
    std::optional<EntryWithDetails> read;
    try {
        EntrySnapshot created =
            co_await m_services.watchEntry->readEntrySnapshot(newId, std::nullopt);
        read = std::move(created.details);
    } catch (const std::exception &) {
        // Unread: the entry stays open without its uid, tags and times until the watch reads it.
    }
    m_session.entryUid = read ? std::optional<QString>(read->entry.uid) : std::nullopt;
    rememberSavedText(title, content);
    co_return read;
}

} // namespace qn
