/*
 * Opens entries and leaves them, and takes the editor through closing. An open request runs in the
 * serial queue and first has to leave the current entry, which saves its text, drops it if empty
 * and may refuse. After that the session and a fresh state are set up for nothing, a new draft or
 * a stored entry. States carry the request's serial even on refusal, and editorCloseHook() relies
 * on this to see that the editor has caught up.
 */
#include "app/editor/editor_core.h"

#include "app/editor/editor_timers.h"
#include "app/platform/platform_services.h"
#include "app/store/day_keys.h"
#include "app/store/tag_use_cases.h"
#include "core/log.h"

namespace qn {

// A failure counts as no folder. openQueued() looks again on the next open, since it reuses only a
// folder already found.
std::optional<QString> EditorCore::findPhotosFolder() {
    try {
        return m_services.photosFolder();
    } catch (const std::exception &error) {
        logError("editor: falha ao achar a pasta das fotos: ", error);
        return std::nullopt;
    }
}

QCoro::Task<> EditorCore::onOpenRequested(OpenEntryRequested ev) {
    // Leaving the entry saves the text itself, so a timed save is no longer needed.
    cancelAutosave();
    std::function<QCoro::Task<>()> op = [this, ev] { return openQueued(ev); };
    co_await m_queue.runSerially(std::move(op));
}

QCoro::Task<> EditorCore::openQueued(OpenEntryRequested ev) {
    std::optional<QString> folder = state().photosFolder;
    if (!folder)
        folder = findPhotosFolder();

    const bool mayLeave = co_await leaveCurrentEntry();
    if (!mayLeave) {
        // leaveCurrentEntry() may have stopped the watch before a later save failed. The entry
        // stays open, so it is watched again.
        if (isReady() && m_session.entryId && !m_entryWatch)
            watchOpenEntry(*m_session.entryId);
        EntryEditorState refused = state();
        refused.requestSerial = ev.requestSerial;
        emitState(std::move(refused));
        co_return;
    }

    // Starts the count afresh for the next entry. The new generation keeps metadata saves begun
    // for the old one from lowering it.
    m_pendingMetaSaves = 0;
    ++m_session.generation;
    m_deleting = false;
    const QDateTime now = m_services.clock->now();
    const QDateTime today = startOfDay(now);
    const EntryEditorState previous = state();

    // Built from an empty state, so the old entry's tags, photos or notice cannot leak into the
    // next one; only the folder and the raised text revision carry over.
    auto wholeState = [&](EntryEditorStatus status) {
        EntryEditorState next;
        next.status = status;
        next.today = today;
        next.photosFolder = folder;
        next.requestSerial = ev.requestSerial;
        next.textRevision = previous.textRevision + 1;
        return next;
    };

    if (!ev.entryId && !ev.wantsNewEntry) {
        clearEntryTexts();
        EntryEditorState next = wholeState(EntryEditorStatus::none);
        // Closing the selection must not take away the notice holding a deleted entry's last
        // texts.
        if (previous.status == EntryEditorStatus::gone) {
            next.status = EntryEditorStatus::gone;
            next.notice = previous.notice;
        }
        emitState(std::move(next));
        co_return;
    }

    if (!ev.entryId) {
        clearEntryTexts();
        // The requested day is joined with the present time in whole seconds: 3 March asked for at
        // 14:05:09.400 gives 3 March, 14:05:09.
        const QDate day = ev.newEntryDay.value_or(now.date());
        const QTime time = now.time();
        EntryEditorState next = wholeState(EntryEditorStatus::ready);
        next.isNew = true;
        next.draft =
            freshDraft(LocalDateTime(day, QTime(time.hour(), time.minute(), time.second())));
        next.preparingPhotos = preparingPhotosOf(ev.requestSerial);
        emitState(std::move(next));
        co_return;
    }

    EntryEditorState loading = wholeState(EntryEditorStatus::loading);
    // Loading brings no new text, so the revision waits: from 4, loading shows 4 and the ready
    // state 5.
    loading.textRevision = previous.textRevision;
    emitState(loading);
    const std::int64_t id = *ev.entryId;
    try {
        EntrySnapshot snapshot =
            co_await m_services.watchEntry->readEntrySnapshot(id, std::nullopt);
        if (!snapshot.details) {
            clearEntryTexts();
            emitState(wholeState(EntryEditorStatus::none));
            co_return;
        }
        const EntryWithDetails &details = *snapshot.details;
        // The session is filled before the ready state goes out, and the watch starts last, so its
        // first report meets a ready editor with a known entry.
        m_session.entryId = id;
        m_session.entryUid = details.entry.uid;
        m_session.savedTitle = m_session.currentTitle = details.entry.title;
        m_session.savedContent = m_session.currentContent = details.entry.content;
        EntryEditorState next = wholeState(EntryEditorStatus::ready);
        next.entryId = id;
        next.draft = draftFromDetails(details);
        next.tags = details.tags;
        next.photos = details.photos;
        next.preparingPhotos = preparingPhotosOf(ev.requestSerial);
        next.updatedAt = details.entry.updatedAt;
        emitState(std::move(next));
        watchOpenEntry(id);
    } catch (const std::exception &error) {
        logError("editor: falha ao abrir a entrada: ", error);
        clearEntryTexts();
        emitState(wholeState(EntryEditorStatus::error));
    }
}

// Returns true once nothing is left to write, and false when a save does not settle or a notice is
// still young. It loops because each wait leaves time for more typing.
QCoro::Task<bool> EditorCore::leaveCurrentEntry() {
    for (;;) {
        if (isReady()) {
            const bool settled = co_await saveUntilSettled();
            if (!settled)
                co_return false;
        }
        if (noticeIsYoung())
            co_return false;
        if (!isReady())
            co_return true;
        stopWatchingEntry();
        if (m_session.entryId) {
            try {
                const bool discarded =
                    co_await m_services.discardEmptyEntry->discardEmptyEntry(*m_session.entryId);
                if (discarded) {
                    // The stored entry is gone, so its id and saved texts are forgotten; a later
                    // save must not aim at it.
                    m_session.entryId.reset();
                    m_session.entryUid.reset();
                    m_session.savedTitle.clear();
                    m_session.savedContent.clear();
                    EntryEditorState next = state();
                    next.entryId.reset();
                    emitState(std::move(next));
                }
            } catch (const std::exception &error) {
                logError("editor: falha ao conferir a entrada vazia: ", error);
            }
        }
        // Text typed while leaving is written too, as a new entry when the old one went.
        if (!hasUnsavedText())
            co_return true;
    }
}

QCoro::Task<bool> EditorCore::flushEditor() {
    if (isClosed())
        co_return true;
    // A failed save is tried again even with nothing queued, so an earlier failure is not reported
    // as success.
    if (!hasUnsavedText() && m_queue.pending() == 0 && state().save != EditorSaveStatus::failed)
        co_return true;
    auto done = makeCompleter<bool>();
    add(SaveRequested{done});
    if (isClosed())
        co_return true;
    const bool settled = co_await *done;
    co_return settled;
}

// Saves before checking for emptiness, so the check sees the last text. A newly created entry's id
// is taken over for that check.
QCoro::Task<> EditorCore::finalSave() {
    if (hasUnsavedText()) {
        const SaveEntryResult result = co_await m_services.saveEntry->saveEntry(
            SaveEntryRequest{draftToWrite(), m_session.entryId, m_session.entryUid});
        if (result.entryId)
            m_session.entryId = result.entryId;
    }
    if (m_session.entryId)
        co_await m_services.discardEmptyEntry->discardEmptyEntry(*m_session.entryId);
}

QCoro::Task<> EditorCore::closeEditor() {
    if (isClosed())
        co_return;
    auto self = shared_from_this();
    cancelAutosave();
    if (isReady()) {
        try {
            std::function<QCoro::Task<>()> op = [this] { return finalSave(); };
            co_await m_queue.runSerially(std::move(op));
        } catch (const std::exception &error) {
            logError("editor: falha ao gravar ao fechar: ", error);
        }
    }
    stopWatchingEntry();
    close();
}

// Closes without saving: text not yet written is not saved here.
void EditorCore::closeAtOnce() {
    cancelAutosave();
    stopWatchingEntry();
    close();
}

// Answers whether the window may close. It flushes the text, clears the selection and waits a
// limited time for the editor to leave its entry; a failed flush or a timeout answers false.
QCoro::Task<bool> EditorCore::editorCloseHook(EditorCloseHookHost *host) {
    auto self = shared_from_this();
    const bool flushed = co_await flushEditor();
    if (!flushed)
        co_return false;
    if (!host->isHomeShown())
        co_return true;
    host->closePhotoViewer();
    host->clearSelection();
    // Read after clearSelection(), so it covers an open request made by the clearing.
    const std::int64_t revision = host->openRevision();
    auto caughtUp = [revision](const EntryEditorState &st) {
        return st.requestSerial == revision && st.status != EntryEditorStatus::loading;
    };
    if (state().requestSerial != revision) {
        auto reached = makeCompleter<bool>();
        // Listening starts before the state is checked again below, so a change between the two is
        // not missed.
        Subscription watching = listen([reached, caughtUp](const EntryEditorState &st) {
            if (caughtUp(st))
                reached->complete(true);
        });
        const auto limit = m_services.timers->singleShot(EntryEditorController::kCloseHookWaitMs,
                                                         [reached] { reached->complete(false); });
        if (caughtUp(state()))
            reached->complete(true);
        const bool inTime = co_await *reached;
        if (!inTime)
            co_return false;
    }
    // A refused open also carries the awaited serial but leaves the editor ready, and the answer
    // is then false.
    co_return !isReady();
}

} // namespace qn
