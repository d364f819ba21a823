/*
 * Gives access to the open entry through the controller, reading from it afresh on each call and
 * sending deletes as events.
 */
#include "app/editor/editor_entry_handle.h"

#include "app/editor/entry_editor_controller.h"

namespace qn {

EntryEditorStatus EditorEntryHandle::status() const {
    return m_editor.state().status;
}

std::optional<std::int64_t> EditorEntryHandle::entryId() const {
    return m_editor.state().entryId;
}

std::optional<EntryDraft> EditorEntryHandle::draft() const {
    std::optional<EntryDraft> draft = m_editor.state().draft;
    // Only this copy takes the controller's current texts; the state's draft is unchanged.
    if (draft) {
        draft->title = m_editor.currentTitle();
        draft->content = m_editor.currentContent();
    }
    return draft;
}

QString EditorEntryHandle::currentTitle() const {
    return m_editor.currentTitle();
}
QString EditorEntryHandle::currentText() const {
    return m_editor.currentContent();
}

void EditorEntryHandle::requestDelete() {
    m_editor.add(DeleteEntryRequested{});
}

// The event and this coroutine share the completer, so the wait lasts until it is completed and
// ends from the event loop.
QCoro::Task<bool> EditorEntryHandle::requestDeleteAndWait() {
    auto done = makeCompleter<bool>();
    m_editor.add(DeleteEntryRequested{done});
    const bool deleted = co_await *done;
    co_return deleted;
}

} // namespace qn
