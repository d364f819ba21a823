#include "app/home/home_window.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/editor/entry_actions.h"
#include "app/home/home_menu_bar.h"
#include "app/home/shortcut_list.h"
#include "app/home/sidebar_view.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_delegates.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "app/settings/settings_store.h"
#include "app/shell/pane_layout_controller.h"
#include "app/shell/window_close_controller.h"
#include "app/shell/window_controller.h"
#include "app/store/entry_use_cases.h"
#include "component_qn/design_tokens.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "component_qn/qn_scope.h"
#include "core/log.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_drop_zone.h"
#include "desktop_qn/dt_focus_order.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_menu_bar.h"
#include "desktop_qn/dt_shortcut_manager.h"
#include "desktop_qn/dt_title_bar_area.h"
#include "desktop_qn/dt_toast.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {

// The window as the entry actions see it. Shared with every running action, so
// an action that outlives the window finds it gone instead of a dangling view.
class HomeWindow::EntryBridge final : public EntryActionsView, public EntryEditorHandle {
public:
    explicit EntryBridge(HomeWindow *window)
        : m_window(window) {}

    // Until the editor takes its place, no entry is open in the window.
    EntryEditorStatus status() const override {
        return m_editor ? m_editor->status() : EntryEditorStatus::none;
    }
    std::optional<std::int64_t> entryId() const override {
        return m_editor ? m_editor->entryId() : std::nullopt;
    }
    std::optional<EntryDraft> draft() const override {
        return m_editor ? m_editor->draft() : std::nullopt;
    }
    QString currentTitle() const override {
        return m_editor ? m_editor->currentTitle() : QString();
    }
    QString currentText() const override { return m_editor ? m_editor->currentText() : QString(); }
    void requestDelete() override {
        if (m_editor)
            m_editor->requestDelete();
    }
    QCoro::Task<bool> requestDeleteAndWait() override {
        if (!m_editor)
            co_return false;
        co_return co_await m_editor->requestDeleteAndWait();
    }

    bool isShown() const override { return m_window && m_window->isVisible(); }
    // Cancel holds the focus and Enter never deletes.
    QCoro::Task<bool> confirmDeleteEntry() override {
        QPointer<HomeWindow> window = m_window;
        const auto app = window ? appLocalizationsOf(window) : nullptr;
        if (!window || !app)
            co_return false;
        auto asking = askBeforeDeleting(window, {.title = app->deleteThisEntry(),
                                                 .message = app->itsPhotosGoWith(),
                                                 .deleteLabel = app->delete_()});
        const bool confirmed = co_await std::move(asking);
        co_return confirmed &&window;
    }
    void showToast(ToastKind kind, const QString &message) override {
        if (!m_window)
            return;
        const DtToastKind shown = kind == ToastKind::success ? DtToastKind::success
                                  : kind == ToastKind::error ? DtToastKind::error
                                                             : DtToastKind::info;
        qn::showToast(m_window, message, shown);
    }
    void setClipboardText(const QString &text) override {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            throw std::runtime_error("no clipboard");
        clipboard->setText(text);
    }

    EntryActionTexts texts() const {
        const auto app = m_window ? appLocalizationsOf(m_window) : nullptr;
        if (!app)
            return {};
        return {app->entryDeleted(), app->couldntDeleteEntry(), app->thisEntryHasNo(),
                app->textCopied()};
    }
    EntryTextFormatter formatter() const {
        EntryTextFormatter f;
        const auto core = m_window ? quillnestCoreLocalizationsOf(m_window) : nullptr;
        if (core)
            f.entryDateLine = [core](const QString &day, const QString &time) {
                return core->dateTimeJoin(day, time);
            };
        if (core)
            f.localeName = core->localeName();
        f.now = QDateTime::currentDateTime();
        f.timeFormat = timeFormatOf(m_window);
        return f;
    }

