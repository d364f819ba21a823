#include "app/editor/entry_editor_controller.h"

#include <algorithm>

#include "app/editor/editor_timers.h"
#include "app/editor/serial_queue.h"
#include "app/platform/platform_services.h"
#include "app/store/day_keys.h"
#include "app/store/entry_use_cases.h"
#include "app/store/tag_use_cases.h"
#include "core/log.h"

namespace qn {

EntryEditorServices::EntryEditorServices() = default;
EntryEditorServices::~EntryEditorServices() = default;
EntryEditorServices::EntryEditorServices(EntryEditorServices &&) noexcept = default;
EntryEditorServices &EntryEditorServices::operator=(EntryEditorServices &&) noexcept = default;

namespace {

constexpr int kMaxPhotos = 10;

// A handler publishes through its own emitter; once the handler has finished, what it
// would still publish is dropped.
struct Emitter {
    std::shared_ptr<bool> active = std::make_shared<bool>(true);
    bool isActive() const { return *active; }
};

QDateTime startOfDay(const QDateTime &now) {
    return now.date().startOfDay();
}

} // namespace

// The controller's body. Every coroutine of it holds a reference to it, so a handler
// that is still waiting when the pane lets the controller go finishes against live data
// (and, the controller being closed by then, publishes nothing).
class EditorCore : public std::enable_shared_from_this<EditorCore> {
public:
    explicit EditorCore(EntryEditorServices services)
        : s(std::move(services)) {
        m_state.today = startOfDay(s.clock->now());
    }

