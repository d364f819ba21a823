/*
 * Builds the editor's two menus as plain lists of entries and holds two small guards that check
 * the editor's state before acting on it. The menu builders change nothing themselves: each item
 * carries a callback taken from the caller's action struct. Callbacks, ids and the photo index are
 * copied into the items, so the entries do not refer back to the arguments they were built from.
 */
#include "app/editor/editor_menus.h"

#include <QWidget>

#include "app/editor/entry_editor_controller.h"
#include "app/editor/mood_picker.h"
#include "app/l10n/app_localizations.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {

// Returns an empty menu when no app catalogue is found above context.
std::vector<DtMenuEntry> editorMoreMenu(const QWidget *context, std::optional<QnMood> draftMood,
                                        const EditorMoreMenuActions &a) {
    const auto app = appLocalizationsOf(context);
    const auto comp = componentQnLocalizationsOf(context);
    if (!app)
        return {};
    // moodShortcut may be left empty, and the items then show no keys. setMood has no such check
    // and must be set, since calling an empty std::function throws.
    auto keysFor = [&a](std::optional<QnMood> mood) -> std::optional<ShortcutPair> {
        return a.moodShortcut ? a.moodShortcut(mood) : std::nullopt;
    };
    std::vector<DtMenuEntry> moods;
    // An empty draftMood equals none of the moods, so no item is checked for an entry without a
    // mood.
    for (QnMood mood : kAllMoods)
        moods.push_back(DtMenuItem{.label = moodLabel(*comp, mood),
                                   .action = [f = a.setMood, mood] { f(mood); },
                                   .shortcut = keysFor(mood),
                                   .checked = draftMood == mood});
    moods.push_back(DtMenuSeparator{});
    moods.push_back(DtMenuItem{.label = app->noMood(),
                               .action = [f = a.setMood] { f(std::nullopt); },
                               .shortcut = keysFor(std::nullopt)});
    return {
        DtMenuItem{.label = app->changeDayAndTime(), .action = a.openDayTime},
        DtSubmenu(app->mood(), std::move(moods)),
        DtMenuItem{.label = app->guidingQuestionEllipsis(), .action = a.openQuestion},
        DtMenuItem{.label = app->tagsEllipsis(), .action = a.openTags},
        DtMenuItem{
            .label = app->addPhotos(), .action = a.addPhotos, .shortcut = a.addPhotosShortcut},
        DtMenuSeparator{},
        DtMenuItem{.label = app->copyAsText(), .action = a.copyAsText},
        DtMenuSeparator{},
        DtMenuItem{.label = app->deleteEntryLabel(), .action = a.deleteEntry},
    };
}

std::vector<DtMenuEntry> photoTileMenu(const QWidget *context, const Photo &photo,
                                       std::optional<int> indexNow, bool fileHere,
                                       const PhotoMenuActions &a) {
    const auto app = appLocalizationsOf(context);
    const auto dt = desktopQnLocalizationsOf(context);
    if (!app)
        return {};
    // Only the id is kept, because photo is a reference that may be gone when an item is chosen.
    const std::int64_t id = photo.id;
    // When the file is not here, saving and copying get an empty action and this reason. Opening
    // and removing stay available, as neither is tied to fileHere.
    const std::optional<QString> reason =
        fileHere ? std::nullopt : std::optional<QString>(app->thisPhotoHasntReached());
    return {
        DtMenuItem{.label = app->open(),
                   .action =
                       [f = a.open, indexNow] {
                           // A photo removed meanwhile opens nothing.
                           if (indexNow)
                               f(*indexNow);
                       }},
        DtMenuSeparator{},
        DtMenuItem{.label = app->saveCopy(),
                   .action = fileHere ? std::function<void()>([f = a.saveCopy, id] { f(id); })
                                      : std::function<void()>(),
                   .disabledReason = reason},
        DtMenuItem{.label = dt->copy(),
                   .action = fileHere ? std::function<void()>([f = a.copy, id] { f(id); })
                                      : std::function<void()>(),
                   .disabledReason = reason},
        DtMenuSeparator{},
        DtMenuItem{.label = app->removePhoto(), .action = [f = a.remove, id] { f(id); }},
    };
}

// In any other status the call does nothing, so a shortcut pressed while an entry is loading is
// dropped.
void setEditorMood(EntryEditorController &editor, std::optional<QnMood> mood) {
    if (editor.state().status == EntryEditorStatus::ready)
        editor.add(MoodChanged{mood});
}

std::optional<int> photoViewerIndexFor(const EntryEditorController &editor, int index) {
    const EntryEditorState &s = editor.state();
    // With three photos, 0 to 2 pass, while -1 and 3 give no index.
    if (s.status != EntryEditorStatus::ready || index < 0 || index >= int(s.photos.size()))
        return std::nullopt;
    return index;
}

} // namespace qn
