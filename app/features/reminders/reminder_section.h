#pragma once

#include <map>
#include <memory>

#include "app/features/reminders/reminder_notifier.h"
#include "app/features/reminders/reminder_settings.h"
#include "app/features/settings/section_form.h"
#include "app/features/settings/settings_section_parts.h"
#include "desktop_qn/dt_focus_halo.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_state_animator.h"

class QLabel;

namespace qn {

class DtButton;
class DtStyledLabel;
class DtSwitch;
class DtTimeField;
class NotificationPermissionService;
class ReminderController;
class ReminderReplanner;
class SettingsScreen;

using ReminderForm = SectionForm<ReminderSettings>;

// One weekday of the reminder: a pill with the day's short name, filled in the accent
// with a check mark when chosen.
class ReminderDayChip : public DtInteractive {
    Q_OBJECT
public:
    ReminderDayChip(const QString &label, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override;
    void onScopeChanged() override;

private:
    QString m_label;
    DtStateAnimator m_anim;
    // A chosen chip's fill is the ring's colour: its ring goes outside.
    DtFocusHalo *m_halo = nullptr;
};

// What the reminder section reaches of the reminders.
struct ReminderSectionParts {
    std::function<std::unique_ptr<NotificationPermissionService>()> permission;
    std::function<ReminderController *()> controller;
    std::function<ReminderReplanner *()> replanner;
    // Where the program keeps running with its window closed (a tray), the reminder
    // rings then too; elsewhere only while Quillnest is open.
    std::function<bool()> keepsRunningWhenClosed;
};

// What the section shows of the system: read when the dialog opens, after every
// save and after the permission changed.
struct ReminderSectionStatus {
    NotificationPermissionStatus permission = NotificationPermissionStatus::granted;
    NotificationService service = NotificationService::available;
};

class ReminderSectionView : public SettingsSectionView {
    Q_OBJECT
public:
    ReminderSectionView(SettingsScreen &screen, ReminderForm &form, ReminderSectionParts deps,
                        std::shared_ptr<ReminderSectionStatus> status, QWidget *parent = nullptr);
    void render() override;

    DtSwitch *enabledSwitch() const { return m_enabled; }
    DtSwitch *skipSwitch() const { return m_skip; }
    DtTimeField *timeField() const { return m_time; }
    ReminderDayChip *dayChip(int weekday) const { return m_days.at(weekday); }
    DtButton *testButton() const { return m_test; }
    // Sends the test reminder: asks for the permission when needed, then shows it.
    QCoro::Task<> sendTestReminder();

private:
    SettingsScreen &m_screen;
    ReminderForm &m_form;
    ReminderSectionParts m_deps;
    std::shared_ptr<ReminderSectionStatus> m_status;
    DtStyledLabel *m_systemNote = nullptr;
    QWidget *m_denied = nullptr;
    DtStyledLabel *m_deniedText = nullptr;
    DtButton *m_openSettings = nullptr;
    DtSwitch *m_enabled = nullptr;
    DtTimeField *m_time = nullptr;
    std::map<int, ReminderDayChip *> m_days;
    DtStyledLabel *m_noDay = nullptr;
    DtSwitch *m_skip = nullptr;
    DtButton *m_test = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~ReminderSectionView() override { *m_alive = false; }
};

// The weekday chips' order: Monday first when the week starts on Monday, else Sunday.
std::vector<int> reminderChipOrder(bool mondayFirst);

SettingsSectionParts reminderSettingsSection(ReminderSectionParts deps);

} // namespace qn
