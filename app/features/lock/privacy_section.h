#pragma once

#include <memory>

#include "app/features/lock/app_lock_state.h"
#include "app/features/settings/section_form.h"
#include "app/features/settings/settings_section_parts.h"

namespace qn {

class AppLocalizations;
class AppLockController;
class DtStyledLabel;
class DtSwitch;
class SettingsScreen;
template <class T> class DtSelect;

using LockSettingsForm = SectionForm<LockSettingsValue>;

// The lock's settings as the section reads them.
LockSettingsValue loadLockSettings(const AppLockController &lock);
// Turns the lock on or off (asking for the password) and writes the lock-after
// time; a lock change that did not end in done fails the save and leaves the time
// unwritten. The outcome of the lock change is kept in outcome.
QCoro::Task<> applyLockSettings(AppLockController *lock,
                                std::shared_ptr<const AppLocalizations> texts,
                                LockSettingsValue saved, LockSettingsValue next,
                                std::shared_ptr<std::optional<LockAuthOutcome>> outcome);

// The privacy section: the lock switch, the note when this computer cannot check
// the password, the lock-after choice.
class PrivacySectionView : public SettingsSectionView {
    Q_OBJECT
public:
    PrivacySectionView(SettingsScreen &screen, LockSettingsForm &form, AppLockController &lock,
                       QWidget *parent = nullptr);
    void render() override;

    DtSwitch *lockSwitch() const { return m_switch; }
    DtSelect<AppLockTimeout> *timeoutSelect() const { return m_timeout; }
    QWidget *note() const { return m_note; }

private:
    LockSettingsForm &m_form;
    AppLockController &m_lock;
    std::shared_ptr<const AppLocalizations> m_texts;
    DtSwitch *m_switch;
    QWidget *m_note;
    DtStyledLabel *m_noteText;
    DtSelect<AppLockTimeout> *m_timeout;
    DtStyledLabel *m_lockNowNote;
};

// The section's parts, installed at start-up.
SettingsSectionParts privacySettingsSection();

} // namespace qn
