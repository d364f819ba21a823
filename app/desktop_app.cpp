/*
 * Builds the application's root widget, which shows a preparing view, the home window or a failure
 * view in a stacked layout, with the lock screen over it while the journal is locked. The
 * constructor wires closing, tray, lock and preferences, builds the look from the start-up seeds
 * and starts the coroutine that opens the journal; its outcome picks the next view. Preference
 * changes arrive in onPreferences(), which rebuilds when the resolved appearance differs from the
 * one last built. m_status and m_view say what is shown, m_lockGate and m_lockScreen whether it is
 * covered.
 */
#include "app/desktop_app.h"

#include "app/features/about/about_dialog.h"
#include "app/features/about/more_section.h"
#include "app/features/about/release_notes.h"
#include "app/features/backup/backup_service.h"
#include "app/features/lock/app_lifecycle.h"
#include "app/features/lock/app_lock_controller.h"
#include "app/features/lock/lock_overlay.h"
#include "app/features/lock/lock_screen.h"
#include "app/features/reminders/reminder_controller.h"
#include "app/features/settings/settings_screen.h"
#include "app/quit_without_saving.h"
#include "app/register_services.h"
#include "app/reminder_tray.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWindow>
#include <sqlite3.h>

#include "app/account/account_actions.h"
#include "app/account/account_service.h"
#include "app/account/desktop_google_sign_in.h"
#include "app/app_globals.h"
#include "app/editor/editor_page.h"
#include "app/editor/entry_editor_controller.h"
#include "app/features/account/account_commands.h"
#include "app/features/account/account_flows.h"
#include "app/features/account/sidebar_account_card.h"
#include "app/home/calendar_controller.h"
#include "app/home/home_editor_page.h"
#include "app/home/home_screen.h"
#include "app/home/home_window.h"
#include "app/home/sidebar_tags_controller.h"
#include "app/home/timeline_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_delegates.h"
#include "app/platform/accessibility.h"
#include "app/platform/platform_services.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "app/shell/pane_layout_controller.h"
#include "app/shell/window_controller.h"
#include "app/store/entry_repository.h"
#include "app/store/entry_use_cases.h"
#include "app/store/journal_database.h"
#include "app/sync/settings_sync_source.h"
#include "app/sync/sync_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/palette_builders.h"
#include "app/theme/theme_mode.h"
#include "app/theme/theme_variants.h"
#include "component_qn/component_settings.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_fonts.h"
#include "component_qn/qn_icon.h"
#include "component_qn/qn_scope.h"
#include "core/log.h"
#include "core/service_registry.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_empty_state.h"
#include "desktop_qn/dt_scrollbar.h"
#include "desktop_qn/dt_toast.h"

