/*
 * Builds an editor screen each time the returned function is called. Services come from the
 * registry; what belongs to the window, such as a new entry, copy and delete, goes through
 * callbacks that look for the HomeWindow when they run. The function holds the registry by
 * reference and its callbacks hold the editor by pointer, so the registry must outlive the
 * function and the editor the screens made for it.
 */
#include "app/home/home_editor_page.h"

#include "app/editor/photo_availability.h"

#include <QDir>

#include "app/editor/editor_page.h"
#include "app/editor/editor_screen.h"
#include "app/editor/entry_editor_controller.h"
#include "app/editor/photo_viewer_page.h"
#include "app/home/home_commands.h"
#include "app/home/home_window.h"
#include "app/platform/platform_services.h"
#include "app/settings/settings_store.h"
#include "app/store/tag_use_cases.h"
#include "core/service_registry.h"

namespace qn {

namespace {

// The page's photo actions keep a pointer to the settings: the page owns them.
class EditorScreenHolder final : public EditorScreen {
public:
    // Moving the unique_ptr leaves the SettingsStore at the same address, so the raw pointer
    // already inside services stays valid.
    EditorScreenHolder(EditorScreenParts services, std::unique_ptr<SettingsStore> settings,
                       QWidget *parent)
        : EditorScreen(std::move(services), parent)
        , m_settings(std::move(settings)) {}

private:
    std::unique_ptr<SettingsStore> m_settings;
};

} // namespace

std::function<QWidget *(EntryEditorController &, QWidget *parent)>
editorPageFromRegistry(ServiceRegistry &r, std::function<bool()> weekStartsOnMonday,
                       std::function<bool()> use24Hour) {
    return [&r, weekStartsOnMonday, use24Hour](EntryEditorController &editor,
                                               QWidget *parent) -> QWidget * {
        EditorScreenParts e;
        e.editor = &editor;
        e.photos.dialogs = &r.locateService<FileDialogs>();
        e.photos.clipboard = &r.locateService<ClipboardAdapter>();
        std::unique_ptr<SettingsStore> settings = r.makeService<SettingsStore>();
        // Taken while this function still owns the store; after the move into EditorScreenHolder
        // below, settings is null.
        e.photos.settings = settings.get();
        e.photos.clock = &r.locateService<Clock>();
        // Photos attach only to the open entry of the request they were asked for.
        EntryEditorController *open = &editor;
        e.photos.requestSerial = [open]() -> std::int64_t { return open->state().requestSerial; };
        // Photos not on this computer come from the cloud when an account is signed in.
        if (r.isRegistered<PhotoDownloads>())
            e.downloads = &r.locateService<PhotoDownloads>();
        // Shared because std::function needs a copyable target; the captured copy keeps the use
        // case alive as long as the callback exists.
        std::shared_ptr<SaveTag> saveTag = r.makeService<SaveTag>();
        e.popovers.createTag = [saveTag](QString name) -> QCoro::Task<SaveTagResult> {
            return saveTag->saveTag(SaveTagRequest{name, std::nullopt});
        };
        std::shared_ptr<SavePrompt> savePrompt = r.makeService<SavePrompt>();
        e.popovers.createPrompt = [savePrompt](QString text) -> QCoro::Task<SavePromptResult> {
            return savePrompt->savePrompt(SavePromptRequest{text, std::nullopt});
        };
        // Without a callback the week starts on Sunday and, below, the clock shows 24 hours.
        e.popovers.firstWeekday =
            weekStartsOnMonday && weekStartsOnMonday() ? Qt::Monday : Qt::Sunday;
        e.popovers.use24Hour = !use24Hour || use24Hour();
        QPointer<QWidget> place = parent;
        // Walks up the parents at each call, so the page may be built before its parent sits in a
        // HomeWindow. A destroyed parent turns place null; the result is then null and the
        // callbacks do nothing.
        auto homeOf = [place]() -> HomeWindow * {
            for (QWidget *w = place; w; w = w->parentWidget())
                if (auto *home = qobject_cast<HomeWindow *>(w))
                    return home;
            return nullptr;
        };
        e.newEntry = [homeOf] {
            if (HomeWindow *home = homeOf())
                home->newEntry();
        };
        // The More menu's copy and delete are the window's entry commands.
        e.copyEntryAsText = [homeOf] {
            // The commands are built when this runs, so their presence at that moment decides; an
            // absent one does nothing.
            if (HomeWindow *home = homeOf())
                if (const HomeCommand copy = home->buildHomeCommands().copyEntry)
                    copy();
        };
        e.confirmDeleteEntry = [homeOf] {
            if (HomeWindow *home = homeOf())
                if (const HomeCommand remove = home->buildHomeCommands().deleteEntry)
                    remove();
        };
        e.addPhotosShortcut = homeShortcut(HomeIntent{HomeIntentKind::addPhotos, std::nullopt});
        e.moodShortcut = [](std::optional<QnMood> mood) {
            return homeShortcut(HomeIntent{HomeIntentKind::setMood, mood});
        };
        auto *screen = new EditorScreenHolder(std::move(e), std::move(settings), parent);
        // Same test as for the popovers above, so the page and its choosers use one format.
        screen->page()->setTimeFormat(!use24Hour || use24Hour() ? TimeFormat::full
                                                                : TimeFormat::half);
        return screen;
    };
}

} // namespace qn