    QPointer<HomeWindow> m_window;
    EntryEditorHandle *m_editor = nullptr;
};

namespace {

// A pane's place until the pane itself arrives: its surface and its edge.
class PanePlace final : public QWidget {
public:
    enum class Surface { panel, background };
    PanePlace(const QString &name, Surface surface, bool rightEdge, QWidget *parent)
        : QWidget(parent)
        , m_surface(surface)
        , m_rightEdge(rightEdge) {
        setObjectName(name);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemePalette palette = themePaletteOf(this);
        QPainter p(this);
        p.fillRect(rect(), m_surface == Surface::panel ? palette.panel : palette.background);
        if (m_rightEdge)
            p.fillRect(QRect(width() - 1, 0, 1, height()),
                       palette.highContrast ? palette.highContrastBorder() : palette.separator());
    }

private:
    Surface m_surface;
    bool m_rightEdge;
};

} // namespace

// Under the list while it lies over the editor in a narrow window, as a drawer does: an
// edge and a shadow along the list's side and the editor beside it dimmed, so the text
// that the list cuts reads as covered. A press on it closes the list.
class HomeWindow::PeekShade final : public QWidget {
public:
    PeekShade(std::function<void()> close, QWidget *parent)
        : QWidget(parent)
        , m_close(std::move(close)) {
        setObjectName(QStringLiteral("window-list-peek-shade"));
        hide();
    }
    // The list's width from the shade's left edge.
    void setListWidth(int width) {
        m_listWidth = width;
        update();
    }

protected:
    //  | list (drawn above) |1 px edge| shadow fading into the dimmed editor ... |
    void paintEvent(QPaintEvent *) override {
        const ThemePalette palette = themePaletteOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect beside(m_listWidth, 0, std::max(0, width() - m_listWidth), height());
        p.fillRect(beside, dialogBarrierColor(palette));
        p.save();
        p.setClipRect(beside);
        for (QnShadow shadow : popoverShadows(palette)) {
            // The shadow falls sideways, away from the list, along its full height.
            const double room = shadow.blurRadius;
            shadow.offset = QPointF(std::abs(shadow.offset.y()), 0);
            paintShadow(p, QRectF(-room, -room, m_listWidth + room, height() + 2 * room), 0,
                        shadow);
        }
        p.restore();
        p.fillRect(QRect(m_listWidth, 0, 1, height()),
                   palette.highContrast ? palette.highContrastBorder() : palette.separator());
    }
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        if (m_close)
            m_close();
    }

private:
    std::function<void()> m_close;
    int m_listWidth = 0;
};

HomeWindow::HomeWindow(HomeWindowParts deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps)) {
    setObjectName(QStringLiteral("home-frame"));
    // It fills all of itself with an opaque colour: Qt leaves what it covers out of the
    // fills of the widgets below, which would otherwise paint the window over again.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_bridge = std::make_shared<EntryBridge>(this);
    m_layout = std::make_unique<HomeLayout>(std::move(m_deps.settings), m_deps.startSection);

    m_actions.copyEntry = [this](QWidget *, std::int64_t id) {
        if (!m_deps.loadEntry)
            return;
        [](std::shared_ptr<EntryBridge> bridge, std::unique_ptr<LoadEntry> load,
           std::int64_t id) -> QCoro::Task<> {
            co_await copyEntryText(bridge.get(), bridge.get(), id, load.get(), bridge->formatter(),
                                   bridge->texts());
        }(m_bridge, m_deps.loadEntry(), id);
    };
    m_actions.requestDeleteEntry = [this](QWidget *, std::int64_t id) {
        if (!m_deps.deleteEntry)
            return;
        if (m_deps.flushEditor)
            m_deps.flushEditor();
        [](std::shared_ptr<EntryBridge> bridge, std::unique_ptr<DeleteEntry> remove,
           std::int64_t id) -> QCoro::Task<> {
            const bool deleted = co_await confirmDeleteEntry(bridge.get(), bridge.get(), id,
                                                             remove.get(), bridge->texts());
            if (bridge->m_window)
                emit bridge->m_window->deleteEntryEnded(id, deleted);
        }(m_bridge, m_deps.deleteEntry(), id);
    };
    m_actions.focusEditor = m_deps.focusEditor ? m_deps.focusEditor : [] {};
    m_actions.newEntry = [this](std::optional<QDate> day) { newEntry(day); };

    buildFrame();
    connect(m_layout.get(), &HomeLayout::changed, this, &HomeWindow::rebuild);
    if (m_deps.paneLayout) {
        QPointer<HomeWindow> self(this);
        m_paneSubscription = m_deps.paneLayout->changes().subscribe([self](const DtWindowLayout &) {
            if (self)
                self->rebuild();
        });
    }
    if (m_deps.watchJournal)
        m_deps.watchJournal(this, [this] { recount(); });
    if (m_deps.watchBackupBusy)
        m_deps.watchBackupBusy(this, [this] { backupBusyChanged(); });
    m_layout->loadHomeLayout();
    recount();
    rebuild();
}

