#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/store/journal_records.h"
#include "core/enum_names.h"

namespace qn {

QN_ENUM(EntryEditorStatus, none, loading, ready, gone, error)
QN_ENUM(EditorSaveStatus, idle, pending, saved, failed)
QN_ENUM(EditorNoticeKind, changedElsewhere, deletedElsewhere)

// "EntryEditorStatus.", "EditorSaveStatus." and "EditorNoticeKind." with the member name.
QString entryEditorStatusText(EntryEditorStatus status);
QString editorSaveStatusText(EditorSaveStatus status);
QString editorNoticeKindText(EditorNoticeKind kind);

// The banner saying the open entry changed or went on another device. For a change it
// carries the other device's text; for a deletion, the text that was in the editor.
struct EditorNotice {
    EditorNoticeKind kind = EditorNoticeKind::changedElsewhere;
    std::optional<QString> deviceName;
    QString title;
    QString content;
};

// What the editor publishes. It has no equality on purpose: every state built is
// published, so a listener never misses a step such as a refused open request.
struct EntryEditorState {
    EntryEditorStatus status = EntryEditorStatus::none;
    // The last open request handled, refused ones included.
    std::int64_t requestSerial = 0;
    std::optional<std::int64_t> entryId; // none: a new draft not yet written
    bool isNew = false;
    // Title and content here are what the view was last given, not every keystroke.
    std::optional<EntryDraft> draft;
    // Raised whenever the editor replaces the text the view shows.
    std::int64_t textRevision = 0;
    std::vector<Tag> tags;
    std::vector<Photo> photos;
    std::optional<QString> photosFolder;
    int preparingPhotos = 0;
    EditorSaveStatus save = EditorSaveStatus::idle;
    std::optional<QDateTime> savedAt;
    std::optional<QDateTime> updatedAt;
    std::optional<EditorNotice> notice;
    QDateTime today; // local midnight of the reference day
};

// Equal, or equal once the white space after the last visible character is dropped:
// trailing blanks alone never make a text unsaved; leading ones do.
bool isTextEqualForSave(const QString &a, const QString &b);

// A new draft at the given time: no title, text, question, mood or tags.
EntryDraft freshDraft(const LocalDateTime &entryAt);
EntryDraft draftFromDetails(const EntryWithDetails &details);

} // namespace qn
