/*
 * Runs the content of the home window: makes the timeline, calendar, sidebar and editor
 * controllers from the services it is given, puts their panes into the window's places and keeps
 * the two sides in step. The window's layout holds the shared state, namely the section and the
 * open entry. A new open revision in it goes to the editor as a request, and the editor's answer
 * comes back through keepOpenEntryInStep. The listeners lead to updatePanes, which works out
 * afresh what every pane shows. fillParts hands the window its commands, start attaches the window
 * and builds the panes, and the destructor undoes this with the panes going first.
 */
#include "app/home/home_screen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/editor/editor_entry_handle.h"
#include "app/editor/editor_menus.h"
#include "app/editor/editor_page.h"
#include "app/editor/editor_screen.h"
#include "app/editor/entry_editor_controller.h"
#include "app/editor/photo_viewer_page.h"
#include "app/home/calendar_controller.h"
#include "app/home/calendar_pane.h"
#include "app/home/home_layout.h"
#include "app/home/home_panes.h"
#include "app/home/home_window.h"
#include "app/home/shortcut_list.h"
#include "app/home/sidebar_tags_controller.h"
#include "app/home/sidebar_view.h"
#include "app/home/timeline_controller.h"
#include "app/home/timeline_list_view.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_services.h"
#include "app/store/day_keys.h"
#include "component_qn/qn_scope.h"
#include "core/log.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_warm_up.h"

namespace qn {

namespace {

// A pane filling its place in the frame.
void fill(QWidget *place, QWidget *pane) {
    // The detail place is filled twice, with the editor pane and the welcome, so the second call
    // must reuse the first one's layout: Qt refuses a second layout on a widget. The cast holds as
    // long as any layout already on a place is a QVBoxLayout.
    auto *layout =
        place->layout() ? static_cast<QVBoxLayout *>(place->layout()) : new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pane);
}

} // namespace

// The editor's side of the check before a sign-out: the viewer closes, nothing stays
// selected, and the editor lets go of its entry.
class HomeScreen::CloseHookHost final : public EditorCloseHookHost {
public:
    explicit CloseHookHost(HomeScreen &screen)
        : m_screen(screen) {}
    bool isHomeShown() const override { return m_screen.m_home != nullptr; }
    void closePhotoViewer() override {
        if (EditorScreen *screen = m_screen.editorScreen())
            screen->closePhotoViewer();
    }
    void clearSelection() override {
        // The selection is cleared in the layout rather than in the editor, so the request reaches
        // the editor by the same route as any other change of the open entry.
        if (m_screen.m_home)
            m_screen.m_home->layout().openEntry(std::nullopt);
    }
    std::int64_t openRevision() const override {
        // The editor's requests carry this same number, so a caller can compare the two.
        return m_screen.m_home ? m_screen.m_home->layout().openRevision() : 0;
    }

private:
    HomeScreen &m_screen;
};

HomeScreen::HomeScreen(HomeScreenParts services)
    : m_services(std::move(services))
    , m_closeHookHost(std::make_unique<CloseHookHost>(*this)) {
    m_timeline = m_services.makeTimeline();
    m_calendar = m_services.makeCalendar();
    m_sidebarTags = m_services.makeSidebarTags();
    // Shared, because the tasks started by flushEditor and by the destructor keep a share of their
    // own and may finish after the screen is gone.
    m_editor = std::shared_ptr<EntryEditorController>(m_services.makeEditor());
    m_editorHandle = std::make_unique<EditorEntryHandle>(*m_editor);
}

// Watches every paint until one comes with the start view read: that frame is the full
// one, and what waits for it runs after it, once.
class HomeScreen::FullFrameWatch : public QObject {
public:
    explicit FullFrameWatch(HomeScreen &screen)
        : m_screen(screen) {
        // Installed on the application because every widget gets its own paint event, and the one
        // that completes the view may come from any pane.
        qApp->installEventFilter(this);
        // A window that starts hidden paints nothing; what waits for the frame runs all
        // the same.
        QTimer::singleShot(kLatestMs, this, [this] { fire(); });
    }

    void add(std::function<void()> done) { m_done.push_back(std::move(done)); }

