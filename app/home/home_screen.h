#pragma once

#include <QKeyEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/shell/window_close_controller.h"
#include "core/broadcast.h"

namespace qn {

enum class QnWeekFirstDay;

class CalendarController;
class CalendarPane;
class EditorEntryHandle;
class EditorPane;
class EditorScreen;
class EntryEditorController;
class HomeWindow;
struct HomeWindowParts;
class ListPaneFrame;
class SidebarTagsController;
class SidebarView;
class TimelineController;
class TimelineListView;
class WelcomePane;
struct EntryEditorState;
struct EntryFilter;
struct EntryPage;
struct EntryPageRequest;
struct EntryWithDetails;

struct HomeScreenParts {
    std::function<std::unique_ptr<TimelineController>()> makeTimeline;
    std::function<std::unique_ptr<CalendarController>()> makeCalendar;
    std::function<std::unique_ptr<SidebarTagsController>()> makeSidebarTags;
    std::function<std::unique_ptr<EntryEditorController>()> makeEditor;
    // The editor's page with its choosers, menus and photo viewer, for the detail pane.
    std::function<QWidget *(EntryEditorController &, QWidget *parent)> makeEditorPage;
    WindowCloseController *closeController = nullptr;
    std::function<QnWeekFirstDay()> weekStart;
    std::function<Subscription(std::function<void(QnWeekFirstDay)>)> watchWeekStart;
    std::function<bool()> signedIn;
    // The neighbour of an entry in list order, and an entry with its details.
    std::function<QCoro::Task<EntryPage>(EntryPageRequest)> loadEntriesPage;
    std::function<QCoro::Task<std::optional<EntryWithDetails>>(std::int64_t)> loadEntry;
    std::function<void()> openSettings;
    std::function<void()> openAccount;
    std::function<void()> signIn;
    // The sidebar's account card; none: the sidebar has no footer.
    std::function<QWidget *(QWidget *parent)> makeAccountCard;
    // Calls back on every sign-in and sign-out.
    std::function<Subscription(std::function<void()>)> watchSignedIn;
    // The account's checks before a sign-out or an account switch: while the screen is
    // there, the editor writes what was typed and lets go of its entry first.
    std::function<int(std::function<QCoro::Task<bool>()>)> addSignOutCheck;
    std::function<void(int)> removeSignOutCheck;
};

// The home window's controllers and listeners: the timeline, the calendar, the sidebar's
// tags and the editor live exactly as long as the screen; their panes fill the frame.
class HomeScreen : public QObject {
    Q_OBJECT
public:
    explicit HomeScreen(HomeScreenParts services);
    ~HomeScreen() override;

    // The frame's deps that reach the controllers: calendar day, tag filter, flush, commands.
    void fillParts(HomeWindowParts &deps);
    // Wires everything in its order; the frame has been built.
    void start(HomeWindow &home);
    bool isStarted() const { return m_home != nullptr; }

    TimelineController &timeline() const { return *m_timeline; }
    CalendarController &calendar() const { return *m_calendar; }
    SidebarTagsController &sidebarTags() const { return *m_sidebarTags; }
    EntryEditorController &editor() const { return *m_editor; }
    // Gone once the editor has closed after the screen went.
    std::weak_ptr<EntryEditorController> editorLife() const { return m_editor; }
    SidebarView *sidebarView() const;
    ListPaneFrame *listPane() const;
    TimelineListView *timelineView() const;
    CalendarPane *calendarPane() const;
    EditorPane *editorPane() const;
    WelcomePane *welcomePane() const;
    std::int64_t lastOpenRevision() const { return m_lastOpenRevision; }
    std::optional<int> flushHookId() const { return m_flushHook; }

    // Everything the start view draws has been read: the sidebar's tags and the start
    // view's rows, or its month and selected day (the footer's counts may follow).
    bool startViewRead() const;
    // Calls done once, right after the first frame painted with the start view read (at
    // once, on the next pass, when that frame is already drawn).
    void whenFullFrameDrawn(std::function<void()> done);

    QCoro::Task<> moveToAdjacentEntry(bool newer);
    void goToToday();
    // Key presses that reach the window's own focus.
    bool handleHomeKey(const QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // After the window's first frame: the dialogs' fonts and still picture readied.
    void warmUpForDialogs();
    // The editor's page with its choosers and photo actions; none until it is built.
    EditorScreen *editorScreen() const;
    void sendOpenRequest();
    void keepOpenEntryInStep(const EntryEditorState &state);
    void updatePanes();
    void buildPanes();
    void showListBody();
    void flushEditor();

    class CloseHookHost;
    class FullFrameWatch;
    std::unique_ptr<FullFrameWatch> m_fullFrameWatch;
    bool m_fullFrameDrawn = false;
    HomeScreenParts m_services;
    std::unique_ptr<CloseHookHost> m_closeHookHost;
    std::optional<int> m_signOutCheck;
    Subscription m_signedIn;
    std::unique_ptr<TimelineController> m_timeline;
    std::unique_ptr<CalendarController> m_calendar;
    std::unique_ptr<SidebarTagsController> m_sidebarTags;
    std::shared_ptr<EntryEditorController> m_editor;
    std::unique_ptr<EditorEntryHandle> m_editorHandle;
    QPointer<HomeWindow> m_home;
    std::int64_t m_lastOpenRevision = -1;
    std::optional<int> m_flushHook;
    QMetaObject::Connection m_focusListener;
    QMetaObject::Connection m_layoutListener;
    QMetaObject::Connection m_rebuiltListener;
    Subscription m_weekStart;
    Subscription m_editorStates;
    Subscription m_timelineStates;
    QPointer<SidebarView> m_sidebarView;
    QPointer<ListPaneFrame> m_listPane;
    QPointer<EditorPane> m_editorPane;
    QPointer<WelcomePane> m_welcome;
    std::optional<int> m_bodySection;
    bool m_scoped = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