HomeWindow::~HomeWindow() {
    // The screen's disposal still reads the layout and the panes.
    m_screen.reset();
    m_bridge->m_editor = nullptr;
    *m_alive = false;
    m_paneSubscription.cancel();
}

bool HomeWindow::sidebarVisible() const {
    return !m_deps.paneLayout || m_deps.paneLayout->layout().sidebarVisible;
}

void HomeWindow::attachScreen(std::unique_ptr<QObject> screen) {
    m_screen = std::move(screen);
}

void HomeWindow::setEditorHandle(EntryEditorHandle *editor) {
    m_bridge->m_editor = editor;
}

void HomeWindow::setWelcome(bool welcome) {
    if (welcome == m_welcome)
        return;
    m_welcome = welcome;
    layOutContent();
}

bool HomeWindow::editorIsReady() const {
    return m_bridge->status() == EntryEditorStatus::ready;
}

bool HomeWindow::titleBarHidden() const {
    return m_deps.window && m_deps.window->titleBarHidden();
}

HomeCommandInputs HomeWindow::commandInputs() const {
    HomeCommandInputs in;
    in.locked = m_deps.isLocked && m_deps.isLocked();
    in.entryCount =
        m_entryCount ? std::optional<int>(static_cast<int>(*m_entryCount)) : std::nullopt;
    in.editorIsReady = editorIsReady();
    in.backupBusy = m_deps.backupBusy && m_deps.backupBusy();
    in.lockEnabled = m_deps.lockEnabled && m_deps.lockEnabled();
    in.signedIn = m_deps.signedIn && m_deps.signedIn();
    in.editorTextScale = m_layout->editorTextScale();
    return in;
}

HomeCommand HomeWindow::afterEditorFlush(HomeCommand command) {
    if (!command)
        return {};
    QPointer<HomeWindow> self(this);
    return [self, command] {
        [](QPointer<HomeWindow> self, HomeCommand command) -> QCoro::Task<> {
            if (self && self->m_deps.flushEditorAndWait)
                co_await self->m_deps.flushEditorAndWait();
            else if (self && self->m_deps.flushEditor)
                self->m_deps.flushEditor();
            // Gone or locked meanwhile: the journal stays untouched.
            if (!self || (self->m_deps.isLocked && self->m_deps.isLocked()))
                co_return;
            command();
        }(self, command);
    };
}