    bool eventFilter(QObject *watched, QEvent *event) override {
        // One check is enough once a frame has shown everything: the rest of its paints
        // would each queue a check of their own.
        if (event->type() != QEvent::Paint || m_fired || m_checking || !m_screen.m_home)
            return false;
        // The application's filter sees the events of all objects and windows, so paints of other
        // windows, such as a dialog, are dropped here.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_screen.m_home->window() || !m_screen.startViewRead())
            return false;
        // After the rest of this frame's paints, and after the repaints already asked for:
        // the read's own repaint (the rows or the month just read) may still be queued for
        // the next frame, and what waits for the full frame would otherwise go first.
        m_checking = true;
        // The watch is the timer's context, so destroying the watch also drops a check still
        // queued.
        QTimer::singleShot(0, this, [this] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            fire();
        });
        return false;
    }

private:
    // Counted from the making of the watch: if no paint has passed the check by then, the
    // callbacks run anyway.
    static constexpr int kLatestMs = 2000;

    void fire() {
        // Both the check after a paint and the latest-time timer can end here; the exchange lets
        // the first one through and turns the second away.
        if (std::exchange(m_fired, true))
            return;
        qApp->removeEventFilter(this);
        // Set before the callbacks run, so a whenFullFrameDrawn call made from inside one of them
        // queues its work on the event loop instead of adding to a finished watch.
        m_screen.m_fullFrameDrawn = true;
        // A callback may add another; it runs too.
        for (std::size_t i = 0; i < m_done.size(); ++i)
            std::exchange(m_done[i], nullptr)();
        // Each callback was moved out of its slot before being called, so a vector that grew
        // meanwhile did not move a function while it was running.
        m_done.clear();
    }

    HomeScreen &m_screen;
    std::vector<std::function<void()>> m_done;
    bool m_fired = false;
    bool m_checking = false;
};

// Tells whether the first view has its data, so that a paint from now on can show it whole. It
// only reads state, and is asked again on paints until it holds.
bool HomeScreen::startViewRead() const {
    // The footer's count is on screen too.
    if (!m_home || !m_sidebarTags->state().loaded || m_home->entryCountPending())
        return false;
    if (m_home->layout().section() == HomeSection::calendar) {
        const CalendarState &c = m_calendar->state();
        // Both reads must match what is chosen now. With the month already on May and the moods
        // still those of April this is false, even if the selected day has been loaded.
        return c.moodsMonth == c.month && c.loadedDay == c.selectedDay;
    }
    // Any status past initial will do, not just ready, so a read that ends otherwise does not hold
    // the callbacks back until the time limit.
    return m_timeline->state().status != TimelineListStatus::initial;
}

// The callback never runs inside this call, even when the frame is already drawn, so callers can
// rely on the same order in both cases. It is dropped if the screen is destroyed first.
void HomeScreen::whenFullFrameDrawn(std::function<void()> done) {
    if (m_fullFrameDrawn) {
        QTimer::singleShot(0, this, std::move(done));
        return;
    }
    if (!m_fullFrameWatch)
        m_fullFrameWatch = std::make_unique<FullFrameWatch>(*this);
    m_fullFrameWatch->add(std::move(done));
}

HomeScreen::~HomeScreen() {
    *m_alive = false;
    // The watch refers back to the screen and listens on the whole application, so it goes before
    // the state it reads is taken apart.
    m_fullFrameWatch.reset();
    // Panes first: they listen to the controllers below.
    delete m_sidebarView.data();
    // The panes sit under the window's places and may have gone with the window already; the
    // pointer is then null and the delete does nothing.
    delete m_listPane.data();
    delete m_editorPane.data();
    delete m_welcome.data();
    // The window was given a plain pointer to a handle this screen owns, so it has to let go of it
    // before the handle is destroyed.
    if (m_home)
        m_home->setEditorHandle(nullptr);
    // QObject would drop these connections itself, but only after this class's members are gone;
    // cutting them here keeps the listeners from running in between.
    QObject::disconnect(m_focusListener);
    QObject::disconnect(m_layoutListener);
    QObject::disconnect(m_rebuiltListener);
    m_timelineStates.cancel();
    m_timeline->close();
    m_calendar->close();
    m_sidebarTags->close();
    // A hook is removed only if start registered it; a screen that was never started has none.
    if (m_flushHook && m_services.closeController)
        m_services.closeController->removeFlushHook(*m_flushHook);
    m_signedIn.cancel();
    if (m_signOutCheck && m_services.removeSignOutCheck)
        m_services.removeSignOutCheck(*m_signOutCheck);
    m_weekStart.cancel();
    m_editorStates.cancel();
    // Not awaited: the task keeps the editor until it has written what is left.
    [](std::shared_ptr<EntryEditorController> editor) -> QCoro::Task<> {
        // The editor comes in as a parameter, which the coroutine copies into its own frame. A
        // capture would die with the temporary lambda at the first suspension.
        co_await editor->closeEditor();
    }(m_editor);
}

