/*
 * Hands the owner's calls to an EditorCore held by shared pointer and picks the core's handler for
 * an event. EntryEditorController::add passes the event to EditorCore::add, which answers it at
 * once if the core is closed and otherwise visits the variant: handlers that return a task go
 * through track, the others finish inside the call. A tracked task holds its own reference to the
 * core, so it can end after the controller is destroyed. The hooks hold a weak reference instead
 * and report true when the core is gone.
 */
#include "app/editor/entry_editor_controller.h"

#include "app/editor/editor_core.h"
#include "app/store/tag_use_cases.h"
#include "core/log.h"
#include "core/state_container.h"

namespace qn {

// Defaulted here because the header only forward-declares the use cases, and a unique_ptr needs
// the complete type to delete one.
EntryEditorParts::EntryEditorParts() = default;
EntryEditorParts::~EntryEditorParts() = default;
EntryEditorParts::EntryEditorParts(EntryEditorParts &&) noexcept = default;
EntryEditorParts &EntryEditorParts::operator=(EntryEditorParts &&) noexcept = default;

// Taking self by value puts the pointer in the coroutine frame, so the core lives until the
// handler ends, even if the controller drops its reference meanwhile. The caller may discard the
// returned task: QCoro starts a task at once and does not cancel it when the Task object goes.
QCoro::Task<> EditorCore::track(std::shared_ptr<EditorCore> self, QCoro::Task<> handler) {
    try {
        co_await std::move(handler);
    } catch (...) {
        // Handlers catch their own failures; this only keeps a stray one from vanishing.
        logError("editor: falha inesperada: ", std::current_exception());
    }
    (void)self;
}

namespace {

// An event that arrives after the editor closed still answers whoever waits on it.
void answerClosed(EditorEvent &event) {
    // No handler will run for this event, so a completer left alone here would keep its caller
    // waiting for ever. Overload resolution prefers the lambdas that name an event type to the
    // generic one; a new event with a completer needs its own lambda, or it falls silently into
    // the last branch.
    std::visit(Overloaded{
                   [](SaveRequested &ev) {
                       if (ev.done)
                           ev.done->complete(true);
                   },
                   [](DeleteEntryRequested &ev) {
                       if (ev.done)
                           ev.done->complete(false);
                   },
                   [](RemovePhotoRequested &ev) {
                       if (ev.done)
                           ev.done->complete(false);
                   },
                   [](AddPhotosRequested &ev) {
                       if (ev.done) {
                           AddPhotosOutcome outcome;
                           outcome.status = PutPhotosStatus::notOpen;
                           ev.done->complete(outcome);
                       }
                   },
                   // Nobody waits on the others.
                   [](auto &) {},
               },
               event);
}

} // namespace

void EditorCore::add(EditorEvent event) {
    if (isClosed()) {
        answerClosed(event);
        return;
    }
    // Needs the core to be owned by a shared_ptr already, which the controller's make_shared
    // provides.
    auto self = shared_from_this();
    // The handler is called before track sees its task, so its part up to the first suspension
    // runs inside add().
    const auto run = [&](QCoro::Task<> handler) { track(self, std::move(handler)); };
    // There is no generic lambda here, so an event type added to the variant without a handler
    // does not compile.
    std::visit(Overloaded{
                   [&](OpenEntryRequested &ev) { run(onOpenRequested(std::move(ev))); },
                   [&](const EditorTextChanged &ev) { onTextChanged(ev); },
                   [&](SaveRequested &ev) { run(onSaveRequested(std::move(ev))); },
                   [&](MoodChanged &ev) { run(onMoodChanged(std::move(ev))); },
                   [&](PromptChanged &ev) { run(onPromptChanged(std::move(ev))); },
                   [&](TagsChanged &ev) { run(onTagsChanged(std::move(ev))); },
                   [&](DayTimeChanged &ev) { run(onDayTimeChanged(std::move(ev))); },
                   [&](DeleteEntryRequested &ev) { run(onDeleteRequested(std::move(ev))); },
                   [&](const NoticeDismissed &) { onNoticeDismissed(); },
                   [&](const RemoteEntryChanged &) { run(onRemoteEntryChanged()); },
                   [&](const TodayChanged &) { onTodayChanged(); },
                   [&](AddPhotosRequested &ev) { run(onAddPhotosRequested(std::move(ev))); },
                   [&](RemovePhotoRequested &ev) { run(onRemovePhotoRequested(std::move(ev))); },
               },
               event);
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
    return m_core->state();
}

Subscription EntryEditorController::listen(std::function<void(const EntryEditorState &)> listener) {
    return m_core->listen(std::move(listener));
}

QCoro::Task<bool> EntryEditorController::flushEditor() {
    return m_core->flushEditor();
}

namespace {

// Hooks hold the editor weakly: a hook that outlives its editor has nothing to write.
QCoro::Task<bool> flushThrough(std::weak_ptr<EditorCore> weak) {
    // The locked pointer stays in the coroutine frame and keeps the core alive while the flush is
    // awaited.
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
    // The lambda is not a coroutine itself: its captures would live in the closure, which may be
    // gone when a suspended flush resumes. The called function copies the weak pointer into its
    // own frame.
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
    // The hook does not keep the host alive, so the host must stay valid until the hook's last run
    // has ended.
    EditorCloseHookHost *hostPtr = &host;
    return [weak, hostPtr] { return closeHookThrough(weak, hostPtr); };
}

bool EntryEditorController::isEditorClosed() const {
    return m_core->isClosed();
}
bool EntryEditorController::hasUnsavedText() const {
    return m_core->hasUnsavedText();
}
int EntryEditorController::queuePending() const {
    return m_core->queuePending();
}
QString EntryEditorController::currentTitle() const {
    return m_core->currentTitle();
}
QString EntryEditorController::currentContent() const {
    return m_core->currentContent();
}

QCoro::Task<std::vector<Prompt>> EntryEditorController::loadEditorQuestions() {
    return m_core->loadEditorQuestions();
}
QCoro::Task<std::vector<Tag>> EntryEditorController::loadEditorTags() {
    return m_core->loadEditorTags();
}

} // namespace qn