namespace qn {

QString desktopAppStatusText(DesktopAppStatus status) {
    return enumText(status);
}

// Turns an exception into a cause the failure view can explain. A lock error is settled inside the
// first block whatever its reason: Reason::other leaves the switch and becomes
// dataFolderNotLocked, not StartupFailure::other, so the view offers quitting for it and not
// another try.
StartupFailure startupFailureOf(const std::exception &error) {
    if (const auto *lock = dynamic_cast<const DataFolderLockError *>(&error)) {
        switch (lock->reason()) {
        case DataFolderLockError::Reason::inUse:
            return StartupFailure::dataFolderInUse;
        case DataFolderLockError::Reason::readOnly:
            return StartupFailure::dataFolderReadOnly;
        case DataFolderLockError::Reason::notAllowed:
            return StartupFailure::dataFolderNotAllowed;
        case DataFolderLockError::Reason::other:
            break;
        }
        return StartupFailure::dataFolderNotLocked;
    }
    if (dynamic_cast<const DatabaseTooNewError *>(&error))
        return StartupFailure::journalTooNew;
    if (dynamic_cast<const JournalFileError *>(&error))
        return StartupFailure::notAJournal;
    // SQLite gives SQLITE_NOTADB for a file that is no database. Every other database error falls
    // through to StartupFailure::other, which the failure view treats as worth a retry.
    if (const auto *database = dynamic_cast<const db::DatabaseError *>(&error);
        database && database->primaryCode() == SQLITE_NOTADB)
        return StartupFailure::notAJournal;
    return StartupFailure::other;
}

// The switch names each value and has no default, so a compiler that checks enum switches points
// here when a failure is added. The answer decides which file the failure view names and whether
// it offers to quit.
bool isDataFolderLockFailure(StartupFailure failure) {
    switch (failure) {
    case StartupFailure::dataFolderInUse:
    case StartupFailure::dataFolderReadOnly:
    case StartupFailure::dataFolderNotAllowed:
    case StartupFailure::dataFolderNotLocked:
        return true;
    case StartupFailure::other:
    case StartupFailure::journalTooNew:
    case StartupFailure::notAJournal:
        break;
    }
    return false;
}

// Of the overrides only high contrast is passed on, because it swaps the palette; the seeds supply
// the theme mode and the variant for each brightness.
QColor firstFrameBackground(const StartupSeeds &seeds, const AccessibilityFlags &overrides) {
    const bool dark = resolveThemeMode(seeds.themeMode) == ThemeBrightness::dark;
    return themePaletteForBrightness(dark, seeds.lightVariant, seeds.darkVariant,
                                     overrides.highContrast)
        .background;
}

// The theme switches at 08:00 and 18:00. The comparisons are strict, so a switch time itself
// already counts as passed: 07:59 gives 08:00 today, 08:00 gives 18:00 today, and 18:00 gives
// 08:00 tomorrow. A timer that fires exactly on time therefore gets the next switch and not the
// same one again.
QDateTime nextThemeSwitchTime(const QDateTime &now) {
    const QDate today = now.date();
    const QTime t = now.time();
    if (t < QTime(8, 0))
        return QDateTime(today, QTime(8, 0), now.timeSpec());
    if (t < QTime(18, 0))
        return QDateTime(today, QTime(18, 0), now.timeSpec());
    return QDateTime(today.addDays(1), QTime(8, 0), now.timeSpec());
}

// The order of the steps matters. The layout exists before anything can show a view, the close
// controller is fetched before the tray and the lock that use it, and the preferences are
// subscribed to before AppStarted is added, so that the first state is not missed.
DesktopAppRoot::DesktopAppRoot(DesktopApp app, Preparation prepare, AfterReady afterReady,
                               QWidget *parent)
    : QWidget(parent)
    , m_app(std::move(app))
    , m_prepare(std::move(prepare))
    , m_afterReady(std::move(afterReady)) {
    setObjectName(QStringLiteral("desktop-app"));
    // Makes the root paint the Window colour that rebuild() puts in its palette; a child widget
    // otherwise paints no background and lets its parent's show through.
    setAutoFillBackground(true);
    // Every view below, and every dialog the program opens, scrolls with the kit's bars.
    new DtScrollbarRule(this);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Single shot because the two spans differ: 10 hours from 08:00 to 18:00, then 14 hours back
    // to 08:00. Each firing asks for a refresh, which resolves the theme again, and arms the timer
    // for the next switch.
    m_scheduledThemeTimer.setSingleShot(true);
    connect(&m_scheduledThemeTimer, &QTimer::timeout, this, [this] {
        preferences().add(AppRefreshRequested{});
        armScheduledThemeTimer();
    });

    // Accessibility changes rebuild the root.
    if (m_app.accessibility) {
        // The root becomes the notifier's parent, so Qt deletes the two together.
        m_app.accessibility->setParent(this);
        connect(m_app.accessibility, &AccessibilityNotifier::changed, this, [this] { rebuild(); });
    }
    // Closing and quitting, with the pending window bounds written at quit.
    auto &registry = ServiceRegistry::instance();
    // Without a registered close controller there is no reminder tray, no flush hook and no quit
    // button in the failure view.
    if (registry.isRegistered<WindowCloseController>()) {
        m_closeController = &registry.locateService<WindowCloseController>();
        m_closeController->attachCloseController();
        // The pane layout follows the window's frame from the start, so moves and
        // resizes are saved even before any pane asks for it.
        paneLayout();
        // The hook holds this, so its handle is kept for the destructor to remove it by. The work
        // is done by an inner lambda that captures nothing and takes the root as a parameter:
        // parameters are copied into the coroutine's frame, while captures live in the lambda
        // object and may be gone after the first suspension. The other coroutine lambdas here
        // follow the same pattern.
        m_flushWindowBounds = m_closeController->addFlushHook([this]() -> QCoro::Task<bool> {
            return [](auto *self) -> QCoro::Task<bool> {
                co_await self->paneLayout().flushPendingBounds();
                co_return true;
            }(this);
        });
        // A quit whose saving failed asks over the window, shown first: the quit may
        // come from the tray while the window is hidden.
        m_closeController->setUnsavedQuitQuestion(
            [self = QPointer<DesktopAppRoot>(this)]() -> QCoro::Task<bool> {
                return [](auto self) -> QCoro::Task<bool> {
                    if (self && self->m_app.windowController)
                        co_await self->m_app.windowController->bringToFront();
                    // The root may have been deleted during the wait above, which is why it is
                    // held by a QPointer and tested again. With nobody left to ask, true lets the
                    // quit go on.
                    if (!self)
                        co_return true;
                    const bool quit = co_await askQuitWithoutSaving(self);
                    co_return quit;
                }(self);
            });
    }
    startReminderTray();
    startLock();
    // The preferences start from the seeds.
    m_preferencesSubscription =
        preferences().listen([this](const AppState &state) { onPreferences(state); });
    // A setting another computer changed takes effect here at once.
    if (registry.isRegistered<SettingsSyncSource>())
        m_receivedSettings = registry.locateService<SettingsSyncSource>().changes().subscribe(
            [this](const QString &) { onSettingReceived(); });
    const StartupSeeds &s = m_app.seeds;
    // Where the seeds hold no time format or first weekday, the default of the seed language fills
    // in, so the first state has both.
    preferences().add(AppStarted{s.themeMode, s.language, s.lightVariant, s.darkVariant,
                                 s.timeFormat.value_or(defaultTimeFormat(s.language)),
                                 s.weekFirstDay.value_or(defaultWeekFirstDay(s.language)),
                                 s.fontFamily, s.homeView});
    // prepareJournal() may reach its next view without suspending once, so the locale, the
    // palettes and a first view have to be in place before it is called.
    rebuild();
    // The first frame shows the preparing view while the journal opens.
    prepareJournal();
}

void DesktopAppRoot::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Coming back to the foreground re-reads the preferences. On Linux focus moves
    // between windows all the time; only a return from hidden or minimised counts.
    if (!m_watchedWindow && window() != this) {
        // The filter goes on the top-level window, which is known only once the root has been
        // placed in one; that is why it is installed here and not in the constructor. Keeping the
        // window in m_watchedWindow limits this to one installation, however often the root is
        // shown.
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
}

// A Show counts as a return only after a Hide, and a state change only on the step from minimised
// to not minimised, so maximising a normal window does nothing here. The events are observed, not
// consumed: each goes on to the base class.
bool DesktopAppRoot::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_watchedWindow) {
        switch (event->type()) {
        case QEvent::Hide:
            m_wasAway = true;
            break;
        case QEvent::Show:
            if (m_wasAway)
                onAppResumed();
            m_wasAway = false;
            break;
        case QEvent::WindowStateChange: {
            const bool minimized = m_watchedWindow->isMinimized();
            if (!minimized && m_wasMinimized)
                onAppResumed();
            m_wasMinimized = minimized;
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopAppRoot::startReminderTray() {
    auto &r = ServiceRegistry::instance();
    // The tray exists for the reminders and acts through the close controller, so it is made only
    // when both are there. The functions below can then use m_closeController without testing it.
    if (!m_closeController || !r.isRegistered<ReminderController>())
        return;
    m_reminderTray = std::make_unique<ReminderTray>(ReminderTray::Parts{
        .closeController = m_closeController,
        .trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); },
        .showWindow = [this]() -> QCoro::Task<> { return m_closeController->showMainWindow(); },
        // The program ends when its last visible window closes: a hidden one is shown
        // first, so that quitting from the tray closes it for good.
        .quit = [this]() -> QCoro::Task<> {
            return [](auto *self) -> QCoro::Task<> {
                co_await self->m_closeController->showMainWindow();
                co_await self->m_closeController->quitApp();
            }(this);
        },
        .showText =
            [this] {
                const auto texts = appLocalizationsOf(this);
                return texts ? texts->showQuillnest() : QString();
            },
        .quitText =
            [this] {
                const auto texts = appLocalizationsOf(this);
                return texts ? texts->quitQuillnest() : QString();
            },
        .scopeContext = this});
    // The stored setting gives the tray its starting state, and the subscription below keeps it in
    // step afterwards. A read that throws is logged and the start-up goes on.
    try {
        m_reminderTray->setReminderEnabled(setting_values::decodeBool(
            r.makeService<SettingsStore>()->readSetting(QString(settings_keys::reminderEnabled))));
    } catch (const std::exception &e) {
        logError("lembrete: falha ao ler a configuração: ", e);
    }
    ReminderController &reminders = r.locateService<ReminderController>();
    m_reminderEnabled = reminders.replanner().enabledChanges().subscribe(
        [this](const bool &enabled) { m_reminderTray->setReminderEnabled(enabled); });
    m_reminderOpenRequests =
        reminders.openRequestChanges().subscribe([this](const int &) { onReminderOpenRequest(); });
}

void DesktopAppRoot::onReminderOpenRequest() {
    // A request that comes before the journal is ready or while it is locked is dropped; nothing
    // here keeps it for later. isLocked is tested before it is called because calling an empty
    // std::function throws, and the gate is empty when no lock was started.
    if (m_status != DesktopAppStatus::ready || (m_lockGate.isLocked && m_lockGate.isLocked()))
        return;
    auto *home = findChild<HomeWindow *>();
    if (!home)
        return;
    ServiceRegistry &r = ServiceRegistry::instance();
    // The registered clock decides what today is, so the new entry's day agrees with the rest of
    // the program; the system date stands in only where no clock is registered.
    const QDate today =
        r.isRegistered<Clock>() ? r.locateService<Clock>().now().date() : QDate::currentDate();
    home->newEntry(today);
}

void DesktopAppRoot::onAppResumed() {
    ++m_resumes;
    preferences().add(AppRefreshRequested{});
    ServiceRegistry &r = ServiceRegistry::instance();
    // Asked with isBuilt() and not isRegistered(), so a resume never is the reason for making the
    // reminder controller; one that has not started is left alone too.
    if (r.isBuilt<ReminderController>() && r.locateService<ReminderController>().started())
        r.locateService<ReminderController>().replanWithReason(QStringLiteral("resume"));
    if (r.isRegistered<SyncService>())
        r.locateService<SyncService>().onAppResumed();
}

// std::exchange sets the flag and returns its old value. With five keys in a burst, the first call
// gets false and queues the refresh, and the other four get true and return.
void DesktopAppRoot::onSettingReceived() {
    // The keys of one page come in a burst: one re-read takes them all.
    if (std::exchange(m_receivedSettingsRefreshQueued, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the refresh is asked for, so a setting that arrives while it is being
            // handled queues another one. The queued call has the root as its context, and Qt
            // drops it when the root is deleted first.
            m_receivedSettingsRefreshQueued = false;
            ++m_receivedSettingsRefreshes;
            preferences().add(AppRefreshRequested{});
        },
        Qt::QueuedConnection);
}

void DesktopAppRoot::startLock() {
    auto &registry = ServiceRegistry::instance();
    // With no lock controller registered, m_lock and the gate stay as they were. Their users
    // therefore test the pointer for null and the functions for being empty.
    if (!registry.isRegistered<AppLockController>())
        return;
    AppLockController &lock = registry.locateService<AppLockController>();
    AppLockState &state = lock.state();
    m_lock = &lock;
    // Every lifecycle change goes to the lock; leaving the window may lock it.
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this,
            [&lock](AppLifecycleState s) { lock.onLifecycleChange(s); });
    lock.startAppLock();
    new ActivityDetector(lock.idleTimer(), this);
    // The gate asks the state on every call and keeps no flag of its own. The builder returns a
    // new screen without a parent; lockChanged() puts it in the stack, which takes it over. The
    // gate has to be set before the overlay below exists, because the overlay calls lockChanged(),
    // which reads it.
    m_lockGate = {[&state] { return state.locked(); },
                  [&lock]() -> QWidget * { return new LockScreen(lock); }};
    new LockOverlay(state, this, [this] { lockChanged(); });
    // The commands and menus follow the lock being switched on or off.
    connect(&lock, &AppLockController::changed, this, [this] {
        if (auto *home = qobject_cast<HomeWindow *>(m_view.data()))
            home->rebuild();
    });
    // An unlock that found no way left to confirm the user turned the lock off.
    connect(&state, &AppLockState::turnedOffNoticeChanged, this, [this, &state](bool notice) {
        if (!notice)
            return;
        if (const auto texts = appLocalizationsOf(this))
            showToast(this, texts->lockWasTurnedOff(), DtToastKind::info);
        // Spent even when no texts are installed to show it with. Should this signal a change back
        // to false, the check above ends it there.
        state.consumeTurnedOffNotice();
    });
    if (m_closeController)
        m_lockOnClose = m_closeController->addFlushHook([&lock]() -> QCoro::Task<bool> {
            return
                [](auto *lock) -> QCoro::Task<bool> { co_return lock->lockOnWindowClose(); }(&lock);
        });
}

