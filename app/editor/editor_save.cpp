#include "app/editor/editor_core.h"

#include "app/editor/editor_timers.h"
#include "app/platform/platform_services.h"
#include "app/store/day_keys.h"
#include "app/store/tag_use_cases.h"
#include "core/log.h"

namespace qn {

void EditorCore::restartAutosave() {
    std::weak_ptr<EditorCore> weak = weak_from_this();
    m_autosaveTimer = s.timers->singleShot(EntryEditorController::kAutosaveMs, [weak] {
        const auto core = weak.lock();
        if (core && !core->m_closed)
            core->add(SaveRequested{});
    });
}

void EditorCore::onTextChanged(const EditorEmitter &e, const EditorTextChanged &ev) {
    if (!isReady())
        return;
    const QString title = ev.title.value_or(m_currentTitle);
    const QString content = ev.content.value_or(m_currentContent);
    if (title == m_currentTitle && content == m_currentContent)
        return;
    m_currentTitle = title;
    m_currentContent = content;
    // The only state a keystroke publishes is the first one after a save.
    if (m_state.save != EditorSaveStatus::pending && m_state.save != EditorSaveStatus::failed)
        publishSave(e, EditorSaveStatus::pending);
    cancelAutosave();
    restartAutosave();
}

QCoro::Task<> EditorCore::onSaveRequested(EditorEmitter e, SaveRequested ev) {
    cancelAutosave();
    bool result = true;
    if (!ev.done) {
        try {
            std::function<QCoro::Task<>()> op = [this, e] { return saveEntryNow(e); };
            co_await m_queue.runSerially(std::move(op));
        } catch (const std::exception &error) {
            logError("editor: falha ao gravar: ", error);
            result = false;
            publishSave(e, EditorSaveStatus::failed);
        }
    } else {
        // Whoever waits (a quit, a sign-out) is always answered.
        try {
            std::function<QCoro::Task<bool>()> op = [this, e] { return saveUntilSettled(e); };
            result = co_await m_queue.runSerially(std::move(op));
        } catch (const std::exception &error) {
            logError("editor: falha ao gravar numa saída: ", error);
            result = false;
        }
        ev.done->complete(result);
    }
}

QCoro::Task<> EditorCore::saveEntryNow(EditorEmitter e) {
    if (!isReady())
        co_return;
    const QString title = m_currentTitle;
    const QString content = m_currentContent;
    const std::optional<std::int64_t> id = m_openEntryId;
    const EntryDraft draft = draftToWrite();
    const QString savedTitle = m_savedTitle;
    const QString savedContent = m_savedContent;

    if (!id) {
        if (isDraftEmpty(draft)) {
            rememberSavedText(title, content);
            if (m_state.save == EditorSaveStatus::pending ||
                m_state.save == EditorSaveStatus::failed)
                publishSave(e, EditorSaveStatus::idle);
            co_return;
        }
    } else {
        if (isTextEqualForSave(title, m_savedTitle) &&
            isTextEqualForSave(content, m_savedContent)) {
            if (m_state.save == EditorSaveStatus::pending ||
                m_state.save == EditorSaveStatus::failed)
                publishSave(e, m_state.savedAt ? EditorSaveStatus::saved : EditorSaveStatus::idle);
            co_return;
        }
    }

    const SaveEntryResult result =
        co_await s.saveEntry->saveEntry(SaveEntryRequest{draft, id, m_openEntryUid});
    // Only the text the save replaced tells whether someone else wrote it since this
    // editor did.
    std::optional<EntryTextSnapshot> otherVersion;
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
        EntryEditorState next = m_state;
        next.entryId = newId;
        next.save = savedOrPending();
        next.savedAt = s.clock->now();
        next.updatedAt = read ? std::optional<QDateTime>(read->entry.updatedAt) : std::nullopt;
        if (read)
            next.tags = read->tags;
        publish(e, std::move(next));
        watchOpenEntry(newId);
        break;
    }
    case SaveEntryStatus::updated:
    case SaveEntryStatus::unchanged: {
        rememberSavedText(title, content);
        EntryEditorState next = m_state;
        next.savedAt = s.clock->now();
        next.save = savedOrPending();
        publish(e, std::move(next));
        break;
    }
    case SaveEntryStatus::skippedEmpty:
        rememberSavedText(title, content);
        publishSave(e, EditorSaveStatus::idle);
        break;
    case SaveEntryStatus::notFound:
        co_await markEntryGone(e, result.stored.lastStamp);
        break;
    }

    if (otherVersion && isReady()) {
        const std::optional<QString> device = co_await deviceNameOf(otherVersion->lastStamp);
        if (isReady()) {
            restartNoticeClock();
            EntryEditorState next = m_state;
            next.notice = EditorNotice{EditorNoticeKind::changedElsewhere, device,
                                       otherVersion->text->title, otherVersion->text->content};
            publish(e, std::move(next));
        }
    }
}

QCoro::Task<bool> EditorCore::saveUntilSettled(EditorEmitter e) {
    for (;;) {
        try {
            co_await saveEntryNow(e);
        } catch (const std::exception &error) {
            logError("editor: falha ao gravar numa saída: ", error);
            publishSave(e, EditorSaveStatus::failed);
            co_return false;
        }
        if (!isReady() || !hasUnsavedText())
            co_return true;
    }
}

QCoro::Task<std::optional<EntryWithDetails>>
EditorCore::adoptCreatedEntry(std::int64_t newId, QString title, QString content) {
    m_openEntryId = newId;
    std::optional<EntryWithDetails> read;
    try {
        EntrySnapshot created = co_await s.watchEntry->readEntrySnapshot(newId, std::nullopt);
        read = std::move(created.details);
    } catch (const std::exception &) {
        // Unread: the entry stays open without its uid, tags and times until the watch reads it.
    }
    m_openEntryUid = read ? std::optional<QString>(read->entry.uid) : std::nullopt;
    rememberSavedText(title, content);
    co_return read;
}

} // namespace qn
