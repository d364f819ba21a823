#include "app/editor/editor_core.h"

#include "app/editor/editor_timers.h"
#include "app/platform/platform_services.h"
#include "app/store/day_keys.h"
#include "app/store/tag_use_cases.h"
#include "core/log.h"

namespace qn {

std::optional<QString> EditorCore::findPhotosFolder() {
    try {
        return s.photosFolder();
    } catch (const std::exception &error) {
        logError("editor: falha ao achar a pasta das fotos: ", error);
        return std::nullopt;
    }
}

QCoro::Task<> EditorCore::onOpenRequested(EditorEmitter e, OpenEntryRequested ev) {
    cancelAutosave();
    std::function<QCoro::Task<>()> op = [this, e, ev] { return openQueued(e, ev); };
    co_await m_queue.runSerially(std::move(op));
}

QCoro::Task<> EditorCore::openQueued(EditorEmitter e, OpenEntryRequested ev) {
    std::optional<QString> folder = m_state.photosFolder;
    if (!folder)
        folder = findPhotosFolder();

    const bool mayLeave = co_await leaveCurrentEntry(e);
    if (!mayLeave) {
        if (isReady() && m_openEntryId && !m_entryWatch)
            watchOpenEntry(*m_openEntryId);
        EntryEditorState refused = m_state;
        refused.requestSerial = ev.requestSerial;
        publish(e, std::move(refused));
        co_return;
    }

    m_pendingMetaSaves = 0;
    ++m_openGeneration;
    m_deleting = false;
    const QDateTime now = s.clock->now();
    const QDateTime today = startOfDay(now);
    const EntryEditorState previous = m_state;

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
        if (previous.status == EntryEditorStatus::gone) {
            next.status = EntryEditorStatus::gone;
            next.notice = previous.notice;
        }
        publish(e, std::move(next));
        co_return;
    }

    if (!ev.entryId) {
        clearEntryTexts();
        const QDate day = ev.newEntryDay.value_or(now.date());
        const QTime time = now.time();
        EntryEditorState next = wholeState(EntryEditorStatus::ready);
        next.isNew = true;
        next.draft =
            freshDraft(LocalDateTime(day, QTime(time.hour(), time.minute(), time.second())));
        next.preparingPhotos = preparingPhotosOf(ev.requestSerial);
        publish(e, std::move(next));
        co_return;
    }

    EntryEditorState loading = wholeState(EntryEditorStatus::loading);
    loading.textRevision = previous.textRevision;
    publish(e, loading);
    const std::int64_t id = *ev.entryId;
    try {
        EntrySnapshot snapshot = co_await s.watchEntry->readEntrySnapshot(id, std::nullopt);
        if (!snapshot.details) {
            clearEntryTexts();
            publish(e, wholeState(EntryEditorStatus::none));
            co_return;
        }
        const EntryWithDetails &details = *snapshot.details;
        m_openEntryId = id;
        m_openEntryUid = details.entry.uid;
        m_savedTitle = m_currentTitle = details.entry.title;
        m_savedContent = m_currentContent = details.entry.content;
        EntryEditorState next = wholeState(EntryEditorStatus::ready);
        next.entryId = id;
        next.draft = draftFromDetails(details);
        next.tags = details.tags;
        next.photos = details.photos;
        next.preparingPhotos = preparingPhotosOf(ev.requestSerial);
        next.updatedAt = details.entry.updatedAt;
        publish(e, std::move(next));
        watchOpenEntry(id);
    } catch (const std::exception &error) {
        logError("editor: falha ao abrir a entrada: ", error);
        clearEntryTexts();
        publish(e, wholeState(EntryEditorStatus::error));
    }
}

QCoro::Task<bool> EditorCore::leaveCurrentEntry(EditorEmitter e) {
    for (;;) {
        if (isReady()) {
            const bool settled = co_await saveUntilSettled(e);
            if (!settled)
                co_return false;
        }
        if (noticeIsYoung())
            co_return false;
        if (!isReady())
            co_return true;
        stopWatchingEntry();
        if (m_openEntryId) {
            try {
                const bool discarded =
                    co_await s.discardEmptyEntry->discardEmptyEntry(*m_openEntryId);
                if (discarded) {
                    m_openEntryId.reset();
                    m_openEntryUid.reset();
                    m_savedTitle.clear();
                    m_savedContent.clear();
                    EntryEditorState next = m_state;
                    next.entryId.reset();
                    publish(e, std::move(next));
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
    if (m_closed)
        co_return true;
    if (!hasUnsavedText() && m_queue.pending() == 0 && m_state.save != EditorSaveStatus::failed)
        co_return true;
    auto done = makeCompleter<bool>();
    add(SaveRequested{done});
    if (m_closed)
        co_return true;
    const bool settled = co_await *done;
    co_return settled;
}

QCoro::Task<> EditorCore::finalSave() {
    if (hasUnsavedText()) {
        const SaveEntryResult result =
            co_await s.saveEntry->saveEntry(SaveEntryRequest{draftToWrite(), m_openEntryId});
        if (result.entryId)
            m_openEntryId = result.entryId;
    }
    if (m_openEntryId)
        co_await s.discardEmptyEntry->discardEmptyEntry(*m_openEntryId);
}

QCoro::Task<> EditorCore::closeEditor() {
    if (m_closed)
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
    m_closed = true;
}

void EditorCore::closeAtOnce() {
    cancelAutosave();
    stopWatchingEntry();
    m_closed = true;
}

QCoro::Task<bool> EditorCore::editorCloseHook(EditorCloseHookHost *host) {
    auto self = shared_from_this();
    const bool flushed = co_await flushEditor();
    if (!flushed)
        co_return false;
    if (!host->isHomeShown())
        co_return true;
    host->closePhotoViewer();
    host->clearSelection();
    const std::int64_t revision = host->openRevision();
    auto caughtUp = [revision](const EntryEditorState &st) {
        return st.requestSerial == revision && st.status != EntryEditorStatus::loading;
    };
    if (m_state.requestSerial != revision) {
        auto reached = makeCompleter<bool>();
        Subscription watching = m_stream.subscribe([reached, caughtUp](const EntryEditorState &st) {
            if (caughtUp(st))
                reached->complete(true);
        });
        const auto limit = s.timers->singleShot(EntryEditorController::kCloseHookWaitMs,
                                                [reached] { reached->complete(false); });
        if (caughtUp(m_state))
            reached->complete(true);
        const bool inTime = co_await *reached;
        if (!inTime)
            co_return false;
    }
    co_return !isReady();
}

} // namespace qn