// The flag is lowered first: prepareJournal() holds a copy of it, and when it wakes after the root
// is gone it reads false and touches no member. The hooks, the question and the subscriptions are
// then taken back one by one, since their functions hold the root or the lock and the services
// they were given to may live longer.
DesktopAppRoot::~DesktopAppRoot() {
    *m_alive = false;
    if (m_lock)
        m_lock->stopAppLock();
    if (m_closeController && m_lockOnClose)
        m_closeController->removeFlushHook(m_lockOnClose);
    m_receivedSettings.cancel();
    m_reminderEnabled.cancel();
    m_reminderOpenRequests.cancel();
    if (ServiceRegistry::instance().isBuilt<ReminderController>())
        ServiceRegistry::instance().locateService<ReminderController>().disposeReminders();
    m_scheduledThemeTimer.stop();
    if (m_closeController) {
        m_closeController->removeFlushHook(m_flushWindowBounds);
        m_closeController->setUnsavedQuitQuestion({});
    }
    m_preferencesSubscription.cancel();
    if (m_paneLayout)
        m_paneLayout->disposePaneLayout();
}

// Made on first use and kept for the life of the root, so the views, the settings screen and
// onPreferences() all work on one state.
AppPreferencesController &DesktopAppRoot::preferences() {
    if (!m_preferences)
        m_preferences = ServiceRegistry::instance().makeService<AppPreferencesController>();
    return *m_preferences;
}