// Fills in the commands the window calls back into. Those holding a plain controller pointer must
// not be called after the screen is destroyed; those going through the guarded pointer do nothing
// by then.
void HomeScreen::fillParts(HomeWindowParts &deps) {
    CalendarController *calendar = m_calendar.get();
    TimelineController *timeline = m_timeline.get();
    EntryEditorController *editor = m_editor.get();
    deps.calendarSelectedDay = [calendar]() -> std::optional<QDate> {
        return calendar->state().selectedDay;
    };
    deps.selectTimelineTag = [timeline](std::optional<std::int64_t> id) {
        timeline->add(TimelineTagSelected{id});
    };
    // This one starts the write and returns at once; the hook below is for callers that must wait
    // for the write to finish.
    deps.flushEditor = [editor] {
        [](EntryEditorController *e) -> QCoro::Task<> { co_await e->flushEditor(); }(editor);
    };
    deps.flushEditorAndWait = m_editor->flushHook();
    QPointer<HomeScreen> self(this);
    deps.focusEditor = [self] {
        if (self && self->m_editorPane)
            self->m_editorPane->focusEditor();
    };
    deps.addDroppedFiles = [self](const std::vector<DtDroppedFile> &files) {
        EditorScreen *screen = self ? self->editorScreen() : nullptr;
        if (!screen)
            return;
        [](QPointer<EditorScreen> target, std::vector<DtDroppedFile> items) -> QCoro::Task<> {
            // The files were copied into the coroutine's frame, since the caller's reference need
            // not outlive the first suspension.
            if (target)
                co_await target->photoActions().addDroppedFiles(target, std::move(items));
        }(screen, files);
    };
    // The Entry menu and its keys act on the open entry through the editor.
    deps.services.setMood = [self](std::optional<QnMood> mood) {
        if (self)
            setEditorMood(*self->m_editor, mood);
    };
    // Turns a method of the editor screen into a command. The screen is looked up at each use,
    // because the page may not exist yet when the commands are filled in; asking for it makes it.
    auto onScreen = [self](void (EditorScreen::*open)()) -> HomeCommand {
        return [self, open] {
            if (EditorScreen *screen = self ? self->editorScreen() : nullptr)
                (screen->*open)();
        };
    };
    deps.services.addPhotos = onScreen(&EditorScreen::addPhotosFromMenu);
    deps.services.dayAndTime = onScreen(&EditorScreen::openDayTime);
    deps.services.question = onScreen(&EditorScreen::openQuestion);
    deps.services.tags = onScreen(&EditorScreen::openTags);
    // With no text focused, Paste adds the clipboard's files or image as photos.
    deps.services.paste = [self] {
        EditorScreen *screen = self ? self->editorScreen() : nullptr;
        if (!screen)
            return;
        [](QPointer<EditorScreen> target) -> QCoro::Task<> {
            if (target)
                co_await target->photoActions().pasteIntoEditor(target, false, {});
        }(screen);
    };
    deps.services.today = [self] {
        if (self)
            self->goToToday();
    };
    deps.services.previousEntry = [self] {
        // The task is dropped on purpose: a QCoro task starts at once and runs on without being
        // held. False steps to the older entry, true to the newer one.
        if (self)
            self->moveToAdjacentEntry(false);
    };
    deps.services.nextEntry = [self] {
        if (self)
            self->moveToAdjacentEntry(true);
    };
}