    void add(EditorEvent event);
    void publish(const Emitter &e, EntryEditorState next) {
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
    QCoro::Task<bool> editorCloseHook(EditorCloseHookHost &host);
    void closeAtOnce();
    QCoro::Task<std::vector<Prompt>> loadEditorQuestions();
    QCoro::Task<std::vector<Tag>> loadEditorTags();

    EntryEditorServices s;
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
    std::unique_ptr<EditorTimer> m_autosaveTimer;
    std::optional<std::int64_t> m_noticeClockStartMs;
    std::map<std::int64_t, int> m_preparingBySerial;
    std::unique_ptr<EntryWatch> m_entryWatch;
    SerialQueue m_queue;

private:
    // Keeps the core alive while a handler runs and ends its emitter afterwards.
    QCoro::Task<> track(std::shared_ptr<EditorCore> self, Emitter e, QCoro::Task<> handler);

    void onTextChanged(const Emitter &e, const EditorTextChanged &ev);
    QCoro::Task<> onOpenRequested(Emitter e, OpenEntryRequested ev);
    QCoro::Task<> onSaveRequested(Emitter e, SaveRequested ev);
    QCoro::Task<> onMoodChanged(Emitter e, MoodChanged ev);
    QCoro::Task<> onPromptChanged(Emitter e, PromptChanged ev);
    QCoro::Task<> onTagsChanged(Emitter e, TagsChanged ev);
    QCoro::Task<> onDayTimeChanged(Emitter e, DayTimeChanged ev);
    QCoro::Task<> onDeleteRequested(Emitter e, DeleteEntryRequested ev);
    void onNoticeDismissed(const Emitter &e);
    QCoro::Task<> onRemoteEntryChanged(Emitter e);
    void onTodayChanged(const Emitter &e);
    QCoro::Task<> onAddPhotosRequested(Emitter e, AddPhotosRequested ev);
    QCoro::Task<> onRemovePhotoRequested(Emitter e, RemovePhotoRequested ev);

    QCoro::Task<> openQueued(Emitter e, OpenEntryRequested ev);
    QCoro::Task<bool> leaveCurrentEntry(Emitter e);
    QCoro::Task<> saveEntryNow(Emitter e);
    QCoro::Task<bool> saveUntilSettled(Emitter e);
    QCoro::Task<std::optional<QString>> deviceNameOf(std::optional<QString> stamp);
    QCoro::Task<> markEntryGone(Emitter e, std::optional<QString> stamp);
    QCoro::Task<> adoptRemoteVersion(Emitter e);
    QCoro::Task<bool> deleteQueued(Emitter e);
    QCoro::Task<bool> removePhotoQueued(Emitter e, std::int64_t photoId);
    QCoro::Task<> refreshEntryPhotos(Emitter e);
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
    QCoro::Task<> changeMeta(Emitter e, T EntryDraft::*draftField, M MetaFields::*metaField,
                             T value);
    QCoro::Task<> saveEntryMeta(Emitter e, MetaFields fields);
    QCoro::Task<> metaQueued(Emitter e, MetaFields fields);

    QCoro::Task<AddPhotosOutcome> attachPreparedPhotos(Emitter e, std::int64_t requestSerial,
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
    void adjustPreparingPhotos(const Emitter &e, std::int64_t serial, int change);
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
    void publishSave(const Emitter &e, EditorSaveStatus save) {
        EntryEditorState next = m_state;
        next.save = save;
        publish(e, std::move(next));
    }
};

QCoro::Task<> EditorCore::track(std::shared_ptr<EditorCore> self, Emitter e,
                                QCoro::Task<> handler) {
    try {
        co_await std::move(handler);
    } catch (...) {
        // Handlers catch their own failures; this only keeps a stray one from vanishing.
        logError("editor: falha inesperada: ", std::current_exception());
    }
    *e.active = false;
    (void)self;
}

namespace {

// An event that arrives after the editor closed still answers whoever waits on it.
void answerClosed(EditorEvent &event) {
    std::visit(
        [](auto &ev) {
            using E = std::decay_t<decltype(ev)>;
            if constexpr (std::is_same_v<E, SaveRequested> ||
                          std::is_same_v<E, DeleteEntryRequested> ||
                          std::is_same_v<E, RemovePhotoRequested>) {
                if (ev.done)
                    ev.done->complete(std::is_same_v<E, SaveRequested>);
            } else if constexpr (std::is_same_v<E, AddPhotosRequested>) {
                if (ev.done) {
                    AddPhotosOutcome outcome;
                    outcome.status = PutPhotosStatus::notOpen;
                    ev.done->complete(outcome);
                }
            }
        },
        event);
}

} // namespace

void EditorCore::add(EditorEvent event) {
    if (m_closed) {
        answerClosed(event);
        return;
    }
    Emitter e;
    auto self = shared_from_this();
    std::visit(
        [&](auto &&ev) {
            using E = std::decay_t<decltype(ev)>;
            if constexpr (std::is_same_v<E, OpenEntryRequested>)
                track(self, e, onOpenRequested(e, std::move(ev)));
            else if constexpr (std::is_same_v<E, EditorTextChanged>)
                onTextChanged(e, ev);
            else if constexpr (std::is_same_v<E, SaveRequested>)
                track(self, e, onSaveRequested(e, std::move(ev)));
            else if constexpr (std::is_same_v<E, MoodChanged>)
                track(self, e, onMoodChanged(e, std::move(ev)));
            else if constexpr (std::is_same_v<E, PromptChanged>)
                track(self, e, onPromptChanged(e, std::move(ev)));
            else if constexpr (std::is_same_v<E, TagsChanged>)
                track(self, e, onTagsChanged(e, std::move(ev)));
            else if constexpr (std::is_same_v<E, DayTimeChanged>)
                track(self, e, onDayTimeChanged(e, std::move(ev)));
            else if constexpr (std::is_same_v<E, DeleteEntryRequested>)
                track(self, e, onDeleteRequested(e, std::move(ev)));
            else if constexpr (std::is_same_v<E, NoticeDismissed>)
                onNoticeDismissed(e);
            else if constexpr (std::is_same_v<E, RemoteEntryChanged>)
                track(self, e, onRemoteEntryChanged(e));
            else if constexpr (std::is_same_v<E, TodayChanged>)
                onTodayChanged(e);
            else if constexpr (std::is_same_v<E, AddPhotosRequested>)
                track(self, e, onAddPhotosRequested(e, std::move(ev)));
            else if constexpr (std::is_same_v<E, RemovePhotoRequested>)
                track(self, e, onRemovePhotoRequested(e, std::move(ev)));
        },
        event);
    // The synchronous handlers are finished here.
    if (std::holds_alternative<EditorTextChanged>(event) ||
        std::holds_alternative<NoticeDismissed>(event) ||
        std::holds_alternative<TodayChanged>(event))
        *e.active = false;
}

// --- opening and leaving ------------------------------------------------------------------

std::optional<QString> EditorCore::findPhotosFolder() {
    try {
        return s.photosFolder();
    } catch (const std::exception &error) {
        logError("editor: falha ao achar a pasta das fotos: ", error);
        return std::nullopt;
    }
}

QCoro::Task<> EditorCore::onOpenRequested(Emitter e, OpenEntryRequested ev) {
    cancelAutosave();
    std::function<QCoro::Task<>()> op = [this, e, ev] { return openQueued(e, ev); };
    co_await m_queue.runSerially(std::move(op));
}

QCoro::Task<> EditorCore::openQueued(Emitter e, OpenEntryRequested ev) {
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

QCoro::Task<bool> EditorCore::leaveCurrentEntry(Emitter e) {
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

// --- saving ---------------------------------------------------------------------------------

void EditorCore::restartAutosave() {
    std::weak_ptr<EditorCore> weak = weak_from_this();
    m_autosaveTimer = s.timers->singleShot(EntryEditorController::kAutosaveMs, [weak] {
        const auto core = weak.lock();
        if (core && !core->m_closed)
            core->add(SaveRequested{});
    });
}

void EditorCore::onTextChanged(const Emitter &e, const EditorTextChanged &ev) {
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

QCoro::Task<> EditorCore::onSaveRequested(Emitter e, SaveRequested ev) {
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

QCoro::Task<> EditorCore::saveEntryNow(Emitter e) {
    if (!isReady())
        co_return;
    const QString title = m_currentTitle;
    const QString content = m_currentContent;
    const std::optional<std::int64_t> id = m_openEntryId;
    const EntryDraft draft = draftToWrite();
    std::optional<EntrySnapshot> otherVersion;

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
        EntrySnapshot snapshot = co_await s.watchEntry->readEntrySnapshot(*id, m_openEntryUid);
        if (!snapshot.details) {
            co_await markEntryGone(e, snapshot.lastStamp);
            co_return;
        }
        const JournalEntry &stored = snapshot.details->entry;
        const bool nobodyElseWrote =
            stored.title == m_savedTitle && stored.content == m_savedContent;
        const bool alreadyOurs = stored.title == title && stored.content == content;
        if (!nobodyElseWrote && !alreadyOurs)
            otherVersion = std::move(snapshot);
    }

    const SaveEntryResult result = co_await s.saveEntry->saveEntry(SaveEntryRequest{draft, id});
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
        co_await markEntryGone(e, std::nullopt);
        break;
    }

    if (otherVersion && isReady()) {
        const std::optional<QString> device = co_await deviceNameOf(otherVersion->lastStamp);
        if (isReady()) {
            restartNoticeClock();
            EntryEditorState next = m_state;
            next.notice = EditorNotice{EditorNoticeKind::changedElsewhere, device,
                                       otherVersion->details->entry.title,
                                       otherVersion->details->entry.content};
            publish(e, std::move(next));
        }
    }
}

QCoro::Task<bool> EditorCore::saveUntilSettled(Emitter e) {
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

namespace {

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
    if (!stamp || !s.deviceNames)
        co_return std::nullopt;
    auto result = makeCompleter<std::optional<QString>>();
    const auto limit = s.timers->singleShot(EntryEditorController::kDeviceNameWaitMs,
                                            [result] { result->complete(std::nullopt); });
    lookUpDeviceName(s.deviceNames, stamp, result);
    std::optional<QString> name = co_await *result;
    co_return name;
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

QCoro::Task<bool> EditorCore::editorCloseHook(EditorCloseHookHost &host) {
    auto self = shared_from_this();
    const bool flushed = co_await flushEditor();
    if (!flushed)
        co_return false;
    if (!host.isHomeShown())
        co_return true;
    host.closePhotoViewer();
    host.clearSelection();
    const std::int64_t revision = host.openRevision();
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

// --- changes from elsewhere, deletion, notice ------------------------------------------------

void EditorCore::watchOpenEntry(std::int64_t entryId) {
    stopWatchingEntry();
    std::weak_ptr<EditorCore> weak = weak_from_this();
    m_entryWatch = s.watchEntry->watchEntry(
        entryId,
        [weak](const EntrySnapshot &) {
            const auto core = weak.lock();
            if (!core || core->m_closed || core->m_remoteChangeQueued)
                return;
            core->m_remoteChangeQueued = true;
            core->add(RemoteEntryChanged{});
        },
        [](std::exception_ptr error) {
            logError("editor: falha ao acompanhar a entrada: ", error);
        });
}

void EditorCore::stopWatchingEntry() {
    std::unique_ptr<EntryWatch> taken = std::move(m_entryWatch);
    m_remoteChangeQueued = false;
    taken.reset();
}

QCoro::Task<> EditorCore::onRemoteEntryChanged(Emitter e) {
    std::function<QCoro::Task<>()> op = [this, e] { return adoptRemoteVersion(e); };
    co_await m_queue.runSerially(std::move(op));
}

QCoro::Task<> EditorCore::adoptRemoteVersion(Emitter e) {
    m_remoteChangeQueued = false;
    if (!m_openEntryId || !isReady() || m_deleting)
        co_return;
    try {
        EntrySnapshot snapshot =
            co_await s.watchEntry->readEntrySnapshot(*m_openEntryId, m_openEntryUid);
        if (!snapshot.details) {
            co_await markEntryGone(e, snapshot.lastStamp);
            co_return;
        }
        const EntryWithDetails &stored = *snapshot.details;
        const QString &title = stored.entry.title;
        const QString &content = stored.entry.content;
        const bool isCurrent = title == m_currentTitle && content == m_currentContent;
        const bool isSaved = title == m_savedTitle && content == m_savedContent;
        std::int64_t revision = m_state.textRevision;
        EntryDraft draft = m_state.draft ? *m_state.draft : draftFromDetails(stored);

        if (isCurrent) {
            rememberSavedText(title, content);
        } else if (isSaved) {
            // Not changed elsewhere: the local edits stay as they are, still unsaved.
        } else if (hasUnsavedText()) {
            // Both sides changed the text: this computer's text is written over the other,
            // which survives in the notice.
            cancelAutosave();
            try {
                co_await saveEntryNow(e);
            } catch (const std::exception &error) {
                logError("editor: falha ao gravar depois da versão de outro aparelho: ", error);
                publishSave(e, EditorSaveStatus::failed);
            }
            if (!isReady())
                co_return;
            if (m_state.draft)
                draft = *m_state.draft;
            revision = m_state.textRevision;
        } else {
            m_currentTitle = m_savedTitle = title;
            m_currentContent = m_savedContent = content;
            draft.title = title;
            draft.content = content;
            ++revision;
        }

        const bool metaSettled = m_pendingMetaSaves == 0;
        if (metaSettled) {
            draft.entryAt = stored.entry.entryAt;
            draft.mood = stored.entry.mood;
            draft.promptText = stored.entry.promptText;
            draft.tagIds.clear();
            for (const Tag &tag : stored.tags)
                draft.tagIds.insert(tag.id);
        }
        EntryEditorState next = m_state;
        next.draft = draft;
        next.textRevision = revision;
        if (metaSettled)
            next.tags = stored.tags;
        next.photos = stored.photos;
        next.updatedAt = stored.entry.updatedAt;
        publish(e, std::move(next));
    } catch (const std::exception &error) {
        logError("editor: falha ao reler a entrada: ", error);
    }
}

QCoro::Task<> EditorCore::markEntryGone(Emitter e, std::optional<QString> stamp) {
    const std::optional<QString> device = co_await deviceNameOf(stamp);
    stopWatchingEntry();
    cancelAutosave();
    const QString title = m_currentTitle;
    const QString content = m_currentContent;
    clearEntryTexts();
    restartNoticeClock();
    EntryEditorState next = closedState(EntryEditorStatus::gone);
    next.notice = EditorNotice{EditorNoticeKind::deletedElsewhere, device, title, content};
    publish(e, std::move(next));
}

QCoro::Task<> EditorCore::onDeleteRequested(Emitter e, DeleteEntryRequested ev) {
    if (!isReady()) {
        if (ev.done)
            ev.done->complete(false);
        co_return;
    }
    cancelAutosave();
    m_deleting = true;
    bool result = false;
    try {
        std::function<QCoro::Task<bool>()> op = [this, e] { return deleteQueued(e); };
        result = co_await m_queue.runSerially(std::move(op));
    } catch (const std::exception &error) {
        logError("editor: falha ao excluir: ", error);
        publishSave(e, EditorSaveStatus::failed);
    }
    m_deleting = false;
    if (ev.done)
        ev.done->complete(result);
}

QCoro::Task<bool> EditorCore::deleteQueued(Emitter e) {
    if (m_openEntryId)
        co_await s.deleteEntry->deleteEntry(*m_openEntryId);
    stopWatchingEntry();
    clearEntryTexts();
    EntryEditorState next = closedState(EntryEditorStatus::none);
    publish(e, std::move(next));
    co_return true;
}

void EditorCore::onNoticeDismissed(const Emitter &e) {
    EntryEditorState next = m_state;
    next.notice.reset();
    if (next.status == EntryEditorStatus::gone)
        next.status = EntryEditorStatus::none;
    publish(e, std::move(next));
}

void EditorCore::onTodayChanged(const Emitter &e) {
    EntryEditorState next = m_state;
    next.today = startOfDay(s.clock->now());
    publish(e, std::move(next));
}

// --- meta edits -------------------------------------------------------------------------------

template <class T, class M>
QCoro::Task<> EditorCore::changeMeta(Emitter e, T EntryDraft::*draftField, M MetaFields::*metaField,
                                     T value) {
    if (!isReady() || !m_state.draft || (*m_state.draft).*draftField == value)
        co_return;
    EntryEditorState next = m_state;
    (*next.draft).*draftField = value;
    publish(e, std::move(next));
    MetaFields fields;
    fields.*metaField = value;
    co_await saveEntryMeta(e, fields);
}

QCoro::Task<> EditorCore::onMoodChanged(Emitter e, MoodChanged ev) {
    co_await changeMeta(e, &EntryDraft::mood, &MetaFields::mood, ev.mood);
}

QCoro::Task<> EditorCore::onPromptChanged(Emitter e, PromptChanged ev) {
    std::optional<QString> text;
    if (ev.text && !ev.text->trimmed().isEmpty())
        text = ev.text->trimmed();
    co_await changeMeta(e, &EntryDraft::promptText, &MetaFields::promptText, std::move(text));
}

QCoro::Task<> EditorCore::onTagsChanged(Emitter e, TagsChanged ev) {
    co_await changeMeta(e, &EntryDraft::tagIds, &MetaFields::tagIds, std::move(ev.tagIds));
}

QCoro::Task<> EditorCore::onDayTimeChanged(Emitter e, DayTimeChanged ev) {
    const LocalDateTime at = truncateToSeconds(ev.entryAt);
    co_await changeMeta(e, &EntryDraft::entryAt, &MetaFields::entryAt, at);
}

QCoro::Task<> EditorCore::saveEntryMeta(Emitter e, MetaFields fields) {
    ++m_pendingMetaSaves;
    const std::int64_t generation = m_openGeneration;
    try {
        std::function<QCoro::Task<>()> op = [this, e, fields] { return metaQueued(e, fields); };
        co_await m_queue.runSerially(std::move(op));
    } catch (const std::exception &error) {
        logError("editor: falha ao gravar a configuração: ", error);
        publishSave(e, EditorSaveStatus::failed);
    }
    // An open request in between has already set the count of the next entry to zero.
    if (generation == m_openGeneration)
        --m_pendingMetaSaves;
}

QCoro::Task<> EditorCore::metaQueued(Emitter e, MetaFields fields) {
    if (m_openEntryId) {
        EntryMetaChange change;
        change.entryId = *m_openEntryId;
        change.entryAt = fields.entryAt;
        change.mood = fields.mood;
        change.prompt = fields.promptText;
        change.tagIds = fields.tagIds;
        const EntryMetaResult result = co_await s.updateEntryMeta->updateEntryMeta(change);
        if (!result.entry) {
            co_await markEntryGone(e, std::nullopt);
            co_return;
        }
        EntryEditorState next = m_state;
        next.tags = result.entry->tags;
        next.updatedAt = result.entry->entry.updatedAt;
        next.savedAt = s.clock->now();
        next.save = savedOrPending();
        publish(e, std::move(next));
        co_return;
    }
    // A mood, a question or a tag makes the new draft an entry: it is written now, with
    // everything else the draft holds. Its day and time alone wait for the first text.
    if (isReady() && !isDraftEmpty(draftToWrite())) {
        co_await saveEntryNow(e);
        co_return;
    }
    if (fields.tagIds) {
        const TagList all = co_await s.listTags->listTagsWithCounts(TagListRequest{false});
        std::vector<Tag> chosen;
        for (const Tag &tag : all.tags)
            if (fields.tagIds->contains(tag.id))
                chosen.push_back(tag);
        EntryEditorState next = m_state;
        next.tags = std::move(chosen);
        publish(e, std::move(next));
    }
}

// --- photos ------------------------------------------------------------------------------------

void EditorCore::adjustPreparingPhotos(const Emitter &e, std::int64_t serial, int change) {
    const int count = preparingPhotosOf(serial) + change;
    if (count > 0)
        m_preparingBySerial[serial] = count;
    else
        m_preparingBySerial.erase(serial);
    if (e.isActive() && m_state.requestSerial == serial && m_state.preparingPhotos != count) {
        EntryEditorState next = m_state;
        next.preparingPhotos = std::max(count, 0);
        publish(e, std::move(next));
    }
}

AddPhotosOutcome EditorCore::notOpenOutcome(const PreparedPhotos &prepared) {
    if (s.photos)
        s.photos->cleanUpImport(prepared);
    AddPhotosOutcome outcome;
    outcome.status = PutPhotosStatus::notOpen;
    outcome.refusals = prepared.refusals;
    outcome.leftOut = prepared.leftOut;
    return outcome;
}

QCoro::Task<> EditorCore::onAddPhotosRequested(Emitter e, AddPhotosRequested ev) {
    const std::int64_t serial = ev.requestSerial;
    int room = kMaxPhotos;
    if (serial == m_state.requestSerial && isReady())
        room = std::clamp(kMaxPhotos - int(m_state.photos.size()), 0, kMaxPhotos);
    const int count = std::min(int(ev.sources.size()), room);
    adjustPreparingPhotos(e, serial, count);
    AddPhotosOutcome outcome;
    outcome.status = PutPhotosStatus::failed;
    int shown = count;
    try {
        if (!s.photos)
            throw PhotoPipelineMissingError("this build has no photo pipeline");
        PreparedPhotos prepared = co_await s.photos->preparePhotos(ev.sources, room);
        const int preparedCount = int(prepared.preparedPaths.size());
        adjustPreparingPhotos(e, serial, preparedCount - count);
        shown = preparedCount;
        std::function<QCoro::Task<AddPhotosOutcome>()> op = [this, e, serial, prepared] {
            return attachPreparedPhotos(e, serial, prepared);
        };
        outcome = co_await m_queue.runSerially(std::move(op));
    } catch (const std::exception &error) {
        logError("editor: falha ao pôr as fotos: ", error);
    }
    adjustPreparingPhotos(e, serial, -shown);
    if (ev.done)
        ev.done->complete(outcome);
}

QCoro::Task<AddPhotosOutcome> EditorCore::attachPreparedPhotos(Emitter e, std::int64_t serial,
                                                               PreparedPhotos prepared) {
    if (m_closed || m_state.requestSerial != serial || !isReady())
        co_return notOpenOutcome(prepared);
    if (!prepared.preparedPaths.isEmpty()) {
        cancelAutosave();
        try {
            co_await saveEntryNow(e);
        } catch (const std::exception &error) {
            logError("editor: falha ao gravar o texto antes das fotos: ", error);
        }
        if (!isReady())
            co_return notOpenOutcome(prepared);
    }
    const QString title = m_currentTitle;
    const QString content = m_currentContent;
    AddPhotosOutcome outcome =
        co_await s.photos->storePreparedPhotos(prepared, draftToWrite(), m_openEntryId);
    switch (outcome.status) {
    case PutPhotosStatus::created: {
        const std::int64_t newId = *outcome.entryId;
        const std::optional<EntryWithDetails> read =
            co_await adoptCreatedEntry(newId, title, content);
        if (e.isActive()) {
            EntryEditorState next = m_state;
            next.entryId = newId;
            if (read) {
                next.photos = read->photos;
                next.tags = read->tags;
            }
            next.updatedAt = read ? std::optional<QDateTime>(read->entry.updatedAt) : std::nullopt;
            next.savedAt = s.clock->now();
            next.save = savedOrPending();
            publish(e, std::move(next));
        }
        watchOpenEntry(newId);
        break;
    }
    case PutPhotosStatus::added:
    case PutPhotosStatus::full:
        co_await refreshEntryPhotos(e);
        break;
    case PutPhotosStatus::entryGone:
        co_await markEntryGone(e, std::nullopt);
        break;
    default:
        break;
    }
    co_return outcome;
}

QCoro::Task<> EditorCore::refreshEntryPhotos(Emitter e) {
    if (!m_openEntryId)
        co_return;
    EntrySnapshot snapshot =
        co_await s.watchEntry->readEntrySnapshot(*m_openEntryId, m_openEntryUid);
    if (snapshot.details && e.isActive() && isReady()) {
        EntryEditorState next = m_state;
        next.photos = snapshot.details->photos;
        next.updatedAt = snapshot.details->entry.updatedAt;
        publish(e, std::move(next));
    }
}

QCoro::Task<> EditorCore::onRemovePhotoRequested(Emitter e, RemovePhotoRequested ev) {
    bool removed = false;
    try {
        std::function<QCoro::Task<bool>()> op = [this, e, id = ev.photoId] {
            return removePhotoQueued(e, id);
        };
        removed = co_await m_queue.runSerially(std::move(op));
    } catch (const std::exception &error) {
        logError("editor: falha ao remover a foto: ", error);
    }
    if (ev.done)
        ev.done->complete(removed);
}

QCoro::Task<bool> EditorCore::removePhotoQueued(Emitter e, std::int64_t photoId) {
    bool removed = false;
    const bool shown = std::any_of(m_state.photos.begin(), m_state.photos.end(),
                                   [photoId](const Photo &p) { return p.id == photoId; });
    if (isReady() && shown) {
        if (!s.photos)
            throw PhotoPipelineMissingError("this build has no photo pipeline");
        const std::optional<std::int64_t> from = co_await s.photos->removePhoto(photoId);
        removed = from.has_value();
    }
    co_await refreshEntryPhotos(e);
    co_return removed;
}

// --- chooser lists ------------------------------------------------------------------------------

QCoro::Task<std::vector<Prompt>> EditorCore::loadEditorQuestions() {
    auto self = shared_from_this();
    try {
        std::vector<Prompt> prompts = co_await s.listPrompts->listPrompts();
        co_return prompts;
    } catch (const std::exception &error) {
        logError("editor: falha ao ler as perguntas: ", error);
        co_return std::vector<Prompt>{};
    }
}

QCoro::Task<std::vector<Tag>> EditorCore::loadEditorTags() {
    auto self = shared_from_this();
    try {
        TagList list = co_await s.listTags->listTagsWithCounts(TagListRequest{false});
        co_return std::move(list.tags);
    } catch (const std::exception &error) {
        logError("editor: falha ao ler as etiquetas: ", error);
        co_return std::vector<Tag>{};
    }
}

// --- the public face
// ------------------------------------------------------------------------------

EntryEditorController::EntryEditorController(EntryEditorServices services)
    : m_core(std::make_shared<EditorCore>(std::move(services))) {}

EntryEditorController::~EntryEditorController() {
    // Whatever still runs finishes against the core it holds, publishing nothing.
    m_core->closeAtOnce();
}

void EntryEditorController::add(EditorEvent event) {
    m_core->add(std::move(event));
}
const EntryEditorState &EntryEditorController::state() const {
    return m_core->m_state;
}

Subscription EntryEditorController::listen(std::function<void(const EntryEditorState &)> listener) {
    return m_core->m_stream.subscribe(std::move(listener));
}

QCoro::Task<bool> EntryEditorController::flushEditor() {
    return m_core->flushEditor();
}

namespace {

// Hooks hold the editor weakly: a hook that outlives its editor has nothing to write.
QCoro::Task<bool> flushThrough(std::weak_ptr<EditorCore> weak) {
    const auto core = weak.lock();
    if (!core)
        co_return true;
    const bool flushed = co_await core->flushEditor();
    co_return flushed;
}

QCoro::Task<bool> closeHookThrough(std::weak_ptr<EditorCore> weak, EditorCloseHookHost *host) {
    const auto core = weak.lock();
    if (!core)
        co_return true;
    const bool released = co_await core->editorCloseHook(*host);
    co_return released;
}

} // namespace

std::function<QCoro::Task<bool>()> EntryEditorController::flushHook() const {
    std::weak_ptr<EditorCore> weak = m_core;
    return [weak] { return flushThrough(weak); };
}

QCoro::Task<> EntryEditorController::closeEditor() {
    return m_core->closeEditor();
}

QCoro::Task<bool> EntryEditorController::editorCloseHook(EditorCloseHookHost &host) {
    return m_core->editorCloseHook(host);
}

std::function<QCoro::Task<bool>()>
EntryEditorController::closeHook(EditorCloseHookHost &host) const {
    std::weak_ptr<EditorCore> weak = m_core;
    EditorCloseHookHost *hostPtr = &host;
    return [weak, hostPtr] { return closeHookThrough(weak, hostPtr); };
}

bool EntryEditorController::isEditorClosed() const {
    return m_core->m_closed;
}
bool EntryEditorController::hasUnsavedText() const {
    return m_core->hasUnsavedText();
}
int EntryEditorController::queuePending() const {
    return m_core->m_queue.pending();
}
QString EntryEditorController::currentTitle() const {
    return m_core->m_currentTitle;
}
QString EntryEditorController::currentContent() const {
    return m_core->m_currentContent;
}

QCoro::Task<std::vector<Prompt>> EntryEditorController::loadEditorQuestions() {
    return m_core->loadEditorQuestions();
}
QCoro::Task<std::vector<Tag>> EntryEditorController::loadEditorTags() {
    return m_core->loadEditorTags();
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
