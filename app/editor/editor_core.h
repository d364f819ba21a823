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

namespace qn {

// A handler publishes through its own emitter; once the handler has finished, what it
// would still publish is dropped.
struct EditorEmitter {
    std::shared_ptr<bool> active = std::make_shared<bool>(true);
    bool isActive() const { return *active; }
};

// The controller's body. Every coroutine of it holds a reference to it, so a handler
// that is still waiting when the pane lets the controller go finishes against live data
// (and, the controller being closed by then, publishes nothing).
class EditorCore : public std::enable_shared_from_this<EditorCore> {
public:
    explicit EditorCore(EntryEditorParts services)
        : s(std::move(services)) {
        m_state.today = startOfDay(s.clock->now());
    }

    static QDateTime startOfDay(const QDateTime &now) { return now.date().startOfDay(); }

    void add(EditorEvent event);
    void publish(const EditorEmitter &e, EntryEditorState next) {
        if (m_closed || !e.isActive())
            return;
        m_state = std::move(next);
        m_stream.publish(m_state);
    }

    bool hasUnsavedText() const {
        return !isTextEqualForSave(m_currentTitle, m_savedTitle) ||
               !isTextEqualForSave(m_currentContent, m_savedContent);
    }

    QCoro::Task<bool> flushEditor();
    QCoro::Task<> closeEditor();
    QCoro::Task<bool> editorCloseHook(EditorCloseHookHost *host);
    void closeAtOnce();
    QCoro::Task<std::vector<Prompt>> loadEditorQuestions();
    QCoro::Task<std::vector<Tag>> loadEditorTags();

    EntryEditorParts s;
    EntryEditorState m_state;
    Broadcast<EntryEditorState> m_stream;
    bool m_closed = false;

    QString m_currentTitle, m_currentContent, m_savedTitle, m_savedContent;
    std::optional<std::int64_t> m_openEntryId;
    std::optional<QString> m_openEntryUid;
    int m_pendingMetaSaves = 0;
    // Raised by every accepted open request, so a meta save of the entry before it does
    // not lower the count of the entry after it.
    std::int64_t m_openGeneration = 0;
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

private:
    // Keeps the core alive while a handler runs and ends its emitter afterwards.
    QCoro::Task<> track(std::shared_ptr<EditorCore> self, EditorEmitter e, QCoro::Task<> handler);

    void onTextChanged(const EditorEmitter &e, const EditorTextChanged &ev);
    QCoro::Task<> onOpenRequested(EditorEmitter e, OpenEntryRequested ev);
    QCoro::Task<> onSaveRequested(EditorEmitter e, SaveRequested ev);
    QCoro::Task<> onMoodChanged(EditorEmitter e, MoodChanged ev);
    QCoro::Task<> onPromptChanged(EditorEmitter e, PromptChanged ev);
    QCoro::Task<> onTagsChanged(EditorEmitter e, TagsChanged ev);
    QCoro::Task<> onDayTimeChanged(EditorEmitter e, DayTimeChanged ev);
    QCoro::Task<> onDeleteRequested(EditorEmitter e, DeleteEntryRequested ev);
    void onNoticeDismissed(const EditorEmitter &e);
    QCoro::Task<> onRemoteEntryChanged(EditorEmitter e);
    void onTodayChanged(const EditorEmitter &e);
    QCoro::Task<> onAddPhotosRequested(EditorEmitter e, AddPhotosRequested ev);
    QCoro::Task<> onRemovePhotoRequested(EditorEmitter e, RemovePhotoRequested ev);

    QCoro::Task<> openQueued(EditorEmitter e, OpenEntryRequested ev);
    QCoro::Task<bool> leaveCurrentEntry(EditorEmitter e);
    QCoro::Task<> saveEntryNow(EditorEmitter e);
    QCoro::Task<bool> saveUntilSettled(EditorEmitter e);
    QCoro::Task<std::optional<QString>> deviceNameOf(std::optional<QString> stamp);
    QCoro::Task<> markEntryGone(EditorEmitter e, std::optional<QString> stamp);
    QCoro::Task<> adoptRemoteVersion(EditorEmitter e);
    QCoro::Task<bool> deleteQueued(EditorEmitter e);
    QCoro::Task<bool> removePhotoQueued(EditorEmitter e, std::int64_t photoId);
    QCoro::Task<> refreshEntryPhotos(EditorEmitter e);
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
    QCoro::Task<> changeMeta(EditorEmitter e, T EntryDraft::*draftField, M MetaFields::*metaField,
                             T value);
    QCoro::Task<> saveEntryMeta(EditorEmitter e, MetaFields fields);
    QCoro::Task<> metaQueued(EditorEmitter e, MetaFields fields);

    QCoro::Task<AddPhotosOutcome> attachPreparedPhotos(EditorEmitter e, std::int64_t requestSerial,
                                                       PreparedPhotos prepared);
    AddPhotosOutcome notOpenOutcome(const PreparedPhotos &prepared);

    void watchOpenEntry(std::int64_t entryId);
    void stopWatchingEntry();
    void cancelAutosave() { m_autosaveTimer.reset(); }
    void restartAutosave();
    void clearEntryTexts() {
        m_openEntryId.reset();
        m_openEntryUid.reset();
        m_currentTitle.clear();
        m_currentContent.clear();
        m_savedTitle.clear();
        m_savedContent.clear();
    }
    // Nothing open: the day, the photos folder and the request serial stay, and the text
    // revision moves on so the fields take the emptied texts.
    EntryEditorState closedState(EntryEditorStatus status) const {
        EntryEditorState next;
        next.status = status;
        next.textRevision = m_state.textRevision + 1;
        next.today = m_state.today;
        next.photosFolder = m_state.photosFolder;
        next.requestSerial = m_state.requestSerial;
        return next;
    }
    void rememberSavedText(const QString &title, const QString &content) {
        m_savedTitle = title;
        m_savedContent = content;
    }
    // A save or a photo add created the entry: it becomes the open one, with its uid read
    // back when it can be.
    QCoro::Task<std::optional<EntryWithDetails>> adoptCreatedEntry(std::int64_t newId,
                                                                   QString title, QString content);
    void restartNoticeClock() { m_noticeClockStartMs = s.timers->elapsedMs(); }
    bool noticeIsYoung() const {
        return m_state.notice && m_noticeClockStartMs &&
               s.timers->elapsedMs() - *m_noticeClockStartMs <
                   EntryEditorController::kNoticeGuardMs;
    }
    std::optional<QString> findPhotosFolder();
    int preparingPhotosOf(std::int64_t serial) const {
        const auto found = m_preparingBySerial.find(serial);
        return found == m_preparingBySerial.end() ? 0 : found->second;
    }
    void adjustPreparingPhotos(const EditorEmitter &e, std::int64_t serial, int change);
    EntryDraft draftToWrite() const {
        EntryDraft draft =
            m_state.draft ? *m_state.draft : freshDraft(LocalDateTime::fromLocal(s.clock->now()));
        draft.title = m_currentTitle;
        draft.content = m_currentContent;
        return draft;
    }
    EditorSaveStatus savedOrPending() const {
        return hasUnsavedText() ? EditorSaveStatus::pending : EditorSaveStatus::saved;
    }
    bool isReady() const { return m_state.status == EntryEditorStatus::ready; }
    void publishSave(const EditorEmitter &e, EditorSaveStatus save) {
        EntryEditorState next = m_state;
        next.save = save;
        publish(e, std::move(next));
    }
};

} // namespace qn