// Attaches the screen to its window. The panes must be built before the closing sendOpenRequest
// and updatePanes, and the listeners are in place by then, so later changes reach the panes by
// themselves.
void HomeScreen::start(HomeWindow &home) {
    // Set first, since most methods here return early without a window.
    m_home = &home;
    HomeLayout &layout = home.layout();
    // The journal is counted by the frame on every change; the panes follow the count.
    home.onEntryCountChanged = [this] { updatePanes(); };
    QPointer<HomeScreen> self(this);
    m_focusListener =
        connect(qApp, &QApplication::focusChanged, this, [self](QWidget *, QWidget *now) {
            // A non-null receiver means the focus merely moved between widgets, which needs no
            // help.
            if (!self || !self->m_home || now)
                return;
            // The focus fell back to nothing: the window's own focus takes the keys.
            QTimer::singleShot(0, self, [self] {
                // Checked again a turn later, because focus can pass through nothing on its way to
                // another widget, and it is also lost when the window stops being active. Taking
                // it back in either case would steal it.
                if (self && self->m_home && !QApplication::focusWidget() &&
                    self->m_home->isActiveWindow())
                    self->m_home->focusArea()->setFocus(Qt::OtherFocusReason);
            });
        });
    // Fires on every layout change, also those that leave the open entry alone; sendOpenRequest
    // sorts these out by the revision.
    m_layoutListener = connect(&layout, &HomeLayout::changed, this, [this] {
        sendOpenRequest();
        updatePanes();
    });
    m_timeline->add(TimelineStarted{});
    // Without a week-start service the calendar begins with the type's default value.
    m_calendar->add(
        CalendarStarted{m_services.weekStart ? m_services.weekStart() : QnWeekFirstDay{}});
    m_sidebarTags->add(SidebarTagsStarted{});
    if (m_services.closeController)
        m_flushHook = m_services.closeController->addFlushHook(m_editor->flushHook());
    // A sign-in or sign-out changes the commands, the status chips and the welcome.
    if (m_services.watchSignedIn)
        m_signedIn = m_services.watchSignedIn([self] {
            if (!self || !self->m_home)
                return;
            self->m_home->rebuild();
            if (self->m_welcome && self->m_services.signedIn)
                self->m_welcome->setSignInShown(!self->m_services.signedIn());
            self->updatePanes();
        });
    if (m_services.addSignOutCheck)
        m_signOutCheck = m_services.addSignOutCheck(m_editor->closeHook(*m_closeHookHost));
    if (m_services.watchWeekStart)
        m_weekStart = m_services.watchWeekStart([self](QnWeekFirstDay weekStart) {
            if (self)
                self->m_calendar->add(CalendarWeekStartChanged{weekStart});
        });
    m_editorStates = m_editor->listen([self](const EntryEditorState &state) {
        if (!self)
            return;
        // The layout is brought into step first, because updatePanes reads the open entry and the
        // new-entry request from it.
        self->keepOpenEntryInStep(state);
        self->updatePanes();
        if (self->m_home)
            self->m_home->editorStateChanged();
    });
    m_timelineStates = m_timeline->listen([self](const TimelineState &) {
        if (self)
            self->updatePanes();
    });
    home.setEditorHandle(m_editorHandle.get());
    // Keys pressed while the window itself has the focus come through this filter to
    // handleHomeKey.
    home.focusArea()->installEventFilter(this);
    m_rebuiltListener = connect(&home, &HomeWindow::rebuilt, this, [this] {
        // Placed under the root at last: the panes take its catalogues and palette.
        if (!m_scoped && m_home && appLocalizationsOf(m_home)) {
            m_scoped = true;
            for (QWidget *pane :
                 {static_cast<QWidget *>(m_sidebarView), static_cast<QWidget *>(m_listPane),
                  static_cast<QWidget *>(m_editorPane), static_cast<QWidget *>(m_welcome)})
                broadcastScopeChange(pane);
        }
        updatePanes();
    });
    buildPanes();
    // If the texts can be reached already, the panes were built in their scope and the rebuilt
    // listener has nothing to broadcast.
    m_scoped = appLocalizationsOf(&home) != nullptr;
    // Covers an entry or a new one that the layout already held before its changes were listened
    // to.
    sendOpenRequest();
    updatePanes();
    // Otherwise the page is made once the window's first frame has painted.
    if (!m_editorPane->page()) {
        // Only one of the two is visible, and which one depends on the journal, so both are
        // watched for the first paint.
        m_welcome->installEventFilter(this);
        m_editorPane->installEventFilter(this);
    }
}

// Makes the page if there is none yet, so asking has a cost. Null when there is no editor pane, or
// when the page made holds no EditorScreen.
EditorScreen *HomeScreen::editorScreen() const {
    return m_editorPane && m_editorPane->ensurePage() ? m_editorPane->findChild<EditorScreen *>()
                                                      : nullptr;
}

