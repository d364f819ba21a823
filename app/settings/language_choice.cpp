/*
 * Settles the program's language from the stored setting, the system's preferred locales and the
 * process locale, in that order, and looks up the Core texts for it. The lookups for the catalogue
 * and the reminder go through resolveAppLanguage and keep nothing between calls, so a changed
 * setting shows at the next call.
 */
#include "app/settings/language_choice.h"

#include "app/l10n/quillnest_core_localizations.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"

namespace qn {

std::optional<AppLanguages> readStoredLanguage(SettingsStore &settings) {
    const std::optional<QString> stored = settings.readSetting(QString(settings_keys::appLanguage));
    if (!stored)
        return std::nullopt;
    return tryAppLanguageFromName(*stored);
}

AppLanguages resolveAppLanguage(SettingsStore &settings, const QStringList &preferredLocales,
                                const QString &processLocale) {
    if (auto stored = readStoredLanguage(settings))
        return *stored;
    if (auto preferred = languageFromLocaleList(preferredLocales))
        return *preferred;
    // Tried only when no preferred locale maps to a language, an empty list included.
    if (auto process = languageFromPosixLocale(processLocale))
        return *process;
    return AppLanguages::english;
}

AppLanguages resolveAppLanguage(SettingsStore &settings) {
    // The stored value first: the system is only asked when nothing is stored.
    if (auto stored = readStoredLanguage(settings))
        return *stored;
    // The longer overload reads the setting once more before it turns to the locales.
    return resolveAppLanguage(settings, systemPreferredLocales(), processLocaleName());
}

std::shared_ptr<const QuillnestCoreLocalizations>
coreLocalizationsForLanguage(SettingsStore &settings) {
    return lookupQuillnestCoreLocalizations(localeForLanguage(resolveAppLanguage(settings)));
}

ReminderTexts reminderTextsFor(SettingsStore &settings) {
    return {coreLocalizationsForLanguage(settings)};
}

} // namespace qn