HomeCommands HomeWindow::ownCommands() {
    // Commands served here; the others come with the rooms that serve them.
    HomeCommands c = m_deps.services;
    // A backup reads or rewrites the journal at once: the text just typed goes in first.
    c.exportBackup = afterEditorFlush(c.exportBackup);
    c.importBackup = afterEditorFlush(c.importBackup);
    // Settings open over the journal once the text just typed is written.
    c.settings = afterEditorFlush(c.settings);
    c.accountSettings = afterEditorFlush(c.accountSettings);
    c.signIn = afterEditorFlush(c.signIn);
    QPointer<HomeWindow> self(this);
    // The about dialog opens at once, also over the lock; the text just typed is saved
    // on its way.
    if (HomeCommand open = c.about)
        c.about = [self, open] {
            if (self && self->m_deps.flushEditor)
                self->m_deps.flushEditor();
            open();
        };
    // So do the release notes.
    if (HomeCommand open = c.releaseNotes)
        c.releaseNotes = [self, open] {
            if (self && self->m_deps.flushEditor)
                self->m_deps.flushEditor();
            open();
        };
    auto guarded = [self](void (*body)(HomeWindow &)) -> HomeCommand {
        return [self, body] {
            if (self)
                body(*self);
        };
    };
    if (m_deps.closeController) {
        WindowCloseController *close = m_deps.closeController;
        c.quit = [close] { close->quitApp(); };
        c.showMainWindow = [close] { close->showMainWindow(); };
    }
    if (m_deps.window) {
        WindowController *window = m_deps.window;
        c.closeWindow = [window] { window->closeMainWindow(); };
        c.fullScreen = [window] { window->toggleFullScreen(); };
    }
    c.newEntry = guarded([](HomeWindow &w) { w.newEntry(); });
    c.find = guarded([](HomeWindow &w) { w.find(); });
    c.showCalendar = guarded([](HomeWindow &w) { w.showSection(HomeSection::calendar); });
    c.showTimeline = guarded([](HomeWindow &w) { w.showSection(HomeSection::timeline); });
    if (m_deps.paneLayout)
        c.toggleSidebar = [pane = m_deps.paneLayout] {
            pane->setSidebarVisible(!pane->layout().sidebarVisible);
        };
    c.toggleList = guarded([](HomeWindow &w) {
        w.m_layout->toggleList(w.m_layout->hasRoomForList(w.m_contentWidth));
    });
    c.zoomIn = guarded([](HomeWindow &w) { w.m_layout->stepEditorTextScale(1); });
    c.zoomOut = guarded([](HomeWindow &w) { w.m_layout->stepEditorTextScale(-1); });
    c.actualSize = guarded([](HomeWindow &w) { w.m_layout->setEditorTextScale(1.0); });
    c.keyboardShortcuts = guarded([](HomeWindow &w) {
        if (w.m_deps.flushEditor)
            w.m_deps.flushEditor();
        showKeyboardShortcuts(&w, w.m_deps.lockEnabled && w.m_deps.lockEnabled());
    });
    if (m_deps.loadEntry && !c.copyEntry)
        c.copyEntry = guarded([](HomeWindow &w) {
            if (w.m_actions.copyEntry && w.m_bridge->entryId())
                w.m_actions.copyEntry(&w, *w.m_bridge->entryId());
        });
    // With no text focused, Copy copies the open entry as text.
    if (!c.copy)
        c.copy = c.copyEntry;
    if (m_deps.deleteEntry && !c.deleteEntry)
        c.deleteEntry = guarded([](HomeWindow &w) {
            if (w.m_actions.requestDeleteEntry && w.m_bridge->entryId())
                w.m_actions.requestDeleteEntry(&w, *w.m_bridge->entryId());
        });
    return c;
}

HomeCommands HomeWindow::buildHomeCommands() const {
    return qn::buildHomeCommands(commandInputs(), const_cast<HomeWindow *>(this)->ownCommands());
}

void HomeWindow::newEntry(std::optional<QDate> day) {
    if (!day && m_layout->section() == HomeSection::calendar && m_deps.calendarSelectedDay)
        day = m_deps.calendarSelectedDay();
    m_layout->requestNewEntry(day);
}

