/*
 * Keeps the open entry in step with the store, and handles its deletion and the notices that
 * follow. A watch on the entry records the newest snapshot and raises one event; the event runs
 * adoptRemoteVersion() in the same serial queue as this editor's own writes, so the two do not
 * interleave. That step compares the stored text with the session's current and saved texts to
 * decide which side wins. An entry that has disappeared ends in markEntryGone(), which moves the
 * last texts into a notice.
 */
#include "app/editor/editor_core.h"

#include "app/editor/editor_timers.h"
#include "app/platform/platform_services.h"
#include "app/store/day_keys.h"
#include "app/store/tag_use_cases.h"
#include "core/log.h"

namespace qn {

namespace {

// Completes result on success and on failure alike, so a failed lookup ends the wait at once
// instead of leaving it to the timer.
QCoro::Task<> lookUpDeviceName(DeviceNameLookup *lookup, std::optional<QString> stamp,
                               CompleterPtr<std::optional<QString>> result) {
    try {
        std::optional<QString> name = co_await lookup->deviceNameOf(stamp);
        result->complete(std::move(name));
    } catch (const std::exception &error) {
        logError("editor: falha ao ler o nome do aparelho: ", error);
        result->complete(std::nullopt);
    }
}

} // namespace

QCoro::Task<std::optional<QString>> EditorCore::deviceNameOf(std::optional<QString> stamp) {
    if (!stamp || !m_services.deviceNames)
        co_return std::nullopt;
    auto result = makeCompleter<std::optional<QString>>();
    const auto limit = m_services.timers->singleShot(EntryEditorController::kDeviceNameWaitMs,
                                                     [result] { result->complete(std::nullopt); });
    // Started without being awaited: the wait below ends with the lookup or with the time limit,
    // whichever comes first. A slow lookup thus cannot hold up the notice.
    lookUpDeviceName(m_services.deviceNames, stamp, result);
    std::optional<QString> name = co_await *result;
    co_return name;
}

void EditorCore::watchOpenEntry(std::int64_t entryId) {
    stopWatchingEntry();
    // The callback holds only a weak pointer, so the watch does not keep the core alive.
    std::weak_ptr<EditorCore> weak = weak_from_this();
    m_entryWatch = m_services.watchEntry->watchEntry(
        entryId,
        [weak](const EntrySnapshot &snapshot) {
            const auto core = weak.lock();
            if (!core || core->isClosed())
                return;
            core->m_remoteSnapshot = snapshot;
            // Notes how many queue operations had finished when the snapshot came;
            // adoptRemoteVersion() uses it to judge the snapshot's age.
            core->m_remoteSnapshotAfter = core->m_queue.finished();
            // One event is enough: three snapshots arriving before it is handled lead to one
            // adoption, which uses the last of them.
            if (core->m_remoteChangeQueued)
                return;
            core->m_remoteChangeQueued = true;
            core->add(RemoteEntryChanged{});
        },
        [](std::exception_ptr error) {
            logError("editor: falha ao acompanhar a entrada: ", error);
        });
}

void EditorCore::stopWatchingEntry() {
    // The member is emptied before the watch is destroyed, so code run by the destruction already
    // finds no watch set.
    std::unique_ptr<EntryWatch> taken = std::move(m_entryWatch);
    m_remoteChangeQueued = false;
    m_remoteSnapshot.reset();
    taken.reset();
}

QCoro::Task<> EditorCore::onRemoteEntryChanged() {
    std::function<QCoro::Task<>()> op = [this] { return adoptRemoteVersion(); };
    co_await m_queue.runSerially(std::move(op));
}

QCoro::Task<> EditorCore::adoptRemoteVersion() {
    // Cleared before the first wait, so a snapshot arriving during this step queues another event
    // instead of being lost.
    m_remoteChangeQueued = false;
    std::optional<EntrySnapshot> seen = std::move(m_remoteSnapshot);
    m_remoteSnapshot.reset();
    // While a delete is running, the entry's disappearance is this editor's own doing and must not
    // become a notice.
    if (!m_session.entryId || !isReady() || m_deleting)
        co_return;
    try {
        // The watch's snapshot is as new as anything this editor wrote unless one of its
        // operations finished after it came; then the entry is read again.
        const bool fresh = seen && seen->entryId == *m_session.entryId &&
                           m_remoteSnapshotAfter == m_queue.finished();
        // A snapshot that came at count 7 is used while the count is still 7. If a save has
        // finished since, the count is 8 and the entry is read anew.
        EntrySnapshot snapshot = fresh ? std::move(*seen)
                                       : co_await m_services.watchEntry->readEntrySnapshot(
                                             *m_session.entryId, m_session.entryUid);
        if (!snapshot.details) {
            co_await markEntryGone(snapshot.lastStamp);
            co_return;
        }
        const EntryWithDetails &stored = *snapshot.details;
        const QString &title = stored.entry.title;
        const QString &content = stored.entry.content;
        // Example with saved "A" and current "AB": stored "AB" only marks the text as saved,
        // stored "A" leaves the edit alone, and stored "C" is a conflict. With saved and current
        // both "A", stored "C" replaces the text.
        const bool isCurrent =
            title == m_session.currentTitle && content == m_session.currentContent;
        const bool isSaved = title == m_session.savedTitle && content == m_session.savedContent;
        std::int64_t revision = state().textRevision;
        EntryDraft draft = state().draft ? *state().draft : draftFromDetails(stored);

        if (isCurrent) {
            rememberSavedText(title, content);
        } else if (isSaved) {
            // Not changed elsewhere: the local edits stay as they are, still unsaved.
        } else if (hasUnsavedText()) {
            // Both sides changed the text: this computer's text is written over the other,
            // which survives in the notice.
            cancelAutosave();
            try {
                co_await saveEntryNow();
            } catch (const std::exception &error) {
                logError("editor: falha ao gravar depois da versão de outro aparelho: ", error);
                publishSave(EditorSaveStatus::failed);
            }
            // The entry may have been closed or found gone during the save; its state must then
            // not be overwritten.
            if (!isReady())
                co_return;
            if (state().draft)
                draft = *state().draft;
            revision = state().textRevision;
        } else {
            m_session.currentTitle = m_session.savedTitle = title;
            m_session.currentContent = m_session.savedContent = content;
            draft.title = title;
            draft.content = content;
            // Raised because the text was replaced from the store, as openQueued() does for newly
            // shown content. The other branches keep the state's revision.
            ++revision;
        }

        // Unsettled changes are still on their way to the store, so the stored values would undo
        // them on screen.
        const bool metaSettled = m_pendingMetaSaves == 0;
        if (metaSettled) {
            draft.entryAt = stored.entry.entryAt;
            draft.mood = stored.entry.mood;
            draft.promptText = stored.entry.promptText;
            draft.tagIds.clear();
            for (const Tag &tag : stored.tags)
                draft.tagIds.insert(tag.id);
        }
        EntryEditorState next = state();
        next.draft = draft;
        next.textRevision = revision;
        if (metaSettled)
            next.tags = stored.tags;
        next.photos = stored.photos;
        next.updatedAt = stored.entry.updatedAt;
        emitState(std::move(next));
    } catch (const std::exception &error) {
        logError("editor: falha ao reler a entrada: ", error);
    }
}

QCoro::Task<> EditorCore::markEntryGone(std::optional<QString> stamp) {
    const std::optional<QString> device = co_await deviceNameOf(stamp);
    stopWatchingEntry();
    cancelAutosave();
    // Read after the device name lookup, so typing during that wait is included, and before
    // clearEntryTexts(), so the notice still gets the texts.
    const QString title = m_session.currentTitle;
    const QString content = m_session.currentContent;
    clearEntryTexts();
    // Restarted before the notice appears; leaveCurrentEntry() refuses to leave while
    // noticeIsYoung() holds.
    restartNoticeClock();
    EntryEditorState next = closedState(EntryEditorStatus::gone);
    next.notice = EditorNotice{EditorNoticeKind::deletedElsewhere, device, title, content};
    emitState(std::move(next));
}

// A waiting caller gets its answer on each path: false when the editor is not ready or the delete
// throws, otherwise the result of deleteQueued().
QCoro::Task<> EditorCore::onDeleteRequested(DeleteEntryRequested ev) {
    if (!isReady()) {
        if (ev.done)
            ev.done->complete(false);
        co_return;
    }
    cancelAutosave();
    // Set before queueing, so adoptRemoteVersion() ignores the watch's report of this very
    // deletion.
    m_deleting = true;
    bool result = false;
    try {
        std::function<QCoro::Task<bool>()> op = [this] { return deleteQueued(); };
        result = co_await m_queue.runSerially(std::move(op));
    } catch (const std::exception &error) {
        logError("editor: falha ao excluir: ", error);
        publishSave(EditorSaveStatus::failed);
    }
    m_deleting = false;
    if (ev.done)
        ev.done->complete(result);
}

QCoro::Task<bool> EditorCore::deleteQueued() {
    // A draft that was not stored yet has nothing to delete and is only closed. If the delete
    // throws, the lines below are skipped and the entry stays open with its text.
    if (m_session.entryId)
        co_await m_services.deleteEntry->deleteEntry(*m_session.entryId);
    stopWatchingEntry();
    clearEntryTexts();
    EntryEditorState next = closedState(EntryEditorStatus::none);
    emitState(std::move(next));
    co_return true;
}

void EditorCore::onNoticeDismissed() {
    EntryEditorState next = state();
    next.notice.reset();
    // Only the gone status ends with its notice; an entry that is still open keeps its status.
    if (next.status == EntryEditorStatus::gone)
        next.status = EntryEditorStatus::none;
    emitState(std::move(next));
}

void EditorCore::onTodayChanged() {
    EntryEditorState next = state();
    // Kept as the start of the day, the same form openQueued() puts into the state.
    next.today = startOfDay(m_services.clock->now());
    emitState(std::move(next));
}

} // namespace qn