// Made on first use, when it dereferences m_app.windowController, so a window controller must
// exist by then. buildHomeWindow() asks for the layout only when there is one.
PaneLayoutController &DesktopAppRoot::paneLayout() {
    if (!m_paneLayout)
        m_paneLayout = std::make_unique<PaneLayoutController>(
            ServiceRegistry::instance().locateService<WindowLayoutStore>(), m_app.windowLayout,
            *m_app.windowController);
    return *m_paneLayout;
}

void DesktopAppRoot::onPreferences(const AppState &state) {
    const std::optional<AppState> previous = m_lastState;
    // Stored before anything below runs, because rebuild() and currentTimeFormat() read
    // m_lastState and not the argument. The old state is copied first for the comparisons.
    m_lastState = state;
    // The scheduled theme needs a refresh at each switch time.
    if (!previous || previous->themeModeSetting != state.themeModeSetting) {
        // Only a change of the setting gets here. A timer that is already running keeps its time,
        // and leaving the scheduled mode stops it, so a fixed theme causes no refresh at 08:00 or
        // 18:00.
        if (state.themeModeSetting == QnThemeMode::scheduled) {
            if (!m_scheduledThemeTimer.isActive())
                armScheduledThemeTimer();
        } else {
            m_scheduledThemeTimer.stop();
        }
    }
    // The notifications' texts follow the language.
    if (previous && previous->language && previous->language != state.language) {
        // The first state has no predecessor and so replans nothing. As on a resume, only a
        // controller that exists and has started is asked.
        ServiceRegistry &r = ServiceRegistry::instance();
        if (r.isBuilt<ReminderController>() && r.locateService<ReminderController>().started())
            r.locateService<ReminderController>().replanManual();
    }
    // The first state is the seeds' own, which the root was built in: a second rebuild of
    // the same would only replace the view it shows, and showing that waits for the display
    // server to take the first frame.
    const bool needsRebuild = !m_built || appearanceFor(&state) != *m_built;
    // A rebuild installs the time format as well, so the format is looked at only when the
    // appearance stayed the same. This keeps a change of the clock alone from building the whole
    // view again.
    if (needsRebuild) {
        rebuild();
    } else if (timeFormatOf(this) != currentTimeFormat()) {
        // Not an appearance change: the views read the clock when they paint.
        installCurrentTimeFormat();
        for (QWidget *view : findChildren<QWidget *>())
            view->update();
        // The editor keeps its header and save line as texts: they are written again.
        for (EditorPage *page : findChildren<EditorPage *>())
            page->setTimeFormat(timeFormatOf(this));
    }
}

// Three sources in order: the format in the last state, then the one in the seeds, then the
// default of the language. The language itself is taken from the state before the seeds, and it
// decides only when neither of the two names a format.
TimeFormat DesktopAppRoot::currentTimeFormat() const {
    const StartupSeeds &seeds = m_app.seeds;
    const AppLanguages language =
        m_lastState && m_lastState->language ? *m_lastState->language : seeds.language;
    return m_lastState && m_lastState->timeFormat ? *m_lastState->timeFormat
           : seeds.timeFormat                     ? *seeds.timeFormat
                                                  : defaultTimeFormat(language);
}

// Installed on the window as well as on the root, so widgets that belong to the window but not to
// the root find the same format.
void DesktopAppRoot::installCurrentTimeFormat() {
    const TimeFormat format = currentTimeFormat();
    installTimeFormat(this, format);
    if (window() != this)
        installTimeFormat(window(), format);
}

// At 17:30 the next switch is 18:00, so the timer gets 1,800,000 ms. The clamp keeps the wait
// between zero and one day, 86,400,000 ms, which fits an int and is never negative even if the
// clock gives an odd distance.
void DesktopAppRoot::armScheduledThemeTimer() {
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 ms = now.msecsTo(nextThemeSwitchTime(now));
    m_scheduledThemeTimer.start(static_cast<int>(std::clamp<qint64>(ms, 0, 24 * 3600 * 1000)));
}

// Each field is resolved on its own: the state's value where it has one, else the seed's. A null
// state means that none has arrived yet. onPreferences() compares the result with m_built, so a
// preference that changes the look has to be part of it, or changing it rebuilds nothing. The
// accessibility flags are left out because their change calls rebuild() directly.
DesktopAppRoot::Appearance DesktopAppRoot::appearanceFor(const AppState *state) const {
    const StartupSeeds &seeds = m_app.seeds;
    return {state && state->language ? *state->language : seeds.language,
            state && state->themeMode ? *state->themeMode
                                      : resolveThemeMode(seeds.themeMode, QTime::currentTime()),
            state && state->fontFamily ? *state->fontFamily : seeds.fontFamily,
            state && state->lightVariant ? *state->lightVariant : seeds.lightVariant,
            state && state->darkVariant ? *state->darkVariant : seeds.darkVariant};
}