void HomeWindow::showSection(HomeSection section) {
    if (section != m_layout->section() && m_deps.flushEditor)
        m_deps.flushEditor();
    // Choosing the timeline also clears a tag filter, when it is shown already too.
    if (section == HomeSection::timeline && m_deps.selectTimelineTag)
        m_deps.selectTimelineTag(std::nullopt);
    m_layout->setSection(section);
}

void HomeWindow::showTag(std::int64_t tagId) {
    if (m_deps.selectTimelineTag)
        m_deps.selectTimelineTag(tagId);
    m_layout->setSection(HomeSection::timeline);
}

void HomeWindow::find() {
    m_layout->setSection(HomeSection::timeline);
    if (!m_layout->listShowing(m_contentWidth))
        m_layout->toggleList(m_layout->hasRoomForList(m_contentWidth));
    QPointer<HomeWindow> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (auto *search = self->findChild<QWidget *>(QStringLiteral("busca")))
            search->setFocus(Qt::ShortcutFocusReason);
    });
}

DropRoute HomeWindow::routeDroppedFiles(const std::vector<DtDroppedFile> &files) {
    DropRouting r;
    r.locked = m_deps.isLocked && m_deps.isLocked();
    r.editorIsReady = editorIsReady();
    r.newEntry = [this] { newEntry(); };
    r.addDroppedFiles = m_deps.addDroppedFiles;
    r.importBackupFile = m_deps.importBackupFile;
    if (m_deps.flushEditorAndWait && m_deps.importBackupFile) {
        // As with the menu's import: the text just typed is written before the journal is read.
        QPointer<HomeWindow> self(this);
        r.importBackupFile =
            [self, import = m_deps.importBackupFile](const std::vector<DtDroppedFile> &dropped) {
                [](QPointer<HomeWindow> self, auto import,
                   std::vector<DtDroppedFile> dropped) -> QCoro::Task<> {
                    if (self)
                        co_await self->m_deps.flushEditorAndWait();
                    if (!self || (self->m_deps.isLocked && self->m_deps.isLocked()))
                        co_return;
                    import(dropped);
                }(self, import, dropped);
            };
    } else {
        r.flushEditor = m_deps.flushEditor;
    }
    return qn::routeDroppedFiles(files, r);
}

void HomeWindow::recount() {
    if (!m_deps.countEntries)
        return;
    const int generation = ++m_countGeneration;
    m_countReading = true;
    [](QPointer<HomeWindow> self, std::shared_ptr<bool> alive, int generation,
       std::function<QCoro::Task<std::int64_t>()> count) -> QCoro::Task<> {
        std::optional<std::int64_t> counted;
        try {
            auto reading = count();
            counted = co_await std::move(reading);
        } catch (const std::exception &e) {
            logError("janela: falha ao contar as entradas: ", e);
        }
        if (!*alive || !self || generation != self->m_countGeneration)
            co_return;
        self->m_countReading = false;
        if (!counted) {
            // A frame tells what waits for the one with the count that none is coming.
            self->update();
            co_return;
        }
        if (self->m_entryCount != counted) {
            self->m_entryCount = counted;
            self->rebuild();
            if (self->onEntryCountChanged)
                self->onEntryCountChanged();
        }
    }(this, m_alive, generation, m_deps.countEntries);
}