// The task holds its own share of the editor, so the write can finish even if the screen goes away
// first.
void HomeScreen::flushEditor() {
    [](std::shared_ptr<EntryEditorController> e) -> QCoro::Task<> {
        co_await e->flushEditor();
    }(m_editor);
}

// Passes the layout's open entry to the editor, once per revision. If revision 7 was sent and the
// layout then changes only its text scale, the revision is still 7 and nothing is sent.
void HomeScreen::sendOpenRequest() {
    if (!m_home)
        return;
    const HomeLayout &layout = m_home->layout();
    if (layout.openRevision() == m_lastOpenRevision)
        return;
    // Noted before the event is added, so a layout change raised while the editor handles it does
    // not send the same request again.
    m_lastOpenRevision = layout.openRevision();
    const auto request = layout.newEntryRequest();
    // The request is an existing entry, a new entry with or without a day, or neither, which
    // leaves nothing open. The revision returns in the editor's state as its requestSerial.
    m_editor->add(OpenEntryRequested{layout.openEntryId(), request.has_value(),
                                     request ? request->day : std::nullopt, m_lastOpenRevision});
}

// The way back from the editor to the layout, for instance when a new entry has been written and
// has an id.
void HomeScreen::keepOpenEntryInStep(const EntryEditorState &state) {
    if (!m_home)
        return;
    HomeLayout &layout = m_home->layout();
    // An answer to an older request is ignored: with the layout at revision 8, a state for 7 would
    // otherwise bring back the entry the user has just left.
    if (state.requestSerial != layout.openRevision() || state.status == EntryEditorStatus::loading)
        return;
    // Stays empty for every settled status other than ready, so an entry that is gone is no longer
    // selected in the layout.
    std::optional<std::int64_t> open;
    if (state.status == EntryEditorStatus::ready) {
        if (!state.entryId)
            return; // a new entry not written yet changes nothing
        open = state.entryId;
    }
    // A pending new-entry request counts as a difference too. After its first write the layout
    // still has no open id while the editor reports, say, 42, and the layout then follows to 42.
    if (open != layout.openEntryId() || layout.newEntryRequest())
        layout.followEditor(open);
}

void HomeScreen::buildPanes() {
    HomeWindow &home = *m_home;
    SidebarView::Callbacks sidebar;
    QPointer<HomeWindow> window(&home);
    sidebar.onSectionSelected = [window](HomeSection s) {
        if (window)
            window->showSection(s);
    };
    sidebar.onTagSelected = [window](std::int64_t id) {
        if (window)
            window->showTag(id);
    };
    sidebar.onOpenSettings = m_services.openSettings;
    sidebar.onOpenAccount = m_services.openAccount;
    sidebar.makeFooter = m_services.makeAccountCard;
    m_sidebarView = new SidebarView(*m_sidebarTags, sidebar, home.sidebarPlace());
    fill(home.sidebarPlace(), m_sidebarView);

    m_listPane = new ListPaneFrame(home.listPlace());
    fill(home.listPlace(), m_listPane);
    HomeLayout *layout = &home.layout();
    EntryEditorController *editor = m_editor.get();
    // Run later by the editor pane, when the page is first needed. It keeps plain pointers to the
    // editor and the layout, so the pane must not outlive them.
    auto makePage = [make = m_services.makeEditorPage, editor, layout](QWidget *parent) {
        QWidget *page = make(*editor, parent);
        // The editor's text follows the layout's scale from the start and on every change.
        EditorPage *editorPage = qobject_cast<EditorPage *>(page);
        // The service may return the editor page itself or a screen that contains one. For any
        // other widget the text scale is left alone.
        if (!editorPage)
            if (auto *screen = qobject_cast<EditorScreen *>(page))
                editorPage = screen->page();
        if (editorPage) {
            auto applyScale = [editorPage, layout] {
                editorPage->setEditorTextScale(layout->editorTextScale());
            };
            applyScale();
            // Tied to the editor page, so the connection ends with it.
            connect(layout, &HomeLayout::changed, editorPage, applyScale);
        }
        return page;
    };
    m_editorPane = new EditorPane(makePage, home.detailPlace());
    fill(home.detailPlace(), m_editorPane);
    QPointer<HomeScreen> self(this);
    m_welcome = new WelcomePane(
        [window] {
            if (window)
                window->newEntry();
        },
        m_services.signedIn ? m_services.signIn : std::function<void()>{}, home.detailPlace());
    // The sign-in callback is passed on only when the signed-in state can be asked for; otherwise
    // the pane gets an empty one.
    m_welcome->setSignInShown(!m_services.signedIn || !m_services.signedIn());
    m_welcome->setObjectName(QStringLiteral("welcome"));
    fill(home.detailPlace(), m_welcome);
    // Hidden until updatePanes has decided between it and the editor pane, which share one place.
    m_welcome->hide();
}

