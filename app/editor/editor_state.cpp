/*
 * Builds drafts and compares texts for the editor, without keeping any state.
 */
#include "app/editor/editor_state.h"

namespace qn {
namespace {

QString withoutTrailingSpace(const QString &text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

QString entryEditorStatusText(EntryEditorStatus status) {
    return enumText(status);
}

QString editorSaveStatusText(EditorSaveStatus status) {
    return enumText(status);
}

QString editorNoticeKindText(EditorNoticeKind kind) {
    return enumText(kind);
}

bool isTextEqualForSave(const QString &a, const QString &b) {
    // The exact comparison comes first and spares the trimmed copies in the common case. "Hi\n"
    // equals "Hi ", but " Hi" differs from "Hi".
    return a == b || withoutTrailingSpace(a) == withoutTrailingSpace(b);
}

EntryDraft freshDraft(const LocalDateTime &entryAt) {
    EntryDraft draft;
    draft.entryAt = entryAt;
    return draft;
}

EntryDraft draftFromDetails(const EntryWithDetails &details) {
    EntryDraft draft;
    draft.entryAt = details.entry.entryAt;
    draft.title = details.entry.title;
    draft.content = details.entry.content;
    draft.promptText = details.entry.promptText;
    draft.mood = details.entry.mood;
    // The draft keeps tag ids as a set, so names and order stay behind in the details.
    for (const Tag &tag : details.tags)
        draft.tagIds.insert(tag.id);
    return draft;
}

} // namespace qn
