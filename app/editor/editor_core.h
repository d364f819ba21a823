#pragma once

// The editor controller's body, shared by its files: opening and leaving
// (editor_open_leave.cpp), saving (editor_save.cpp), meta edits and the chooser lists
// (editor_meta.cpp), photos (editor_photos.cpp) and notices from elsewhere
// (editor_notices.cpp); entry_editor_controller.cpp dispatches the events.

#include <map>

#include "app/editor/editor_timers.h"
#include "app/editor/entry_editor_controller.h"
#include "app/editor/serial_queue.h"
#include "app/platform/platform_services.h"
#include "app/store/entry_use_cases.h"
#include "core/state_container.h"

namespace qn {

// The open entry as the editor holds it outside its state: which entry it is, its text
// as typed and as last written, and the open request it came with.
struct EditorSession {
    std::optional<std::int64_t> entryId;
    std::optional<QString> entryUid;
    QString currentTitle, currentContent, savedTitle, savedContent;
    // Raised by every accepted open request, so a meta save of the entry before it does
    // not lower the count of the entry after it.
    std::int64_t generation = 0;

    bool hasUnsavedText() const {
        return !isTextEqualForSave(currentTitle, savedTitle) ||
               !isTextEqualForSave(currentContent, savedContent);
    }
    // Nothing open; the generation stays.
    void clear() {
        const std::int64_t kept = generation;
        *this = EditorSession{};
        generation = kept;
    }
};

// The controller's body and its state container. Every coroutine of it holds a
// reference to it, so a handler that is still waiting when the pane lets the controller
// go finishes against live data (and, the container being closed by then, publishes
// nothing).
class EditorCore : public StateContainer<EntryEditorState>,
                   public std::enable_shared_from_this<EditorCore> {
public:
    explicit EditorCore(EntryEditorParts services)
        : StateContainer(stateOfToday(*services.clock))
        , m_services(std::move(services)) {}

    void add(EditorEvent event);

    bool hasUnsavedText() const { return m_session.hasUnsavedText(); }

    QCoro::Task<bool> flushEditor();
    QCoro::Task<> closeEditor();
    QCoro::Task<bool> editorCloseHook(EditorCloseHookHost *host);
    void closeAtOnce();
    QCoro::Task<std::vector<Prompt>> loadEditorQuestions();
    QCoro::Task<std::vector<Tag>> loadEditorTags();

    int queuePending() const { return m_queue.pending(); }
    // The text as last typed, unsaved text included.
    const QString &currentTitle() const { return m_session.currentTitle; }
    const QString &currentContent() const { return m_session.currentContent; }

private:
    static QDateTime startOfDay(const QDateTime &now) { return now.date().startOfDay(); }
    static EntryEditorState stateOfToday(Clock &clock) {
        EntryEditorState first;
        first.today = startOfDay(clock.now());
        return first;
    }
    // Keeps the core alive while a handler runs.
    QCoro::Task<> track(std::shared_ptr<EditorCore> self, QCoro::Task<> handler);

    void onTextChanged(const EditorTextChanged &ev);
    QCoro::Task<> onOpenRequested(OpenEntryRequested ev);
    QCoro::Task<> onSaveRequested(SaveRequested ev);
    QCoro::Task<> onMoodChanged(MoodChanged ev);
    QCoro::Task<> onPromptChanged(PromptChanged ev);
    QCoro::Task<> onTagsChanged(TagsChanged ev);
    QCoro::Task<> onDayTimeChanged(DayTimeChanged ev);
    QCoro::Task<> onDeleteRequested(DeleteEntryRequested ev);
    void onNoticeDismissed();
    QCoro::Task<> onRemoteEntryChanged();
    void onTodayChanged();
    QCoro::Task<> onAddPhotosRequested(AddPhotosRequested ev);
    QCoro::Task<> onRemovePhotoRequested(RemovePhotoRequested ev);

    QCoro::Task<> openQueued(OpenEntryRequested ev);
    QCoro::Task<bool> leaveCurrentEntry();
    QCoro::Task<> saveEntryNow();
    QCoro::Task<bool> saveUntilSettled();
    QCoro::Task<std::optional<QString>> deviceNameOf(std::optional<QString> stamp);
    QCoro::Task<> markEntryGone(std::optional<QString> stamp);
    QCoro::Task<> adoptRemoteVersion();
    QCoro::Task<bool> deleteQueued();
    QCoro::Task<bool> removePhotoQueued(std::int64_t photoId);
    QCoro::Task<> refreshEntryPhotos();
    QCoro::Task<> finalSave();

    struct MetaFields {
        std::optional<LocalDateTime> entryAt;
        NullableField<QnMood> mood;
        NullableField<QString> promptText;
        std::optional<QSet<std::int64_t>> tagIds;
    };
    // Shows the new value in the draft at once and queues its save; nothing when the
    // editor is not ready or the value is the draft's already.
    template <class T, class M>
    QCoro::Task<> changeMeta(T EntryDraft::*draftField, M MetaFields::*metaField, T value);
    QCoro::Task<> saveEntryMeta(MetaFields fields);
    QCoro::Task<> metaQueued(MetaFields fields);

    QCoro::Task<AddPhotosOutcome> attachPreparedPhotos(std::int64_t requestSerial,
                                                       PreparedPhotos prepared);
    AddPhotosOutcome notOpenOutcome(const PreparedPhotos &prepared);

    void watchOpenEntry(std::int64_t entryId);
    void stopWatchingEntry();
    void cancelAutosave() { m_autosaveTimer.reset(); }
    void restartAutosave();
    void clearEntryTexts() { m_session.clear(); }
    // Nothing open: the day, the photos folder and the request serial stay, and the text
    // revision moves on so the fields take the emptied texts.
    EntryEditorState closedState(EntryEditorStatus status) const {
        EntryEditorState next;
        next.status = status;
        next.textRevision = state().textRevision + 1;
        next.today = state().today;
        next.photosFolder = state().photosFolder;
        next.requestSerial = state().requestSerial;
        return next;
    }
    void rememberSavedText(const QString &title, const QString &content) {
        m_session.savedTitle = title;
        m_session.savedContent = content;
    }
    // A save or a photo add created the entry: it becomes the open one, with its uid read
    // back when it can be.
    QCoro::Task<std::optional<EntryWithDetails>> adoptCreatedEntry(std::int64_t newId,
                                                                   QString title, QString content);
    void restartNoticeClock() { m_noticeClockStartMs = m_services.timers->elapsedMs(); }
    bool noticeIsYoung() const {
        return state().notice && m_noticeClockStartMs &&
               m_services.timers->elapsedMs() - *m_noticeClockStartMs <
                   EntryEditorController::kNoticeGuardMs;
    }
    std::optional<QString> findPhotosFolder();
    int preparingPhotosOf(std::int64_t serial) const {
        const auto found = m_preparingBySerial.find(serial);
        return found == m_preparingBySerial.end() ? 0 : found->second;
    }
    void adjustPreparingPhotos(std::int64_t serial, int change);
    EntryDraft draftToWrite() const {
        EntryDraft draft = state().draft
                               ? *state().draft
                               : freshDraft(LocalDateTime::fromLocal(m_services.clock->now()));
        draft.title = m_session.currentTitle;
        draft.content = m_session.currentContent;
        return draft;
    }
    EditorSaveStatus savedOrPending() const {
        return hasUnsavedText() ? EditorSaveStatus::pending : EditorSaveStatus::saved;
    }
    bool isReady() const { return state().status == EntryEditorStatus::ready; }
    void publishSave(EditorSaveStatus save) {
        EntryEditorState next = state();
        next.save = save;
        emitState(std::move(next));
    }

    EntryEditorParts m_services;
    EditorSession m_session;
    int m_pendingMetaSaves = 0;
    bool m_deleting = false;
    bool m_remoteChangeQueued = false;
    // The watch's latest snapshot, not adopted yet, and how many queued operations had
    // finished when it came: when none has finished since, nothing of this editor wrote
    // after it was read, and it is adopted as it is.
    std::optional<EntrySnapshot> m_remoteSnapshot;
    std::int64_t m_remoteSnapshotAfter = 0;
    std::unique_ptr<EditorTimer> m_autosaveTimer;
    std::optional<std::int64_t> m_noticeClockStartMs;
    std::map<std::int64_t, int> m_preparingBySerial;
    std::unique_ptr<EntryWatch> m_entryWatch;
    SerialQueue m_queue;
};

} // namespace qn