// Puts the locale, time format, fonts, palettes, motion and component settings in place first, and
// only then shows the view and broadcasts the change. New widgets are thus built with the final
// values, and existing ones read them when the broadcast reaches them. It runs for appearance and
// accessibility changes, so it has to work both with and without a view.
void DesktopAppRoot::rebuild() {
    ++m_rebuilds;
    const Appearance look = appearanceFor(m_lastState ? &*m_lastState : nullptr);
    // Noted at once, so a state that arrives while the rest runs is compared with the look being
    // built.
    m_built = look;

    const AppLanguages language = look.language;
    const LocaleId locale = localeForLanguage(language);
    currentAppLocale() = locale;
    installLocalization(this, locale);
    installCurrentTimeFormat();
    const QLocale qlocale = toQLocale(locale);

    const ToolkitThemeMode mode = look.themeMode;
    // In system mode the desktop's brightness is asked at each rebuild and not remembered.
    const bool dark =
        mode == ToolkitThemeMode::dark ||
        (mode == ToolkitThemeMode::system && systemBrightness() == ThemeBrightness::dark);
    const QnFontFamily font = look.fontFamily;
    const QnThemeVariant lightVariant = look.lightVariant;
    const QnThemeVariant darkVariant = look.darkVariant;
    const AccessibilityFlags flags =
        m_app.accessibility ? m_app.accessibility->current() : AccessibilityFlags{};

    loadQnFontFamily(font);
    AppTheme theme;
    // High contrast takes the place of both palettes, so neither the variants nor the brightness
    // choose a colour; the font and the locale still apply.
    if (flags.highContrast) {
        setCurrentPalettes(highContrastPalette(), highContrastPalette());
        theme = buildHighContrastTheme(font, qlocale);
    } else {
        // Both palettes are set as current, whichever is showing, while the theme is built from
        // the one that matches the brightness.
        const ThemePalette light = themePaletteFor(ThemeSlot::light, lightVariant);
        const ThemePalette darkPalette = themePaletteFor(ThemeSlot::dark, darkVariant);
        setCurrentPalettes(light, darkPalette);
        theme = buildAppTheme(dark ? ThemeBrightness::dark : ThemeBrightness::light, qlocale,
                              dark ? darkPalette : light, font);
    }
    m_dark = dark;
    m_highContrast = flags.highContrast;
    applyAppTheme(theme);
    setAppPalette(theme.palette);
    // A window hears of the application's new palette and font through posted events:
    // taken now, before its next paint, rather than after it, when they would repaint all
    // of it once more.
    if (QWindow *shown = window()->windowHandle()) {
        // Only a window that already exists natively has a handle, so before that there are no
        // such events to take.
        QCoreApplication::sendPostedEvents(shown, QEvent::ApplicationPaletteChange);
        QCoreApplication::sendPostedEvents(shown, QEvent::ApplicationFontChange);
    }
    setAppMotionReduced(flags.reduceMotion);
    // Only the font follows the preferences here. The struct replaces the earlier settings as a
    // whole, so the fixed values are filled in at each rebuild too.
    ComponentSettings settings;
    settings.fontFamily = font;
    settings.iconRendering = QnIconRendering::vector;
    settings.preferSmallIcons = true;
    settings.logo = QStringLiteral(":/component_qn/assets/icons/app_logo_glyph.svg");
    settings.scale = 0.79;
    setAppComponentSettings(settings);

    // A colour set on the widget itself wins over the application's palette, so after the first
    // rebuild the new palette no longer reaches this role by inheritance and it has to be set
    // again each time.
    QPalette p = palette();
    p.setColor(QPalette::Window, theme.palette.background);
    setPalette(p);
    // The preparing and failure views are made anew and so pick up the language and palette by
    // being built. An existing home window is kept, and the broadcast after this brings it the new
    // scope.
    showStatusView();
    broadcastScopeChange(this);
    emit rebuilt();
}

// Applied at once, so a gate that is already locked covers the view without waiting for the next
// lock change.
void DesktopAppRoot::setLockGate(LockGate gate) {
    m_lockGate = std::move(gate);
    lockChanged();
}

// Brings the stack in line with the gate and may be called any number of times: a lock screen that
// is already standing is not built again, and without one an unlocked gate simply shows the
// current view.
void DesktopAppRoot::lockChanged() {
    const bool locked = m_lockGate.isLocked && m_lockGate.isLocked();
    // What was just typed is written now, not when its autosave would have come:
    // the lock may be the last thing before the computer sleeps or the process dies.
    if (locked)
        if (auto *home = qobject_cast<HomeWindow *>(m_view.data()))
            if (auto *screen = dynamic_cast<HomeScreen *>(home->screen()))
                // The hook keeps the editor alive until its write is done.
                [](std::function<QCoro::Task<bool>()> flush) -> QCoro::Task<> {
                    // The task is not kept. A QCoro task starts at once and runs on after its
                    // handle is dropped, so the write is under way while the lock screen comes up
                    // without waiting for it. The hook is a parameter so that it lives in the
                    // coroutine's frame.
                    co_await flush();
                }(screen->editor().flushHook());
    if (locked && !m_lockScreen && m_lockGate.buildLockScreen) {
        m_lockScreen = m_lockGate.buildLockScreen();
        m_stack->addWidget(m_lockScreen);
    }
    if (locked && m_lockScreen) {
        m_stack->setCurrentWidget(m_lockScreen);
    } else {
        if (m_lockScreen) {
            // Deleted later and not here, because the unlock may come from a handler of the lock
            // screen itself that is still running.
            m_stack->removeWidget(m_lockScreen);
            m_lockScreen->deleteLater();
        }
        if (m_view)
            m_stack->setCurrentWidget(m_view);
    }
    // The commands follow the lock: while locked only about, quit and show-main-window.
    if (auto *home = qobject_cast<HomeWindow *>(m_view.data()))
        home->rebuild();
}

// Replaces m_view by the view for m_status. The one exception is an existing home window in the
// ready state, which is rebuilt in place and returns early, so the code after the switch always
// has a new widget to put in.
void DesktopAppRoot::showStatusView() {
    QWidget *next = nullptr;
    switch (m_status) {
    case DesktopAppStatus::preparing:
        next = buildPreparingView();
        break;
    case DesktopAppStatus::ready:
        // The home window lives on through theme and language changes: it keeps
        // its layout and selection and only follows the new scope.
        if (auto *home = qobject_cast<HomeWindow *>(m_view.data())) {
            home->rebuild();
            return;
        }
        next = buildHomeWindow();
        break;
    case DesktopAppStatus::failed:
        next = buildFailureView();
        break;
    }
    // The new view goes in before the old one is taken out, so the stack is not empty in between.
    m_stack->addWidget(next);
    if (m_view) {
        // Deleted later because the old view may be the cause of the call: the failure view's
        // button for trying again leads through retry() to here while its own handler is still
        // running.
        m_stack->removeWidget(m_view);
        m_view->deleteLater();
    }
    m_view = next;
    // The lock screen keeps standing over a new view while the journal is locked.
    if (m_lockScreen)
        m_stack->setCurrentWidget(m_lockScreen);
    else
        m_stack->setCurrentWidget(next);
}

