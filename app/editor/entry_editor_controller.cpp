#include "app/editor/entry_editor_controller.h"

#include "app/editor/editor_core.h"
#include "app/store/tag_use_cases.h"
#include "core/log.h"

namespace qn {

EntryEditorParts::EntryEditorParts() = default;
EntryEditorParts::~EntryEditorParts() = default;
EntryEditorParts::EntryEditorParts(EntryEditorParts &&) noexcept = default;
EntryEditorParts &EntryEditorParts::operator=(EntryEditorParts &&) noexcept = default;

QCoro::Task<> EditorCore::track(std::shared_ptr<EditorCore> self, EditorEmitter e,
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
    EditorEmitter e;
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

EntryEditorController::EntryEditorController(EntryEditorParts services)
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
    const bool released = co_await core->editorCloseHook(host);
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

QCoro::Task<bool> EntryEditorController::editorCloseHook(EditorCloseHookHost *host) {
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

} // namespace qn
