#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/home/drop_routing.h"
#include "app/home/home_commands.h"
#include "app/home/home_layout.h"
#include "app/home/home_pane_services.h"
#include "core/broadcast.h"

namespace qn {

class DeleteEntry;
class DtDropZone;
class DtMenuBarHost;
class DtShortcutManager;
class DtTitleBarArea;
class EntryEditorHandle;
class SidebarSplit;
class LoadEntry;
class PaneLayoutController;
class SettingsStore;
class WindowCloseController;
class WindowController;
enum class ToastKind;

// What the home window reaches of the rest of the application. Anything left
// empty is simply not there: its commands are absent, its drops go nowhere.
struct HomeWindowParts {
    PaneLayoutController *paneLayout = nullptr;
    WindowController *window = nullptr;
    WindowCloseController *closeController = nullptr;
    std::unique_ptr<SettingsStore> settings;
    HomeSection startSection = HomeSection::calendar;
    // The journal's entry count, read at start and after every journal change.
    std::function<QCoro::Task<std::int64_t>()> countEntries;
    std::function<void(QObject *context, std::function<void()> onChange)> watchJournal;
    std::function<std::unique_ptr<LoadEntry>()> loadEntry;
    std::function<std::unique_ptr<DeleteEntry>()> deleteEntry;
    // The lock, backup and account states the commands depend on.
    std::function<bool()> isLocked;
    std::function<bool()> lockEnabled;
    std::function<bool()> backupBusy;
    // Calls onChange whenever the backup's busy state changes, while context lives.
    std::function<void(QObject *context, std::function<void()> onChange)> watchBackupBusy;
    std::function<bool()> signedIn;
    // Bodies of commands other rooms serve (settings, about, backup, account,
    // editor and lock commands); each is present only where its rule allows.
    HomeCommands services;
    // The calendar's selected day: a new entry asked for in the calendar goes there.
    std::function<std::optional<QDate>()> calendarSelectedDay;
    // The timeline's tag filter; none clears it.
    std::function<void(std::optional<std::int64_t> tagId)> selectTimelineTag;
    // Saves the editor's pending text before another screen takes over; not awaited.
    std::function<void()> flushEditor;
    // The same save, awaited: the backup commands read the journal as soon as they start.
    std::function<QCoro::Task<bool>()> flushEditorAndWait;
    // Moves the keyboard focus into the editor (Enter on the list).
    std::function<void()> focusEditor;
    // Drop paths of the photo import and the backup import.
    std::function<void(const std::vector<DtDroppedFile> &)> addDroppedFiles;
    std::function<void(const std::vector<DtDroppedFile> &)> importBackupFile;
};

// The home window's frame: the menu bar, the keyboard commands, the drop
// target and the panes' places, around the layout record the panes read.
class HomeWindow : public QWidget, public HomeActionsProvider {
    Q_OBJECT
public:
    static constexpr int kTopInset = 28;
    static constexpr double kMinContentWidth = 480;

    explicit HomeWindow(HomeWindowParts deps, QWidget *parent = nullptr);
    ~HomeWindow() override;

    HomeLayout &layout() { return *m_layout; }
    const HomeActions &homeActions() const override { return m_actions; }
    std::optional<std::int64_t> entryCount() const { return m_entryCount; }
    // No count shown yet, and one is being read.
    bool entryCountPending() const { return !m_entryCount && m_countReading; }
    double contentWidth() const { return m_contentWidth; }
    bool editorIsReady() const;
    HomeCommandInputs commandInputs() const;
    // The commands of this moment, as the menus and the keys see them.
    HomeCommands buildHomeCommands() const;
    DtMenuBarHost *menuBarHost() const { return m_menuHost; }
    DtShortcutManager *shortcutManager() const { return m_shortcuts; }
    QWidget *focusArea() const { return m_focusArea; }
    DtDropZone *dropZone() const { return m_dropZone; }

    // New entry: on the calendar's selected day when none is given there.
    void newEntry(std::optional<QDate> day = std::nullopt);
    void showSection(HomeSection section);
    // Filters the timeline by the tag and shows it; the editor keeps its text as is.
    void showTag(std::int64_t tagId);
    DropRoute routeDroppedFiles(const std::vector<DtDroppedFile> &files);
    // The lock, backup or account state changed: commands and menus follow.
    void rebuild();
    // The editor's state changed: the entry commands come and go with its readiness.
    void editorStateChanged();

    // The places of the panes, filled by the home screen.
    QWidget *sidebarPlace() const { return m_sidebar; }
    QWidget *listPlace() const { return m_listPane; }
    QWidget *detailPlace() const { return m_detailPane; }
    SidebarSplit *sidebarSplit() const { return m_split; }
    bool sidebarVisible() const;
    // The home screen that fills the panes; it goes before anything else of the window.
    void attachScreen(std::unique_ptr<QObject> screen);
    QObject *screen() const { return m_screen.get(); }
    // The editor the entry actions and the commands see; none until it exists.
    void setEditorHandle(EntryEditorHandle *editor);
    // An empty journal with nothing open: one column, no list.
    void setWelcome(bool welcome);
    bool isWelcome() const { return m_welcome; }
    // The journal's entry count changed (as counted by the window).
    std::function<void()> onEntryCountChanged;
    int rebuildCount() const { return m_rebuilds; }

signals:
    void rebuilt();
    // A delete asked for through the entry actions ended: cancelled, failed or done.
    void deleteEntryEnded(qint64 entryId, bool deleted);

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    class EntryBridge;
    HomeCommands ownCommands();
    // The command, run once the editor's pending text is written.
    HomeCommand afterEditorFlush(HomeCommand command);
    void buildFrame();
    void layOutPanes();
    void layOutContent();
    // The menus for these commands; the bar itself stays unless its titles change.
    void setMenus(const HomeCommands &commands);
    // Only the backup's two menu items depend on its busy state: nothing else is redone.
    void backupBusyChanged();
    void find();
    void recount();
    bool titleBarHidden() const;

    HomeWindowParts m_deps;
    std::unique_ptr<HomeLayout> m_layout;
    std::shared_ptr<EntryBridge> m_bridge;
    HomeActions m_actions;
    std::optional<std::int64_t> m_entryCount;
    double m_contentWidth = 0;
    int m_countGeneration = 0;
    bool m_countReading = false;
    int m_rebuilds = 0;
    Subscription m_paneSubscription;
    DtMenuBarHost *m_menuHost = nullptr;
    DtShortcutManager *m_shortcuts = nullptr;
    QWidget *m_inset = nullptr;
    QWidget *m_focusArea = nullptr;
    DtDropZone *m_dropZone = nullptr;
    QWidget *m_panes = nullptr;
    QWidget *m_sidebar = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_listPane = nullptr;
    ListPaneDivider *m_divider = nullptr;
    QWidget *m_detailPane = nullptr;
    class PeekShade;
    PeekShade *m_peekShade = nullptr;
    SidebarSplit *m_split = nullptr;
    std::unique_ptr<QObject> m_screen;
    bool m_welcome = false;
    // The editor's readiness the commands of the last rebuild were made for.
    bool m_builtForReadyEditor = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