SidebarView *HomeScreen::sidebarView() const {
    return m_sidebarView;
}
ListPaneFrame *HomeScreen::listPane() const {
    return m_listPane;
}
EditorPane *HomeScreen::editorPane() const {
    return m_editorPane;
}
WelcomePane *HomeScreen::welcomePane() const {
    return m_welcome;
}

// Null while the calendar is the list's body, so callers have to check even when the list pane
// exists.
TimelineListView *HomeScreen::timelineView() const {
    return m_listPane ? qobject_cast<TimelineListView *>(m_listPane->body()) : nullptr;
}

CalendarPane *HomeScreen::calendarPane() const {
    return m_listPane ? qobject_cast<CalendarPane *>(m_listPane->body()) : nullptr;
}

// Runs on every updatePanes but swaps the body only when the section differs, so a scrolled list
// stays as it is. The swap deletes the old body, so pointers to it must not be kept. The caller
// has checked the window and the list pane.
void HomeScreen::showListBody() {
    HomeLayout &layout = m_home->layout();
    const int section = static_cast<int>(layout.section());
    if (m_bodySection == section)
        return;
    m_bodySection = section;
    // Switching sections gives the list a fresh pane; the timeline's search words come back from
    // its filter.
    if (layout.section() == HomeSection::timeline)
        m_listPane->setBody(new TimelineListView(*m_timeline, layout, m_listPane));
    else
        m_listPane->setBody(new CalendarPane(*m_calendar, layout, m_listPane));
}

// Derives everything from the current states and keeps no steps of its own, so it can be called
// from any listener, in any order and repeatedly.
void HomeScreen::updatePanes() {
    if (!m_home || !m_listPane)
        return;
    HomeWindow &home = *m_home;
    HomeLayout &layout = home.layout();
    const auto app = appLocalizationsOf(&home);
    showListBody();

    const double width = home.contentWidth();
    const bool wide = layout.hasRoomForList(width);
    // The list stands beside the editor only when it is wanted and fits. In a narrow window a
    // visible list is not shown by that alone; it takes a peek.
    const bool beside = layout.listVisible() && wide;
    const bool peek = !wide && layout.listPeek();
    const bool listShown = beside || peek;
    const HomeCommands commands = home.buildHomeCommands();
    PaneToggles toggles;
    toggles.sidebarVisible = home.sidebarVisible();
    toggles.listShown = listShown;
    toggles.toggleSidebar = commands.toggleSidebar;
    toggles.toggleList = commands.toggleList;

    // The list pane's title: the filtered tag's name, else the section's.
    const TimelineState &t = m_timeline->state();
    QString title;
    // Before the window is under its root there are no texts and the title stays empty; the
    // rebuilt listener calls again once there are.
    if (app) {
        title = layout.section() == HomeSection::calendar ? app->calendar() : app->timeline();
        if (layout.section() == HomeSection::timeline && t.filter.tagId)
            for (const Tag &tag : *t.tags)
                if (tag.id == *t.filter.tagId)
                    title = tag.name;
    }
    PaneToggles listToggles = toggles;
    // The sidebar toggle sits in the leftmost fixed header: the list's when it stands beside the
    // editor, else the editor's or the welcome's. A peeking list carries the list toggle instead.
    listToggles.showSidebarToggle = beside;
    m_listPane->header()->setInputs(listToggles, peek, title);
    m_listPane->setObjectName(peek ? QStringLiteral("window-list-peek")
                                   : QStringLiteral("window-list-pane"));
    const bool signedIn = m_services.signedIn && m_services.signedIn();
    // The filtered count is given only when the day index belongs to the current filter. With 12
    // of 340 entries matching, the chips get both numbers; while the index is behind, they get 340
    // alone rather than an outdated match count.
    const std::optional<std::int64_t> filtered =
        layout.section() == HomeSection::timeline && isFilterActive(t.filter) &&
                t.status == TimelineListStatus::ready && t.dayIndexCurrent
            ? std::optional<std::int64_t>(t.dayIndex.total)
            : std::nullopt;
    m_listPane->chips()->setInputs(home.entryCount(), filtered, signedIn);

    PaneToggles editorToggles = toggles;
    editorToggles.showSidebarToggle = !beside;
    m_editorPane->header()->setInputs(editorToggles, true, QString());

    // An empty journal with nothing in the editor: the welcome column alone.
    const auto status = m_editor->state().status;
    // An uncounted journal has an empty optional, which does not equal 0, so the welcome does not
    // flash up before the count is known.
    const bool welcome = home.entryCount() == 0 && status != EntryEditorStatus::ready &&
                         status != EntryEditorStatus::gone && !layout.newEntryRequest();
    home.setWelcome(welcome);
    // The page waits for what it would show: an entry, a new one, or the invitation to
    // write once the journal is counted and not empty. Until then the pane is its header.
    if (!welcome && (home.entryCount().has_value() || layout.openEntryId() ||
                     layout.newEntryRequest() || status != EntryEditorStatus::none))
        m_editorPane->ensurePage();
    m_welcome->setVisible(welcome);
    m_editorPane->setVisible(!welcome);
    if (welcome) {
        PaneToggles welcomeToggles = toggles;
        welcomeToggles.showSidebarToggle = true;
        m_welcome->header()->setInputs(welcomeToggles, false, app ? app->journal() : QString());
        m_welcome->chips()->setInputs(home.entryCount(), std::nullopt, signedIn);
    }
    if (m_sidebarView)
        m_sidebarView->setInputs(layout.section(), t.filter.tagId);
}

