#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "app/l10n/app_languages.h"
#include "app/l10n/app_locale.h"

namespace qn {

class SettingsStore;
class QuillnestCoreLocalizations;

// The member stored under app_language, or none when the key is absent or names no
// member (an older or foreign value). A failing read is passed on.
std::optional<AppLanguages> readStoredLanguage(SettingsStore &settings);

// The stored language, else the first preferred locale that maps to a member, else
// the process locale name, else english. Reads the settings every time.
AppLanguages resolveAppLanguage(SettingsStore &settings);
AppLanguages resolveAppLanguage(SettingsStore &settings, const QStringList &preferredLocales,
                                const QString &processLocale);

// The Core catalogue of the resolved language, built anew on every call.
std::shared_ptr<const QuillnestCoreLocalizations>
coreLocalizationsForLanguage(SettingsStore &settings);

// The reminder planner's texts: the Core catalogue of the language in force, built
// for every planning run and every test reminder.
struct ReminderTexts {
    std::shared_ptr<const QuillnestCoreLocalizations> core;
};
ReminderTexts reminderTextsFor(SettingsStore &settings);

} // namespace qn
