#pragma once

// How a section of the settings dialog is made. The screen keeps no list of its
// own sections' bodies: each section is a SettingsSectionParts value looked up
// by its id when the dialog opens. The appearance, home and journal sections
// are built in; any other section is added from its own room with one
// line at start-up (app/register_services.cpp):
//
//   installSettingsSection(SettingsSectionId::privacy, privacySettingsSection());
//
// where privacySettingsSection() (in the lock's room) returns, for example:
//
//   SettingsSectionParts parts;
//   parts.makeForm = [](SettingsScreen &screen) {
//       return std::make_unique<SectionForm<LockSettingsValue>>(
//           SectionForm<LockSettingsValue>::Operations{.load = …, .apply = …});
//   };
//   parts.buildBody = [](SettingsScreen &screen) { return new PrivacySectionView(screen); };
//   parts.onSaved = [](SettingsScreen &screen, SettingsForm &form) { … onPrivacySaved … };
//   parts.refreshSystemStatus = [](SettingsScreen &screen) -> QCoro::Task<> { … };
//
// A form section gets the Update footer; its body reads the form through
// screen.form(id) (sectionFormAs<V>), edits it with SectionForm<V>::edit, and
// redraws in render(), which the screen calls after every change of the form and
// after refreshSystemStatus. The screen gives a section its texts (texts(),
// locale()), the preferences, a SettingsStore (makeSettingsStore()), the usual
// notice after a save (afterSectionSaved) and refreshSystemStatus(); the rows,
// captions and headings of settings_widgets.h lay a body out like the others.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/features/settings/section_form.h"
#include "app/features/settings/settings_section_id.h"

namespace qn {

class SettingsScreen;

// The body of one section, shown on the right of the dialog.
class SettingsSectionView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSectionView(QWidget *parent = nullptr)
        : QWidget(parent) {}
    // The section's form or the screen's status changed: show it.
    virtual void render() {}
};

struct SettingsSectionParts {
    // The form of a section that edits a draft; empty for sections that act at once.
    std::function<std::unique_ptr<SettingsForm>(SettingsScreen &)> makeForm;
    // The body; empty (or null) shows nothing.
    std::function<SettingsSectionView *(SettingsScreen &)> buildBody;
    // After every finished save of the form. Empty: the usual success or error toast
    // (SettingsScreen::afterSectionSaved).
    std::function<void(SettingsScreen &, SettingsForm &)> onSaved;
    // Every new preferences state loads the form again (unless it is dirty or saving).
    bool reloadsWithPreferences = false;
    // Reads what the section shows of the system (lock availability, notification
    // permission) again; the screen renders the body afterwards.
    std::function<QCoro::Task<>(SettingsScreen &)> refreshSystemStatus;
    // Each time a dialog opens, before the forms load: reads again what the body will
    // show (the time of the last export).
    std::function<void(SettingsScreen &)> opened;
};

// Replaces the parts of a section for every dialog opened afterwards.
void installSettingsSection(SettingsSectionId id, SettingsSectionParts parts);
// The parts of a section: the installed ones, else the built-in ones, else empty.
SettingsSectionParts settingsSectionParts(SettingsSectionId id);
// Forgets every installed section (tests).
void resetInstalledSettingsSections();

} // namespace qn