void HomeScreen::goToToday() {
    if (!m_home)
        return;
    if (m_home->layout().section() == HomeSection::timeline) {
        // The timeline has its newest entries at the top, so scrolling there is enough; the
        // calendar has to select the day itself.
        if (TimelineListView *view = timelineView())
            view->list()->verticalScrollBar()->setValue(0);
    } else {
        m_calendar->add(CalendarTodayRequested{});
    }
}

// Opens the neighbour of the open entry by asking the store for a page of one entry next to it, so
// it also works at the edge of the loaded rows. With nothing open, either direction opens the
// first entry of the current list.
QCoro::Task<> HomeScreen::moveToAdjacentEntry(bool newer) {
    if (!m_home)
        co_return;
    // A copy of the shared flag outlives the screen. After each co_await it must be tested before
    // any member is touched, since the screen may be gone.
    auto alive = m_alive;
    HomeLayout &layout = m_home->layout();
    const auto openId = layout.openEntryId();
    const bool timelineSection = layout.section() == HomeSection::timeline;
    try {
        if (!openId) {
            const auto &loaded = *m_timeline->state().entries;
            const auto &ofDay = *m_calendar->state().dayEntries;
            if (timelineSection ? !loaded.empty() : !ofDay.empty())
                layout.openEntry(timelineSection ? loaded.front().entry.id
                                                 : ofDay.front().entry.id);
            co_return;
        }
        std::optional<LocalDateTime> at;
        const EntryEditorState &editor = m_editor->state();
        // The draft's time goes before the stored one, as it may have been changed and not yet
        // written; it also spares a read.
        if (editor.entryId == openId && editor.draft) {
            at = editor.draft->entryAt;
        } else if (m_services.loadEntry) {
            auto loading = m_services.loadEntry(*openId);
            const auto found = co_await std::move(loading);
            if (!*alive)
                co_return;
            if (found)
                at = found->entry.entryAt;
        }
        if (!at || !m_services.loadEntriesPage)
            co_return;
        EntryPageRequest request;
        request.limit = 1;
        // In the timeline the step stays within the filter, so it lands on a row the list can
        // show. In the calendar it goes through all entries and can cross into another day.
        request.filter = timelineSection ? m_timeline->state().filter : EntryFilter{};
        // The id goes with the time because two entries can share the same moment.
        const EntryCursor cursor{*at, *openId};
        // Before and after follow the list's order, newest first: the newer neighbour comes before
        // the cursor.
        if (newer)
            request.before = cursor;
        else
            request.after = cursor;
        auto paging = m_services.loadEntriesPage(request);
        const EntryPage page = co_await std::move(paging);
        // If another entry was opened while the page loaded, the result is dropped, so that the
        // user is not pulled away from it. An empty page means the end has been reached.
        if (!*alive || !m_home || page.entries.empty() || m_home->layout().openEntryId() != openId)
            co_return;
        const EntryWithDetails &found = page.entries.front();
        if (timelineSection) {
            // A negative index means the entry is beyond the rows read so far, so the timeline is
            // asked for more.
            if (m_timeline->state().indexOfEntry(found.entry.id) < 0)
                m_timeline->add(TimelineNextPageRequested{});
        } else {
            // The found entry may belong to another day, so that day is selected to have the entry
            // in the calendar's list.
            m_calendar->add(
                CalendarDaySelected{QDateTime(parseDayKey(found.entry.dayKey), QTime(0, 0))});
        }
        m_home->layout().openEntry(found.entry.id);
    } catch (...) {
        // Nobody awaits this task, so a failure ends in the log. No member is used here, as the
        // screen may already be gone.
        logError("janela: falha ao andar entre as entradas: ", std::current_exception());
    }
}