// Hands the window functions instead of values, so it asks for the state when it needs it.
// Services that are not registered leave their members empty. The lambdas may capture r by
// reference because it refers to the program's one registry and not to a local of this method.
QWidget *DesktopAppRoot::buildHomeWindow() {
    auto &r = ServiceRegistry::instance();
    HomeWindowParts deps;
    if (m_app.windowController) {
        deps.window = m_app.windowController;
        deps.paneLayout = &paneLayout();
    }
    deps.closeController = m_closeController;
    deps.settings = r.makeService<SettingsStore>();
    deps.startSection = homeSectionFor(m_lastState ? m_lastState->homeView : m_app.seeds.homeView);
    if (r.isRegistered<EntryRepository>()) {
        deps.countEntries = [&r]() -> QCoro::Task<std::int64_t> {
            return [](ServiceRegistry *r) -> QCoro::Task<std::int64_t> {
                // The local keeps the repository alive in the coroutine's frame until the count
                // has come back.
                auto entries = r->makeService<EntryRepository>();
                co_return co_await entries->countEntries();
            }(&r);
        };
        // The set that comes with each change is dropped here: the window is told that the journal
        // changed, not what changed. The context object goes along with the subscription.
        deps.watchJournal = [&r](QObject *context, std::function<void()> onChange) {
            r.makeService<WatchJournalChanges>()->subscribe(
                context, [onChange = std::move(onChange)](const QSet<QString> &) { onChange(); });
        };
        deps.loadEntry = [&r] { return r.makeService<LoadEntry>(); };
        deps.deleteEntry = [&r] { return r.makeService<DeleteEntry>(); };
    }
    deps.isLocked = [this] { return m_lockGate.isLocked && m_lockGate.isLocked(); };
    if (m_lock) {
        // Copied into a local so the two functions hold the lock controller itself and not the
        // root.
        AppLockController *lock = m_lock;
        deps.lockEnabled = [lock] { return lock->state().enabled(); };
        deps.services.lockNow = [lock] { lock->lockApp(LockReason::now); };
    }
    deps.services.about = [this] { showAboutDialog(this); };
    deps.services.releaseNotes = [this] { showReleaseNotesDialog(this); };
    deps.services.settings = [this] { openSettingsAt(SettingsSectionId::appearance); };
    deps.services.accountSettings = [this] { openSettingsAt(SettingsSectionId::account); };
    const bool account = r.isRegistered<AccountFlows>();
    // The account's services, looked up when a command first needs them.
    auto accountServices = [&r] { return accountScreenServices(r); };
    if (account) {
        deps.signedIn = [&r] {
            return r.locateService<AccountService>().currentSession().has_value();
        };
        deps.services.signIn = [this, accountServices] {
            // The handle is dropped when the function ends and the sign-in runs on by itself;
            // nobody here waits for its outcome. syncNow below works the same way.
            auto run = signInOver(this, accountServices());
        };
        deps.services.syncNow = [&r] { auto run = r.locateService<AccountFlows>().syncNow(); };
    }
    // Null when backups are not registered; the backup functions are then left empty, and the
    // window gets no busy state to watch.
    BackupService *backup =
        r.isRegistered<BackupService>() ? &r.locateService<BackupService>() : nullptr;
    if (backup) {
        deps.backupBusy = [backup] { return backup->busy(); };
        // The context bounds the connection: Qt removes it when that object is deleted, so
        // onChange is not called for a widget that has gone.
        deps.watchBackupBusy = [backup](QObject *context, std::function<void()> onChange) {
            QObject::connect(backup, &BackupService::busyChanged, context, std::move(onChange));
        };
        deps.services.exportBackup = [this, backup] { backup->exportBackup(this); };
        deps.services.importBackup = [this, backup] { backup->chooseAndImportBackup(this); };
        deps.importBackupFile = [this, backup](const std::vector<DtDroppedFile> &files) {
            backup->importBackupFile(this, files);
        };
    }
    // The panes and their controllers, over the journal.
    std::unique_ptr<HomeScreen> screen;
    // The panes need both the entries and the editor. With either one missing the window is made
    // without a screen, and the code that looks for one, such as lockChanged(), has to accept
    // that.
    if (r.isRegistered<EntryRepository>() && r.isRegistered<EntryEditorController>()) {
        HomeScreenParts s;
        // Passed as factories, so no controller is made until the screen asks for it.
        s.makeTimeline = [&r] {
            return std::make_unique<TimelineController>(timelineServicesFrom(r));
        };
        s.makeCalendar = [&r] {
            return std::make_unique<CalendarController>(calendarServicesFrom(r));
        };
        s.makeSidebarTags = [&r] {
            return std::make_unique<SidebarTagsController>(sidebarTagsServicesFrom(r));
        };
        s.makeEditor = [&r] { return r.makeService<EntryEditorController>(); };
        // Both questions read the preferences at the time of the call. A state without a time
        // format counts as not half, since an empty optional differs from any value.
        s.makeEditorPage = editorPageFromRegistry(
            r, [this] { return preferences().state().weekFirstDay == QnWeekFirstDay::monday; },
            [this] { return preferences().state().timeFormat != TimeFormat::half; });
        s.closeController = m_closeController;
        s.weekStart = [this] { return preferences().state().weekFirstDay; };
        s.watchWeekStart = [this](std::function<void(QnWeekFirstDay)> onChange) {
            // The listener hears of every state change, so the last weekday is remembered and
            // onChange is called only when it differs: a new font with the week still starting on
            // Monday calls nothing, and a move from Monday to another day calls it once. The value
            // sits behind a shared pointer because std::function may copy the lambda, and the
            // copies have to share it.
            auto last = std::make_shared<QnWeekFirstDay>(preferences().state().weekFirstDay);
            return preferences().listen(
                [last, onChange = std::move(onChange)](const AppState &state) {
                    if (state.weekFirstDay != *last) {
                        *last = state.weekFirstDay;
                        onChange(state.weekFirstDay);
                    }
                });
        };
        s.openSettings = [this] { openSettingsAt(SettingsSectionId::appearance); };
        s.openAccount = [this] { openSettingsAt(SettingsSectionId::account); };
        // The panes get the same signed-in test and sign-in function as the window's commands.
        // They are copied here, before deps is moved into the window.
        if (account) {
            s.signedIn = deps.signedIn;
            s.signIn = deps.services.signIn;
            s.watchSignedIn = [&r](std::function<void()> onChange) {
                return r.locateService<AccountService>().userStream().subscribe(
                    [onChange = std::move(onChange)](const std::optional<AccountUser> &) {
                        onChange();
                    });
            };
            // Returns the handle that removeSignOutCheck takes to withdraw the check, so whoever
            // adds a check has to keep it.
            s.addSignOutCheck = [&r](std::function<QCoro::Task<bool>()> check) {
                return r.locateService<AccountActions>().addCheck(std::move(check));
            };
            s.removeSignOutCheck = [&r](int handle) {
                r.locateService<AccountActions>().removeCheck(handle);
            };
            s.makeAccountCard = [this, accountServices](QWidget *parent) -> QWidget * {
                return makeSidebarAccountCard(
                    parent, accountServices(),
                    [this] { openSettingsAt(SettingsSectionId::account); },
                    [this] { openSettingsAt(SettingsSectionId::appearance); }, {});
            };
        }
        // Held by a shared pointer because std::function needs a lambda it can copy. Made once
        // here, so all page requests go to the same object; loadEntry below is held the same way.
        std::shared_ptr<LoadEntriesPage> page = r.makeService<LoadEntriesPage>();
        s.loadEntriesPage = [page](EntryPageRequest request) -> QCoro::Task<EntryPage> {
            return page->loadEntriesPage(request);
        };
        std::shared_ptr<LoadEntry> entry = r.makeService<LoadEntry>();
        s.loadEntry = [entry](std::int64_t id) -> QCoro::Task<std::optional<EntryWithDetails>> {
            return entry->loadEntry(id);
        };
        // The order is fixed by ownership. The screen adds its parts to deps while deps is still
        // here, deps then moves into the window, and only with the window made can the screen be
        // started on it and handed over.
        screen = std::make_unique<HomeScreen>(std::move(s));
        screen->fillParts(deps);
    }
    // Placed under the root from the start, so the panes are built once in its catalogues
    // and palette instead of built bare and then all rebuilt when the window is placed.
    auto *home = new HomeWindow(std::move(deps), this);
    if (screen) {
        screen->start(*home);
        home->attachScreen(std::move(screen));
        // The commands and menus follow the screen's parts, now in place.
        home->rebuild();
    }
    return home;
}