void HomeWindow::buildFrame() {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Where the system title bar would be: it moves and zooms the window.
    m_inset = new QWidget(this);
    m_inset->setObjectName(QStringLiteral("home-title-inset"));
    m_inset->setFixedHeight(kTopInset);
    new DtTitleBarArea(m_inset);
    outer->addWidget(m_inset);

    m_focusArea = new QWidget();
    m_focusArea->setObjectName(QStringLiteral("janela"));
    // The window's own focus: taken at start and by clicks on the panes' free space,
    // never by Tab, which goes through the panes' controls.
    m_focusArea->setFocusPolicy(Qt::ClickFocus);
    m_focusArea->installEventFilter(this);
    // Files dropped anywhere on the panes arrive at one handler.
    m_panes = new QWidget();
    m_panes->setObjectName(QStringLiteral("home-panes"));
    m_panes->installEventFilter(this);
    m_dropZone = new DtDropZone(
        [this](const std::vector<DtDroppedFile> &files, QPoint) { routeDroppedFiles(files); },
        m_panes, QString(), m_focusArea);
    auto *fill = new QVBoxLayout(m_focusArea);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_dropZone);
    m_sidebar =
        new PanePlace(QStringLiteral("home-sidebar"), PanePlace::Surface::panel, false, m_panes);
    m_content = new QWidget(m_panes);
    m_content->setObjectName(QStringLiteral("home-content"));
    m_content->installEventFilter(this);
    SidebarSplit::Callbacks split;
    if (m_deps.paneLayout) {
        PaneLayoutController *pane = m_deps.paneLayout;
        split.onSidebarWidthChanged = [pane](double w) { pane->setSidebarWidth(w); };
        split.onSidebarVisibleChanged = [pane](bool v) { pane->setSidebarVisible(v); };
    }
    const bool sidebarVisible = !m_deps.paneLayout || m_deps.paneLayout->layout().sidebarVisible;
    const double sidebarWidth = m_deps.paneLayout ? m_deps.paneLayout->layout().sidebarWidth : 260;
    m_split = new SidebarSplit(m_sidebar, m_content, split, sidebarWidth, sidebarVisible, m_panes);
    m_listPane = new PanePlace(QStringLiteral("home-list"), PanePlace::Surface::background, false,
                               m_content);
    m_divider = new ListPaneDivider(
        [this] { return m_layout->listWidth(); }, [this](double w) { m_layout->setListWidth(w); },
        [this] { m_layout->setListWidth(m_layout->listWidth(), true); }, QString(), m_content);
    m_detailPane = new PanePlace(QStringLiteral("home-detail"), PanePlace::Surface::background,
                                 false, m_content);
    m_peekShade = new PeekShade([this] { m_layout->closeListPeek(); }, m_content);

    m_menuHost = new DtMenuBarHost(m_focusArea, this);
    outer->addWidget(m_menuHost, 1);
    m_shortcuts = new DtShortcutManager(this);
    // Made in a window already on screen, the frame takes the focus as it shows (event()),
    // not now: a lock prompt standing over it keeps its field's focus.
    if (!window()->isVisible())
        m_focusArea->setFocus(Qt::OtherFocusReason);
}

void HomeWindow::layOutPanes() {
    const bool sidebarVisible = !m_deps.paneLayout || m_deps.paneLayout->layout().sidebarVisible;
    const double sidebarWidth = m_deps.paneLayout ? m_deps.paneLayout->layout().sidebarWidth : 260;
    m_split->setGeometry(m_panes->rect());
    m_split->setInputs(sidebarWidth, sidebarVisible);
    layOutContent();
}

void HomeWindow::layOutContent() {
    m_contentWidth = m_content->width();
    if (m_welcome) {
        m_detailPane->setGeometry(m_content->rect());
        m_listPane->hide();
        m_divider->hide();
        m_peekShade->hide();
        return;
    }

    const bool room = m_layout->hasRoomForList(m_contentWidth);
    const bool beside = m_layout->listVisible() && room;
    const bool peek = !room && m_layout->listPeek();
    const int listWidth = static_cast<int>(std::lround(m_layout->listWidth()));
    const int h = m_content->height();
    if (beside) {
        m_listPane->setGeometry(0, 0, listWidth, h);
        m_divider->setGeometry(listWidth, 0, ListPaneDivider::kWidth, h);
        m_detailPane->setGeometry(
            listWidth + ListPaneDivider::kWidth, 0,
            std::max(0, m_content->width() - listWidth - ListPaneDivider::kWidth), h);
    } else {
        m_detailPane->setGeometry(0, 0, m_content->width(), h);
        m_listPane->setGeometry(0, 0, std::min(listWidth, m_content->width()), h);
    }
    m_listPane->setVisible(beside || peek);
    m_divider->setVisible(beside);
    m_peekShade->setVisible(peek);
    if (peek) {
        m_peekShade->setGeometry(m_content->rect());
        m_peekShade->setListWidth(m_listPane->width());
        m_peekShade->raise();
        m_listPane->raise();
    }
}

