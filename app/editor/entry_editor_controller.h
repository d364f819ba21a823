#pragma once

#include <QDate>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>
#include <vector>

#include "app/editor/async_gate.h"
#include "app/editor/editor_photo_pipeline.h"
#include "app/editor/editor_state.h"
#include "core/broadcast.h"

namespace qn {

class Clock;
class DeleteEntry;
class DiscardEmptyEntry;
class EditorTimers;
class ListPrompts;
class ListTags;
class SaveEntry;
class UpdateEntryMeta;
class WatchEntry;
class EditorCore;

// Events, one handler each.
struct OpenEntryRequested {
    std::optional<std::int64_t> entryId;
    bool wantsNewEntry = false;
    std::optional<QDate> newEntryDay;
    std::int64_t requestSerial = 0;
};
struct EditorTextChanged {
    std::optional<QString> title; // none: unchanged
    std::optional<QString> content;
};
struct SaveRequested {
    CompleterPtr<bool> done; // optional
};
struct MoodChanged {
    std::optional<QnMood> mood;
};
struct PromptChanged {
    std::optional<QString> text;
};
struct TagsChanged {
    QSet<std::int64_t> tagIds;
};
struct DayTimeChanged {
    LocalDateTime entryAt;
};
struct DeleteEntryRequested {
    CompleterPtr<bool> done; // optional
};
struct NoticeDismissed {};
struct RemoteEntryChanged {};
struct TodayChanged {};
struct AddPhotosRequested {
    std::vector<PhotoSource> sources;
    std::int64_t requestSerial = 0;
    CompleterPtr<AddPhotosOutcome> done;
};
struct RemovePhotoRequested {
    std::int64_t photoId = 0;
    CompleterPtr<bool> done;
};
using EditorEvent =
    std::variant<OpenEntryRequested, EditorTextChanged, SaveRequested, MoodChanged, PromptChanged,
                 TagsChanged, DayTimeChanged, DeleteEntryRequested, NoticeDismissed,
                 RemoteEntryChanged, TodayChanged, AddPhotosRequested, RemovePhotoRequested>;

// What the controller is built from. The use cases are its own; the rest outlive it.
struct EntryEditorParts {
    Clock *clock = nullptr;
    std::unique_ptr<WatchEntry> watchEntry;
    std::unique_ptr<SaveEntry> saveEntry;
    std::unique_ptr<UpdateEntryMeta> updateEntryMeta;
    std::unique_ptr<DiscardEmptyEntry> discardEmptyEntry;
    std::unique_ptr<DeleteEntry> deleteEntry;
    std::unique_ptr<ListTags> listTags;
    std::unique_ptr<ListPrompts> listPrompts;
    // The photos folder, created on first use; throws when there is none.
    std::function<QString()> photosFolder;
    DeviceNameLookup *deviceNames = nullptr;
    // None in a controller built without photos: its photo requests then fail cleanly.
    EditorPhotoPipeline *photos = nullptr;
    EditorTimers *timers = nullptr;
    ~EntryEditorParts();
    EntryEditorParts();
    EntryEditorParts(EntryEditorParts &&) noexcept;
    EntryEditorParts &operator=(EntryEditorParts &&) noexcept;
};

// The home screen's side of the check before a sign-out or an account switch.
class EditorCloseHookHost {
public:
    virtual ~EditorCloseHookHost() = default;
    virtual bool isHomeShown() const = 0;
    virtual void closePhotoViewer() = 0;
    // Opens no entry: raises the open revision, which sends the editor an open request.
    virtual void clearSelection() = 0;
    virtual std::int64_t openRevision() const = 0;
};

// The editor of the one entry in the detail pane. All reading and writing of the open
// entry runs through one serial queue; text is kept outside the state and written 600 ms
// after the last change, before leaving, on flush and on close. The pane owns it and
// awaits closeEditor() before letting it go.
class EntryEditorController {
public:
    static constexpr int kAutosaveMs = 600;
    static constexpr int kDeviceNameWaitMs = 2000;
    static constexpr int kCloseHookWaitMs = 10000;
    static constexpr int kNoticeGuardMs = 1000;

    explicit EntryEditorController(EntryEditorParts services);
    ~EntryEditorController();
    EntryEditorController(const EntryEditorController &) = delete;
    EntryEditorController &operator=(const EntryEditorController &) = delete;

    void add(EditorEvent event);

    const EntryEditorState &state() const;
    // Every state built is published, queued, in order.
    [[nodiscard]] Subscription listen(std::function<void(const EntryEditorState &)> listener);

    // True when nothing is left to write; false when the settling save failed. Waits
    // behind everything already queued.
    QCoro::Task<bool> flushEditor();
    // The flush as a close controller's hook; harmless after the editor is gone.
    std::function<QCoro::Task<bool>()> flushHook() const;
    // Writes what is unsaved, drops an entry left empty, stops watching and closes.
    QCoro::Task<> closeEditor();
    // The check before a sign-out or an account switch: the editor must let go of its
    // entry within 10 s.
    QCoro::Task<bool> editorCloseHook(EditorCloseHookHost *host);
    std::function<QCoro::Task<bool>()> closeHook(EditorCloseHookHost &host) const;

    bool isEditorClosed() const;
    bool hasUnsavedText() const;
    int queuePending() const;
    // The text as last typed, unsaved text included.
    QString currentTitle() const;
    QString currentContent() const;

    // The chooser lists; a failure is logged and gives an empty list.
    QCoro::Task<std::vector<Prompt>> loadEditorQuestions();
    QCoro::Task<std::vector<Tag>> loadEditorTags();

private:
    std::shared_ptr<EditorCore> m_core;
};

} // namespace qn
