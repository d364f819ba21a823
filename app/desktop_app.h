#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/settings/app_preferences_controller.h"
#include "app/settings/startup_seeds.h"
#include "app/shell/window_close_controller.h"
#include "app/shell/window_layout.h"
#include "core/broadcast.h"
#include "core/enum_names.h"

class QStackedLayout;

namespace qn {

class AccessibilityNotifier;
class AppLockController;
struct AccessibilityFlags;
class PaneLayoutController;
class ReminderTray;
class WindowController;
enum class SettingsSectionId;

// What the entry routine hands to the view; it owns nothing.
struct DesktopApp {
    StartupSeeds seeds;
    DtWindowLayout windowLayout;
    WindowController *windowController = nullptr;
    AccessibilityNotifier *accessibility = nullptr;
};

QN_ENUM(DesktopAppStatus, preparing, ready, failed)
QString desktopAppStatusText(DesktopAppStatus status);

// Why the journal could not be opened, as far as the failure view tells it apart:
// a journal of a newer version, a file that is no journal or a data folder this
// process could not lock cannot be helped by trying again; anything else may be.
enum class StartupFailure {
    other,
    journalTooNew,
    notAJournal,
    dataFolderInUse,
    dataFolderReadOnly,
    dataFolderNotAllowed,
    dataFolderNotLocked
};
StartupFailure startupFailureOf(const std::exception &error);
bool isDataFolderLockFailure(StartupFailure failure);

// The background of the window's first frame: the seeds' theme and palette, with
// the build's accessibility overrides, before the root or the host's flags are there.
QColor firstFrameBackground(const StartupSeeds &seeds, const AccessibilityFlags &overrides);

// The next 08:00 or 18:00 after now, when the scheduled theme switches.
QDateTime nextThemeSwitchTime(const QDateTime &now);

// The root of the application's views: owns the application-wide controllers for
// the life of the window, prepares the journal behind a preparing view, and applies
// language, theme, palettes, font and accessibility to everything below it.
class DesktopAppRoot : public QWidget {
    Q_OBJECT
public:
    // The journal's preparation: opens (and upgrades) the database, then starts
    // what depends on it. A failure shows the failure view.
    using Preparation = std::function<QCoro::Task<>()>;
    // Runs once the journal is ready (starting sync).
    using AfterReady = std::function<void()>;

    DesktopAppRoot(DesktopApp app, Preparation prepare, AfterReady afterReady = {},
                   QWidget *parent = nullptr);
    ~DesktopAppRoot() override;

    DesktopAppStatus status() const { return m_status; }
    // Runs once, after the home window's first full frame (or the first frame of what
    // stands in front of it) once the journal is ready: what the window never waits for.
    void setAfterFirstFrame(std::function<void()> afterFirstFrame);
    // Why the last preparation failed; other while none has failed.
    StartupFailure failure() const { return m_failure; }
    AppPreferencesController &preferences();
    PaneLayoutController &paneLayout();
    bool scheduledThemeTimerArmed() const { return m_scheduledThemeTimer.isActive(); }
    int rebuildCount() const { return m_rebuilds; }
    int resumeCount() const { return m_resumes; }
    // Re-reads of the preferences after settings sync wrote received values.
    int receivedSettingsRefreshCount() const { return m_receivedSettingsRefreshes; }
    // The root's current palette brightness after all rules (tests and the host appearance).
    bool showsDarkTheme() const { return m_dark; }
    bool showsHighContrast() const { return m_highContrast; }
    // The tray of the running reminder; none without reminders.
    ReminderTray *reminderTray() const { return m_reminderTray.get(); }

    QCoro::Task<> prepareJournal();
    void retry();

    // The lock's gate over everything: while isLocked answers true, the lock screen
    // stands in place of the content, from the very first frame on. The lock calls
    // lockChanged() whenever its state changes.
    struct LockGate {
        std::function<bool()> isLocked;
        std::function<QWidget *()> buildLockScreen;
    };
    void setLockGate(LockGate gate);
    void lockChanged();

signals:
    void statusChanged(qn::DesktopAppStatus status);
    void rebuilt();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onAppResumed();
    // The app lock: its gate, its overlay, its activity listener and its hooks.
    void startLock();
    void onSettingReceived();
    void startReminderTray();
    // A tapped reminder: a new entry for today, once the home window shows it.
    void onReminderOpenRequest();
    void onPreferences(const AppState &state);
    // What follows the first full frame, once the journal is ready.
    void runAfterFirstFrame();
    // The clock the views show times in, on this root and its window.
    TimeFormat currentTimeFormat() const;
    void installCurrentTimeFormat();
    void armScheduledThemeTimer();
    // What a rebuild lays out the root in: the state's choices, the seeds' where it has
    // none.
    struct Appearance {
        AppLanguages language;
        ToolkitThemeMode themeMode;
        QnFontFamily fontFamily;
        QnThemeVariant lightVariant;
        QnThemeVariant darkVariant;
        friend bool operator==(const Appearance &, const Appearance &) = default;
    };
    Appearance appearanceFor(const AppState *state) const;
    void rebuild();
    void showStatusView();
    QWidget *buildHomeWindow();
    QWidget *buildPreparingView();
    QWidget *buildFailureView();
    void revealDataFolder();
    void openSettingsAt(SettingsSectionId section);
    // The settings file could not be read, so every setting is at its default: say so.
    void noticeUnreadableSettings();

    DesktopApp m_app;
    Preparation m_prepare;
    AfterReady m_afterReady;
    std::function<void()> m_afterFirstFrame;
    DesktopAppStatus m_status = DesktopAppStatus::preparing;
    StartupFailure m_failure = StartupFailure::other;
    // For a data folder that could not be locked: the system's words and the lock file.
    QString m_failureDetail;
    QString m_failureFile;
    std::unique_ptr<AppPreferencesController> m_preferences;
    std::unique_ptr<PaneLayoutController> m_paneLayout;
    WindowCloseController *m_closeController = nullptr;
    WindowCloseController::HookId m_flushWindowBounds = 0;
    Subscription m_preferencesSubscription;
    Subscription m_receivedSettings;
    std::unique_ptr<ReminderTray> m_reminderTray;
    Subscription m_reminderEnabled;
    Subscription m_reminderOpenRequests;
    bool m_receivedSettingsRefreshQueued = false;
    int m_receivedSettingsRefreshes = 0;
    std::optional<AppState> m_lastState;
    std::optional<Appearance> m_built;
    QTimer m_scheduledThemeTimer;
    QStackedLayout *m_stack = nullptr;
    QPointer<QWidget> m_view;
    LockGate m_lockGate;
    AppLockController *m_lock = nullptr;
    WindowCloseController::HookId m_lockOnClose = 0;
    QPointer<QWidget> m_lockScreen;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_dark = false;
    bool m_highContrast = false;
    QPointer<QWidget> m_watchedWindow;
    bool m_wasAway = false;
    bool m_wasMinimized = false;
    int m_resumes = 0;
    int m_rebuilds = 0;
};

} // namespace qn
