#pragma once

// The settings dialog: a modal window over the home window with the section
// list on the left and the chosen section on the right. Sections are made from
// their SettingsSectionParts (settings_section_parts.h): the hook through which
// the lock, reminder, account and about rooms add their sections' bodies and
// forms with one installSettingsSection line each.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/features/settings/settings_section_parts.h"
#include "app/l10n/app_languages.h"
#include "core/broadcast.h"
#include "desktop_qn/dt_button.h"
#include "l10n_runtime/locale_id.h"

namespace qn {

class AppPreferencesController;
class AppLocalizations;
class DtButton;
class DtSettingsDialog;
class DtSettingsLayout;
class SettingsStore;

// What the dialog reaches of the application.
struct SettingsScreenParts {
    // The application root's preferences: read by the forms, refreshed after every save.
    AppPreferencesController *preferences = nullptr;
    // Empty: the registry's SettingsStore.
    std::function<std::unique_ptr<SettingsStore>()> settingsStore = {};
};

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    // context: the view the dialog was opened from; its language and theme are followed.
    SettingsScreen(SettingsScreenParts deps, SettingsSectionId section, QWidget *context,
                   QWidget *parent = nullptr);
    ~SettingsScreen() override;

    // Settings dialogs open now in this process (0 or 1).
    static int openCount();

    SettingsSectionId currentSection() const { return m_current; }
    // The form of a form section; null for the others.
    SettingsForm *form(SettingsSectionId id) const;
    SettingsForm *currentForm() const { return form(m_current); }
    AppPreferencesController *preferences() const { return m_deps.preferences; }
    std::unique_ptr<SettingsStore> makeSettingsStore() const;
    // The locale of the dialog's texts.
    const LocaleId &locale() const { return m_locale; }
    std::shared_ptr<const AppLocalizations> texts() const;

    DtSettingsLayout *settingsLayout() const { return m_layout; }
    SettingsSectionView *body() const { return m_body; }
    DtButton *updateButton() const { return m_update; }
    bool leaveConfirmationShowing() const { return m_leaveShowing; }
    bool isOpen() const { return m_open; }

    // Turns to the section named by id when leaving the current one is allowed.
    QCoro::Task<> selectSettingsSection(QString id);
    // True when the current section may be left: no unsaved changes, or the user
    // chose to leave without saving (the draft is then thrown away).
    QCoro::Task<bool> confirmLeaveSection();
    QCoro::Task<> closeSettings();
    // The close button, Escape or any other request to close: at once when nothing
    // is unsaved, else after asking.
    void requestClose();
    // The notice after a save: success or error toast, and a preferences refresh. A
    // successful save with a language speaks that language.
    void afterSectionSaved(const SettingsForm &form,
                           std::optional<AppLanguages> language = std::nullopt);
    QCoro::Task<> refreshSystemStatus();
    // Shows the current section's body and footer again (after a status change).
    void renderSection();

signals:
    void sectionChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend void openSettings(QWidget *, SettingsScreenParts, SettingsSectionId);
    void buildSections();
    void showCurrentSection();
    void updateFooter();
    void onFormChanged(SettingsSectionId id);
    void onLocaleMaybeChanged();
    void lowerOpenCount();

    SettingsScreenParts m_deps;
    SettingsSectionId m_current;
    QPointer<QWidget> m_context;
    LocaleId m_locale;
    std::map<SettingsSectionId, SettingsSectionParts> m_parts;
    std::map<SettingsSectionId, std::unique_ptr<SettingsForm>> m_forms;
    std::map<SettingsSectionId, int> m_seenRevision;
    std::vector<Subscription> m_subscriptions;
    DtSettingsLayout *m_layout = nullptr;
    QPointer<SettingsSectionView> m_body;
    QPointer<DtButton> m_update;
    bool m_leaveShowing = false;
    bool m_open = true;
    bool m_counted = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Opens the settings dialog at a section over the context's window; does nothing
// while one is open.
void openSettings(QWidget *context, SettingsScreenParts deps,
                  SettingsSectionId section = SettingsSectionId::appearance);

// The screen of the settings dialog shown over the context's window, or null.
SettingsScreen *shownSettingsScreen(QWidget *context);

} // namespace qn
