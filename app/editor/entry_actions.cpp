/*
 * Deletes or copies an entry in coroutines that work either on the entry open in the editor or on
 * another one by id. The open entry is touched only while the editor is ready, and the view is
 * asked again after each wait whether it is still shown. The pointers are used across suspensions,
 * so their objects must outlive the task.
 */
#include "app/editor/entry_actions.h"

#include "app/store/entry_use_cases.h"
#include "core/log.h"

namespace qn {
namespace {

// An unsaved entry has no id, so a given id never matches it and the action goes through the use
// case instead.
bool isOpenEntry(const EntryEditorHandle &editor, const std::optional<std::int64_t> &id) {
    return !id || id == editor.entryId();
}

} // namespace

QCoro::Task<bool> confirmDeleteEntry(EntryEditorHandle *editor, EntryActionsView *view,
                                     std::optional<std::int64_t> entryId, DeleteEntry *deleteEntry,
                                     EntryActionTexts texts) {
    const bool open = isOpenEntry(*editor, entryId);
    if (open && editor->status() != EntryEditorStatus::ready)
        co_return false;
    // Whitespace alone counts as empty; this path answers true without a question or a toast.
    if (open && !editor->entryId() && editor->currentTitle().trimmed().isEmpty() &&
        editor->currentText().trimmed().isEmpty()) {
        editor->requestDelete();
        co_return true;
    }
    const bool confirmed = co_await view->confirmDeleteEntry();
    // The view may have gone while the question was open; even a confirmed delete is then dropped.
    if (!confirmed || !view->isShown())
        co_return false;
    bool deleted = false;
    if (open) {
        deleted = co_await editor->requestDeleteAndWait();
    } else {
        auto running = deleteEntry->deleteEntry(*entryId);
        std::exception_ptr error;
        try {
            co_await running;
        } catch (...) {
            error = std::current_exception();
        }
        if (error)
            logError("entrada: falha ao excluir: ", error);
        // An entry that was already gone counts as deleted: it is not there any more.
        deleted = !error;
    }
    // A view no longer shown costs only the toast; the caller still gets the outcome.
    if (view->isShown()) {
        if (deleted)
            view->showToast(ToastKind::success, texts.entryDeleted);
        else
            view->showToast(ToastKind::error, texts.couldntDeleteEntry);
    }
    co_return deleted;
}

QCoro::Task<> copyEntryText(EntryEditorHandle *editor, EntryActionsView *view,
                            std::optional<std::int64_t> entryId, LoadEntry *loadEntry,
                            EntryTextFormatter formatter, EntryActionTexts texts) {
    QString text;
    if (isOpenEntry(*editor, entryId)) {
        // The draft supplies the date and prompt, while text and title come from the editor as
        // typed.
        const std::optional<EntryDraft> draft = editor->draft();
        if (editor->status() != EntryEditorStatus::ready || !draft)
            co_return;
        text = formatEntryText(formatter, editor->currentText(), draft->entryAt, draft->promptText,
                               editor->currentTitle());
    } else {
        // An id is certain here, since a missing one counts as the open entry.
        const std::int64_t id = *entryId;
        auto attempt = loadEntry->loadEntry(id);
        std::optional<EntryWithDetails> loaded;
        std::exception_ptr error;
        try {
            loaded = co_await attempt;
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            logError("entrada: falha ao ler para copiar: ", error);
            co_return;
        }
        if (!loaded)
            co_return;
        const JournalEntry &e = loaded->entry;
        text = formatEntryText(formatter, e.content, e.entryAt, e.promptText, e.title);
    }
    if (!view->isShown())
        co_return;
    if (text.isEmpty()) {
        view->showToast(ToastKind::info, texts.thisEntryHasNo);
        co_return;
    }
    // A throw ends the action here, so the success toast appears only after the clipboard call
    // returned.
    try {
        view->setClipboardText(text);
    } catch (const std::exception &e) {
        logError("entrada: falha ao copiar: ", e);
        co_return;
    }
    view->showToast(ToastKind::success, texts.textCopied);
}

} // namespace qn
