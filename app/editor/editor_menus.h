#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/store/journal_records.h"
#include "desktop_qn/dt_menu_entry.h"

class QWidget;

namespace qn {

class EntryEditorController;

// What the items of the editor's menus run; the home screen owns them.
struct EditorMoreMenuActions {
    std::function<void()> openDayTime;
    std::function<void(std::optional<QnMood>)> setMood;
    std::function<void()> openQuestion;
    std::function<void()> openTags;
    std::function<void()> addPhotos;
    std::optional<ShortcutPair> addPhotosShortcut;
    // The keys that set a mood (none: no mood), shown beside the mood items.
    std::function<std::optional<ShortcutPair>(std::optional<QnMood>)> moodShortcut;
    std::function<void()> copyAsText;
    std::function<void()> deleteEntry;
};

// Every edit of the open entry that is not typing. Texts come from the catalogues found
// above context.
std::vector<DtMenuEntry> editorMoreMenu(const QWidget *context, std::optional<QnMood> draftMood,
                                        const EditorMoreMenuActions &actions);

struct PhotoMenuActions {
    std::function<void(int index)> open;
    std::function<void(std::int64_t photoId)> saveCopy;
    std::function<void(std::int64_t photoId)> copy;
    std::function<void(std::int64_t photoId)> remove;
};

// A photo tile's menu. indexNow is the photo's index in the editor's current list (none
// when it was removed meanwhile); fileHere whether its file is on this computer.
std::vector<DtMenuEntry> photoTileMenu(const QWidget *context, const Photo &photo,
                                       std::optional<int> indexNow, bool fileHere,
                                       const PhotoMenuActions &actions);

// Sends the mood only while the editor is ready.
void setEditorMood(EntryEditorController &editor, std::optional<QnMood> mood);
// The index when the editor is ready and the index is one of its photos.
std::optional<int> photoViewerIndexFor(const EntryEditorController &editor, int index);

} // namespace qn