// The screen gets the root's own preferences controller, so what is changed there comes back
// through onPreferences().
void DesktopAppRoot::openSettingsAt(SettingsSectionId section) {
    SettingsScreenParts deps;
    deps.preferences = &preferences();
    openSettings(this, std::move(deps), section);
}

QWidget *DesktopAppRoot::buildPreparingView() {
    // A calm, empty page: the journal usually opens before anyone notices.
    auto *view = new QWidget();
    // The view paints nothing itself, so the root's background shows through it.
    view->setObjectName(QStringLiteral("preparing-view"));
    return view;
}

// Reads m_failure, m_failureDetail and m_failureFile, which prepareJournal() sets before it shows
// the view. The button for the data folder is there in each case. StartupFailure::other adds
// trying again, a lock failure adds quitting when there is a close controller, and a journal that
// is too new or no journal at all adds nothing.
QWidget *DesktopAppRoot::buildFailureView() {
    auto *view = new QWidget();
    view->setObjectName(QStringLiteral("startup-failure"));
    const auto scope = LocalizationScope::of(this);
    const auto texts = scope ? scope->get<AppLocalizations>() : nullptr;
    const ThemePalette palette = themePaletteOf(this);
    // Gives an empty string when no texts are installed, so the view and its buttons can be built
    // even then.
    const auto text = [&texts](auto message) { return texts ? message(*texts) : QString(); };

    // Side by side with stretches and centred upright, so the wrapped texts get the
    // height they need at the card's width.
    auto *outer = new QHBoxLayout(view);
    outer->addStretch(1);
    auto *card = new QWidget(view);
    card->setMaximumWidth(DtEmptyState::kMaxWidth);
    auto *column = new QVBoxLayout(card);
    column->setSpacing(12);
    auto *icon = new QnIcon(QnIcons::warning, 32, palette.secondaryText, card);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto label = [card](const QString &name, const QString &text, const QnTextStyle &style) {
        auto *l = new QLabel(text, card);
        l->setObjectName(name);
        // By default QLabel guesses whether a text is rich text. A path or an error detail that
        // contains markup would then be interpreted; as plain text it is shown as it stands.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setFont(style.font);
        l->setAlignment(Qt::AlignHCenter);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, style.colour);
        l->setPalette(p);
        return l;
    };
    column->addWidget(label(QStringLiteral("error-title"),
                            text([](const AppLocalizations &t) { return t.couldntOpenJournal(); }),
                            headingStyle(this)));
    const QnTextStyle secondary = bodyStyle(this).withColour(palette.secondaryText);
    // Trying again only helps where the cause may pass; a journal of a newer version
    // or a file that is no journal stays what it is.
    const bool canRetry = m_failure == StartupFailure::other;
    QString message;
    switch (m_failure) {
    case StartupFailure::other:
        message = text([](const AppLocalizations &t) { return t.nothingInYourJournal(); });
        break;
    case StartupFailure::journalTooNew:
        message = text([](const AppLocalizations &t) { return t.thisJournalIsFrom(); });
        break;
    case StartupFailure::notAJournal:
        message = text([](const AppLocalizations &t) { return t.fileIsntQuillnestJournal(); });
        break;
    case StartupFailure::dataFolderInUse:
        message = text([](const AppLocalizations &t) { return t.journalOpenElsewhere(); });
        break;
    case StartupFailure::dataFolderReadOnly:
        message = text([](const AppLocalizations &t) { return t.dataFolderReadOnly(); });
        break;
    case StartupFailure::dataFolderNotAllowed:
        message = text([](const AppLocalizations &t) { return t.dataFolderNotAllowed(); });
        break;
    // The one message that carries the detail of the lock error, because this case has no more
    // exact reason to name.
    case StartupFailure::dataFolderNotLocked:
        message = text(
            [this](const AppLocalizations &t) { return t.dataFolderNotLocked(m_failureDetail); });
        break;
    }
    column->addWidget(label(QStringLiteral("error-message"), message, secondary));
    auto &registry = ServiceRegistry::instance();
    // The file the failure is about: the lock file, or the journal.
    QString file;
    // A lock failure brings its own path from the exception, and for the two journal failures the
    // database is asked for its file. StartupFailure::other leaves the path empty, and then no
    // label is made.
    if (isDataFolderLockFailure(m_failure))
        file = QDir::toNativeSeparators(m_failureFile);
    else if (!canRetry && registry.isRegistered<JournalDatabase>())
        file = QDir::toNativeSeparators(registry.locateService<JournalDatabase>().filePath());
    if (!file.isEmpty()) {
        // The path can be selected with the mouse, so the user can copy it.
        QLabel *where = label(
            QStringLiteral("error-file"),
            text([&file](const AppLocalizations &t) { return t.fileAtPath(file); }), secondary);
        where->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(where);
    }
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *folder =
        new DtButton(DtButtonKind::secondary,
                     text([](const AppLocalizations &t) { return t.showDataFolder(); }), card);
    folder->setObjectName(QStringLiteral("error-data-folder"));
    folder->setOnTap([this] { revealDataFolder(); });
    buttons->addWidget(folder);
    if (canRetry) {
        auto *again =
            new DtButton(DtButtonKind::primary,
                         text([](const AppLocalizations &t) { return t.tryAgain(); }), card);
        again->setObjectName(QStringLiteral("error-try-again"));
        again->setOnTap([this] { retry(); });
        buttons->addWidget(again);
    }
    // Nothing can be done here while the folder stays as it is: the way out is to quit.
    if (isDataFolderLockFailure(m_failure) && m_closeController) {
        auto *quit =
            new DtButton(DtButtonKind::primary,
                         text([](const AppLocalizations &t) { return t.quitQuillnest(); }), card);
        quit->setObjectName(QStringLiteral("error-quit"));
        // Captures the close controller and not the root or the button, so the quit needs neither
        // of them once it has begun.
        quit->setOnTap([close = m_closeController] { close->quitApp(); });
        buttons->addWidget(quit);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    outer->addWidget(card, 0, Qt::AlignVCenter);
    outer->addStretch(1);
    return view;
}