// Gives keys to the list when the window itself has the focus, and returns true if the key was
// used. The focus then moves into the list or calendar, which gets the following keys directly.
bool HomeScreen::handleHomeKey(const QKeyEvent *event) {
    if (!m_home || QApplication::focusWidget() != m_home->focusArea())
        return false;
    if (m_home->layout().section() == HomeSection::timeline) {
        TimelineListView *view = timelineView();
        if (!view || !view->handleTimelineKey(event))
            return false;
        view->list()->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Combinations with these modifiers are left to shortcuts; Shift alone does not stop a key.
    if (event->type() != QEvent::KeyPress ||
        (event->modifiers() & (Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // Steps are plain day counts and cross month ends: from 31 January, Right gives 1 February and
    // Down gives 7 February.
    const QDate selected = m_calendar->state().selectedDay;
    std::optional<QDate> day;
    switch (event->key()) {
    case Qt::Key_Left:
        day = selected.addDays(-1);
        break;
    case Qt::Key_Right:
        day = selected.addDays(1);
        break;
    case Qt::Key_Up:
        day = selected.addDays(-7);
        break;
    case Qt::Key_Down:
        day = selected.addDays(7);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Steps the month and leaves the day empty, so no day selection is sent below.
        m_calendar->add(CalendarMonthStepped{event->key() == Qt::Key_PageUp ? -1 : 1});
        break;
    default:
        return false;
    }
    if (day)
        m_calendar->add(CalendarDaySelected{QDateTime(*day, QTime(0, 0))});
    if (CalendarPane *pane = calendarPane())
        pane->focusArea()->setFocus(Qt::OtherFocusReason);
    return true;
}

void HomeScreen::warmUpForDialogs() {
    if (!m_home)
        return;
    // The window's first frame is up: what a dialog's first frame would wait for is
    // readied in slices between the window's own events.
    QWidget *window = m_home;
    std::vector<IdleStep> steps = kitFontWarmUpSteps(window);
    for (IdleStep &step : dialogShadowWarmUpSteps(window))
        steps.push_back(std::move(step));
    for (IdleStep &step : shortcutListWarmUpSteps(window))
        steps.push_back(std::move(step));
    for (IdleStep &step : fileDialogWarmUpSteps())
        steps.push_back(std::move(step));
    // The steps run later, in idle moments, when the window may have been closed.
    QPointer<QWidget> guard(window);
    steps.push_back([guard] {
        if (guard)
            DtOverlayHost::of(guard)->prepareBackdrop();
    });
    runIdleSteps(this, std::move(steps));
}

bool HomeScreen::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == m_welcome || watched == m_editorPane) && event->type() == QEvent::Paint) {
        // Both filters go at the first paint of either pane, so the work below is queued once.
        m_welcome->removeEventFilter(this);
        m_editorPane->removeEventFilter(this);
        // Deferred so that the page is not built inside the paint it is meant to follow. The paint
        // itself is passed on as usual.
        QTimer::singleShot(0, this, [this] {
            if (m_editorPane)
                m_editorPane->ensurePage();
            whenFullFrameDrawn([this] { warmUpForDialogs(); });
        });
    }
    if (m_home && watched == m_home->focusArea() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Escape is not offered to the list and passes on to the window's own handling.
        if (key->key() != Qt::Key_Escape && handleHomeKey(key))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qn