void HomeWindow::editorStateChanged() {
    if (editorIsReady() != m_builtForReadyEditor)
        rebuild();
}

void HomeWindow::rebuild() {
    ++m_rebuilds;
    m_builtForReadyEditor = editorIsReady();
    m_inset->setVisible(titleBarHidden() && !DtInteractive::isApplePlatform(this));
    layOutPanes();
    const HomeCommands commands = buildHomeCommands();
    const auto app = appLocalizationsOf(this);
    const auto desktop = desktopQnLocalizationsOf(this);
    const bool isApple = DtInteractive::isApplePlatform(this);
    if (desktop)
        m_divider->handle()->setAccessibleName(desktop->resizePanel());
    if (app)
        m_dropZone->setOverlayText(editorIsReady() ? app->dropToAddTo() : app->dropToCreateEntry());
    setMenus(commands);
    m_shortcuts->setPlatform(isApple);
    m_shortcuts->setBindings(homeShortcutBindings(commands, isApple));
    emit rebuilt();
}

void HomeWindow::setMenus(const HomeCommands &commands) {
    const auto app = appLocalizationsOf(this);
    const auto desktop = desktopQnLocalizationsOf(this);
    const auto component = componentQnLocalizationsOf(this);
    if (!app || !desktop || !component)
        return;
    HomeMenuState state;
    state.listShowing = m_layout->listShowing(m_contentWidth);
    state.locked = commandInputs().locked;
    state.sidebarVisible = !m_deps.paneLayout || m_deps.paneLayout->layout().sidebarVisible;
    state.isApple = DtInteractive::isApplePlatform(this);
    m_menuHost->setMenus(buildMenuBar({*app, *desktop, *component}, commands, state));
}

void HomeWindow::backupBusyChanged() {
    // The backup commands have no keys and the panes show none of them: the menus alone
    // follow. A whole rebuild would lay out and repaint the window under a backup's picker.
    setMenus(buildHomeCommands());
}

bool HomeWindow::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == m_panes || watched == m_content) && event->type() == QEvent::Resize) {
        const double before = m_contentWidth;
        if (watched == m_panes)
            layOutPanes();
        else
            layOutContent();
        // The list item's check mark follows the room the width gives.
        if (m_layout->hasRoomForList(before) != m_layout->hasRoomForList(m_contentWidth))
            rebuild();
    }
    if (watched == m_focusArea && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && m_layout->listPeek()) {
            m_layout->closeListPeek();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool HomeWindow::focusNextPrevChild(bool next) {
    // One order for the whole window: pane by pane from the left, and inside a pane
    // by lines from the top, whichever the order the controls were made in.
    if (dtMoveFocusInReadingOrder({m_sidebar, m_listPane, m_detailPane}, next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

bool HomeWindow::event(QEvent *event) {
    // The catalogues and the palette come from the root the window is placed in.
    if (event->type() == QEvent::ParentChange || event->type() == kQnScopeChangedEvent)
        rebuild();
    // The frame is built before it is placed in the window, and placing it drops the
    // focus it set: without a focused widget the window's keys would reach no command.
    if (event->type() == QEvent::Show && window() && !window()->focusWidget())
        m_focusArea->setFocus(Qt::OtherFocusReason);
    return QWidget::event(event);
}

void HomeWindow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), themePaletteOf(this).background);
}

} // namespace qn