// The last call is written with qn:: because inside the class this method hides the free function
// of the same name; without it the call would look for a member with three parameters.
void DesktopAppRoot::revealDataFolder() {
    auto &registry = ServiceRegistry::instance();
    QString folder;
    try {
        // Throws when the folder cannot be made, the very case the failure view may show.
        folder = registry.locateService<AppSupportFolder>().dataFolder();
    } catch (const std::exception &e) {
        logError("configurações: falha ao mostrar a pasta de dados: ", e);
        return;
    }
    // A refusal says so, as the More section's button does.
    qn::revealDataFolder(this, registry.locateService<Launcher>(), folder);
}

// Runs the preparation and moves the status to ready or failed. It is called by the constructor
// and by retry(), and neither waits for it, so whatever follows from the outcome has to be started
// from here.
QCoro::Task<> DesktopAppRoot::prepareJournal() {
    // A copy in the coroutine's frame, because after the wait below the root itself may be gone
    // and could not be asked.
    auto alive = m_alive;
    // The outcome is collected in locals because the handler below may run after the root was
    // deleted. It reaches the members only once the flag has been checked.
    bool failed = false;
    StartupFailure failure = StartupFailure::other;
    QString detail;
    QString file;
    try {
        // With no preparation given, nothing can fail and the journal counts as ready at once.
        if (m_prepare)
            co_await m_prepare();
    } catch (const std::exception &e) {
        failed = true;
        failure = startupFailureOf(e);
        if (const auto *lock = dynamic_cast<const DataFolderLockError *>(&e)) {
            detail = lock->detail();
            file = lock->lockFile();
        }
        logError("app: falha ao preparar o diário: ", e);
    }
    if (!*alive)
        co_return;
    // Set before showStatusView(), since the failure view reads them while it is built. After a
    // retry that succeeds they are back at StartupFailure::other and empty strings.
    m_failure = failure;
    m_failureDetail = detail;
    m_failureFile = file;
    m_status = failed ? DesktopAppStatus::failed : DesktopAppStatus::ready;
    showStatusView();
    emit statusChanged(m_status);
    // What follows belongs to an opened journal. After a failure it waits for a retry that
    // succeeds, and as retry() acts only on a failed state, m_afterReady runs at most once.
    if (failed)
        co_return;
    noticeUnreadableSettings();
    if (m_afterReady)
        m_afterReady();
    runAfterFirstFrame();
}

void DesktopAppRoot::setAfterFirstFrame(std::function<void()> afterFirstFrame) {
    m_afterFirstFrame = std::move(afterFirstFrame);
    // The journal may have been ready before the root was made: it opens beside the
    // window's set-up, and a preparation already ended ends inside the constructor.
    if (m_status == DesktopAppStatus::ready)
        runAfterFirstFrame();
}

void DesktopAppRoot::runAfterFirstFrame() {
    // Taken out of the member before it runs, so it runs once, whichever of prepareJournal() and
    // setAfterFirstFrame() comes last. With nothing set, nothing happens.
    if (std::function<void()> done = std::exchange(m_afterFirstFrame, nullptr)) {
        auto *home = qobject_cast<HomeWindow *>(m_view.data());
        // Without a home screen, or with the lock screen over it, there is no full frame of the
        // panes to wait for. The function then runs at a later turn of the event loop, with the
        // root as context, so it is dropped if the root is deleted first.
        auto *screen = home ? dynamic_cast<HomeScreen *>(home->screen()) : nullptr;
        if (screen && !m_lockScreen)
            screen->whenFullFrameDrawn(std::move(done));
        else
            QTimer::singleShot(0, this, std::move(done));
    }
}

void DesktopAppRoot::noticeUnreadableSettings() {
    try {
        // Called only for its exception: when it returns, there is nothing to tell the user.
        PreferenceStore::shared()->verifyFile();
    } catch (const std::exception &) {
        // The reading steps of the start-up logged their own lines already.
        const auto texts = appLocalizationsOf(this);
        if (texts)
            showToast(this, texts->couldntReadSettingsFile(PreferenceStore::processFileName()),
                      DtToastKind::error, std::chrono::milliseconds(0));
    }
}

void DesktopAppRoot::retry() {
    // The status leaves failed before the new attempt starts, so a second press during that
    // attempt ends here and two preparations never run side by side.
    if (m_status != DesktopAppStatus::failed)
        return;
    m_status = DesktopAppStatus::preparing;
    showStatusView();
    emit statusChanged(m_status);
    prepareJournal();
}

} // namespace qn
