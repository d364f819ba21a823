#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/editor/editor_state.h"
#include "app/store/entry_text.h"
#include "app/store/journal_records.h"

namespace qn {

class DeleteEntry;
class LoadEntry;

// What the entry actions need of the screens around them. The home window and the
// design kit implement these interfaces; the actions below are written against them.

// The home window's handle on the open editor.
class EntryEditorHandle {
public:
    virtual ~EntryEditorHandle() = default;
    virtual EntryEditorStatus status() const = 0;
    virtual std::optional<std::int64_t> entryId() const = 0; // none: a new, unsaved entry
    virtual std::optional<EntryDraft> draft() const = 0;
    virtual QString currentTitle() const = 0; // as typed, unsaved text included
    virtual QString currentText() const = 0;
    // Without a completer the editor discards its new, empty entry; with one it deletes
    // the open entry and answers whether it did.
    virtual void requestDelete() = 0;
    virtual QCoro::Task<bool> requestDeleteAndWait() = 0;
};

enum class ToastKind { success, error, info };

// The view an action runs from; every result is checked against isShown() first.
class EntryActionsView {
public:
    virtual ~EntryActionsView() = default;
    virtual bool isShown() const = 0;
    // "Delete this entry?" with Cancel as the default action; true only for Delete.
    virtual QCoro::Task<bool> confirmDeleteEntry() = 0;
    virtual void showToast(ToastKind kind, const QString &message) = 0;
    // Puts plain text on the clipboard; throws on a clipboard failure.
    virtual void setClipboardText(const QString &text) = 0;
};

// The catalogue texts the actions show, looked up by the caller in the current language.
struct EntryActionTexts {
    QString entryDeleted;
    QString couldntDeleteEntry; // "Couldn't delete the entry. Nothing changed."
    QString thisEntryHasNo;     // "This entry has no text to copy."
    QString textCopied;         // "Text copied."
};

// Deletes the open entry (no id, or the editor's id) or another one after the user
// confirms; answers whether it was deleted. A new, empty open entry goes without asking.
QCoro::Task<bool> confirmDeleteEntry(EntryEditorHandle *editor, EntryActionsView *view,
                                     std::optional<std::int64_t> entryId, DeleteEntry *deleteEntry,
                                     EntryActionTexts texts);

// Puts the entry as plain text on the clipboard: the open entry as typed, another one as
// stored. Failures are logged, never passed on.
QCoro::Task<> copyEntryText(EntryEditorHandle *editor, EntryActionsView *view,
                            std::optional<std::int64_t> entryId, LoadEntry *loadEntry,
                            EntryTextFormatter formatter, EntryActionTexts texts);

} // namespace qn
