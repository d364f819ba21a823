/*
 * Shows the lock's switch and timeout in the settings and saves changes to them through the lock
 * controller. privacySettingsSection() bundles the callbacks the settings screen uses: one makes
 * the form, one builds the view, one reacts to a save and one refreshes the availability. Edits go
 * from the controls into the form's draft, and render() sets the controls from that draft. Saving
 * runs applyLockSettings(), which leaves the authentication result in a shared outcome, where
 * onSaved reads why a save failed.
 */
#include "app/features/lock/privacy_section.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/features/lock/app_lock_controller.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/settings/settings_widgets.h"
#include "app/l10n/app_localizations.h"
#include "component_qn/qn_icon.h"
#include "core/service_registry.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_select.h"
#include "desktop_qn/dt_styled_label.h"
#include "desktop_qn/dt_switch.h"
#include "desktop_qn/dt_toast.h"

namespace qn {
namespace {

// The underscore keeps the name clear of the linux macro that GNU dialects predefine.
enum class LockPlatform { apple, windows, linux_ };

// Windows is settled when compiling, Apple by asking the view; everything else counts as linux_.
LockPlatform lockPlatformOf(const QWidget *view) {
#if defined(Q_OS_WIN)
    Q_UNUSED(view);
    return LockPlatform::windows;
#else
    return DtInteractive::isApplePlatform(view) ? LockPlatform::apple : LockPlatform::linux_;
#endif
}

// Thrown only to make the save fail; the reason travels in the shared outcome.
class LockChangeRefused : public std::runtime_error {
public:
    LockChangeRefused()
        : std::runtime_error("the lock was not changed") {}
};

} // namespace

LockSettingsValue loadLockSettings(const AppLockController &lock) {
    return LockSettingsValue{lock.state().enabled(), lock.timeout()};
}

QCoro::Task<> applyLockSettings(AppLockController *lock,
                                std::shared_ptr<const AppLocalizations> texts,
                                LockSettingsValue saved, LockSettingsValue next,
                                std::shared_ptr<std::optional<LockAuthOutcome>> outcome) {
    // Cleared first, so that a save which asks for no authentication is not judged by the result
    // of an earlier one.
    outcome->reset();
    if (next.enabled != saved.enabled) {
        const QString reason =
            next.enabled ? texts->toTurnOnQuillnest() : texts->toTurnOffQuillnest();
        const LockAuthOutcome result = co_await lock->setLockEnabled(next.enabled, reason);
        *outcome = result;
        // Leaving here also keeps the timeout from being stored. Going from off and one minute to
        // on and five minutes, a cancelled prompt leaves both as they were.
        if (result != LockAuthOutcome::done)
            throw LockChangeRefused();
    }
    // A change of the timeout alone comes straight here, without setLockEnabled() and its reason
    // text.
    if (next.timeout != saved.timeout)
        co_await lock->setLockTimeout(next.timeout);
}

PrivacySectionView::PrivacySectionView(SettingsScreen &screen, LockSettingsForm &form,
                                       AppLockController &lock, QWidget *parent)
    : SettingsSectionView(parent)
    , m_form(form)
    , m_lock(lock)
    , m_texts(screen.texts()) {
    const auto &t = *m_texts;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(settingsCaption(t.protectYourJournalOn(), this));
    column->addSpacing(8);

    // The kit's controls are disabled by having no callback: render() gives them theirs.
    m_switch = new DtSwitch(false, nullptr, t.lockQuillnest(), this);
    m_switch->setObjectName(QStringLiteral("settings-lock-switch"));
    auto *lockRow = new SettingsRow(t.lockQuillnest(), m_switch, this);
    switch (lockPlatformOf(this)) {
    case LockPlatform::apple:
        lockRow->setDescription(t.asksForTouchId());
        break;
    case LockPlatform::windows:
        lockRow->setDescription(t.asksForWindowsHello());
        break;
    case LockPlatform::linux_:
        lockRow->setDescription(t.asksForThisComputersPassword());
        break;
    }
    column->addWidget(lockRow);

    m_note = new QWidget(this);
    m_note->setObjectName(QStringLiteral("settings-lock-note"));
    auto *noteRow = new QHBoxLayout(m_note);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(8);
    noteRow->addWidget(new QnIcon(QnIcons::info, 16, std::nullopt, m_note), 0, Qt::AlignTop);
    m_noteText = settingsCaption(QString(), m_note);
    noteRow->addWidget(m_noteText, 1);
    column->addWidget(m_note);

    m_timeout = new DtSelect<AppLockTimeout>;
    m_timeout->setObjectName(QStringLiteral("settings-lock-timeout"));
    m_timeout->setSelectSemanticLabel(t.lockAfter());
    m_timeout->setMinimumWidth(200);
    m_timeout->setOptions({{AppLockTimeout::immediately, t.immediately()},
                           {AppLockTimeout::oneMinute, t.afterMinutes(1)},
                           {AppLockTimeout::fiveMinutes, t.afterMinutes(5)},
                           {AppLockTimeout::fifteenMinutes, t.afterMinutes(15)},
                           {AppLockTimeout::thirtyMinutes, t.afterMinutes(30)}});
    auto *timeoutRow = new SettingsRow(t.lockAfter(), m_timeout, this);
    timeoutRow->setDescription(t.immediatelyLocksWhenYou());
    column->addWidget(timeoutRow);

    m_lockNowNote = settingsCaption(t.withLockOnLock(), this);
    m_lockNowNote->setObjectName(QStringLiteral("settings-lock-now-note"));
    column->addWidget(m_lockNowNote);
}

void PrivacySectionView::render() {
    const auto &state = m_form.formState();
    const std::optional<LockAvailability> availability = m_lock.lockAvailability();
    // The section stays hidden until both the draft and the availability are known, so no control
    // shows a made-up value.
    setVisible(state.draft.has_value() && availability.has_value());
    if (!state.draft || !availability)
        return;
    const LockSettingsValue &draft = *state.draft;
    const bool savedOn = state.saved && state.saved->enabled;
    const bool saving = state.status == SettingsSaveStatus::saving;
    m_switch->setValue(draft.enabled);
    // A computer that cannot check the password can turn the lock off, not on.
    LockSettingsForm *f = &m_form;
    // The saved value counts too: if the lock is saved as on and the user has just switched the
    // draft off where the password cannot be checked, the switch stays usable and can be flipped
    // back. With both off it is disabled.
    const bool switchUsable =
        !saving && (*availability == LockAvailability::available || draft.enabled || savedOn);
    if (switchUsable)
        m_switch->setOnChanged(
            [f](bool on) { f->edit([on](LockSettingsValue v) { return v.withEnabled(on); }); });
    else
        m_switch->setOnChanged(nullptr);
    m_note->setVisible(*availability != LockAvailability::available);
    // Unsupported has one text for every platform; the other states get the platform's own hint,
    // which stays hidden while the lock is available.
    if (*availability == LockAvailability::unsupported) {
        m_noteText->setText(m_texts->lockNeedsTouchId());
    } else {
        switch (lockPlatformOf(this)) {
        case LockPlatform::apple:
            m_noteText->setText(m_texts->setUpTouchId());
            break;
        case LockPlatform::windows:
            m_noteText->setText(m_texts->setUpWindowsHello());
            break;
        case LockPlatform::linux_:
            m_noteText->setText(m_texts->cantCheckPasswordHere());
            break;
        }
    }
    m_timeout->setValue(draft.timeout);
    // This follows the draft, not the saved value, so the timeout can be picked before the lock is
    // saved as on. A lock that is on but notConfigured still lets it change; only unsupported bars
    // it.
    if (!saving && draft.enabled && *availability != LockAvailability::unsupported)
        m_timeout->setOnChanged([f](const AppLockTimeout &timeout) {
            f->edit([timeout](LockSettingsValue v) { return v.withTimeout(timeout); });
        });
    else
        m_timeout->setOnChanged(nullptr);
    m_lockNowNote->setVisible(draft.enabled);
}

SettingsSectionParts privacySettingsSection() {
    SettingsSectionParts parts;
    // Shared by the form's save and onSaved; each call of this function makes its own.
    auto outcome = std::make_shared<std::optional<LockAuthOutcome>>();
    // The controller is looked up at each use, so building the parts does not need it to be
    // registered yet.
    auto lock = []() -> AppLockController & {
        return ServiceRegistry::instance().locateService<AppLockController>();
    };
    parts.makeForm = [lock, outcome](SettingsScreen &screen) -> std::unique_ptr<SettingsForm> {
        SettingsScreen *s = &screen;
        LockSettingsForm::Operations ops;
        ops.load = [lock]() -> QCoro::Task<LockSettingsValue> {
            // The locator is passed as a parameter so that it is copied into the coroutine's frame
            // and does not depend on the life of the enclosing lambda.
            return [](auto lock) -> QCoro::Task<LockSettingsValue> {
                co_return loadLockSettings(lock());
            }(lock);
        };
        ops.apply = [lock, outcome, s](LockSettingsValue saved,
                                       LockSettingsValue next) -> QCoro::Task<> {
            // The texts are fetched before the coroutine starts, so it holds them itself and does
            // not reach back to the screen after an await.
            return applyLockSettings(&lock(), s->texts(), saved, next, outcome);
        };
        return std::make_unique<LockSettingsForm>(std::move(ops));
    };
    parts.buildBody = [lock](SettingsScreen &screen) -> SettingsSectionView * {
        // Without a form there is no body. The cast relies on makeForm having built a form over
        // LockSettingsValue.
        SettingsForm *form = screen.form(SettingsSectionId::privacy);
        return form
                   ? new PrivacySectionView(screen, sectionFormAs<LockSettingsValue>(*form), lock())
                   : nullptr;
    };
    // A cancelled prompt says nothing; a computer that cannot confirm the user says so.
    parts.onSaved = [outcome](SettingsScreen &screen, SettingsForm &form) {
        // A failed save may have no outcome, when only the timeout changed, or the outcome done,
        // when the timeout failed after the lock was switched. Both go on to the usual handling
        // below, as does every save that did not fail.
        if (form.status() == SettingsSaveStatus::failed && *outcome) {
            if (**outcome == LockAuthOutcome::cancelled)
                return;
            if (**outcome == LockAuthOutcome::deviceNotSecured) {
                showToast(&screen, screen.texts()->thisComputerHasNo(), DtToastKind::error);
                return;
            }
        }
        screen.afterSectionSaved(form);
    };
    parts.refreshSystemStatus = [lock](SettingsScreen &) {
        return [](auto lock) -> QCoro::Task<> { co_await lock().refreshLockAvailability(); }(lock);
    };
    return parts;
}

} // namespace qn
