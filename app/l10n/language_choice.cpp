/*
 * Decides which interface language applies and fetches the core and reminder texts in it. The
 * stored setting comes first, then the system's preferred locales, then the process locale, and
 * English when none of them names a known language. The installed locale is kept here as a
 * separate value that plays no part in that choice.
 */
#include "app/l10n/language_choice.h"

#include <QLocale>
#include <QtGlobal>

#include "app/l10n/quillnest_core_localizations.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"

namespace qn {
namespace {

std::optional<LocaleId> s_installedLocale;

} // namespace

std::optional<AppLanguages> readStoredLanguage(SettingsStore &settings) {
    const std::optional<QString> stored = settings.readSetting(QString(settings_keys::appLanguage));
    if (!stored)
        return std::nullopt;
    // A stored name that matches no language counts as nothing stored, so the choice goes on to
    // the system's locales instead of failing.
    return tryAppLanguageFromName(*stored);
}

AppLanguages resolveAppLanguage(SettingsStore &settings, const QStringList &preferredLocales,
                                const QString &processLocale) {
    if (auto stored = readStoredLanguage(settings))
        return *stored;
    if (auto preferred = languageFromLocaleList(preferredLocales))
        return *preferred;
    if (auto process = languageFromPosixLocale(processLocale))
        return *process;
    return AppLanguages::english;
}

AppLanguages resolveAppLanguage(SettingsStore &settings) {
    // The stored value first: the system is only asked when nothing is stored.
    if (auto stored = readStoredLanguage(settings))
        return *stored;
    return resolveAppLanguage(settings, systemPreferredLocales(), processLocaleName());
}

QStringList systemPreferredLocales() {
    return QLocale::system().uiLanguages();
}

QString processLocaleName() {
    // The categories in the order POSIX gives them weight for messages.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        // A variable set to nothing counts as unset, so an empty LC_ALL still lets LANG decide.
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("C");
}

std::shared_ptr<const QuillnestCoreLocalizations>
coreLocalizationsForLanguage(SettingsStore &settings) {
    // The language is resolved anew on each call, so a changed setting takes effect at the next
    // one.
    return lookupQuillnestCoreLocalizations(localeForLanguage(resolveAppLanguage(settings)));
}

ReminderTexts reminderTextsFor(SettingsStore &settings) {
    return {coreLocalizationsForLanguage(settings)};
}

void setInstalledAppLocale(const LocaleId &locale) {
    s_installedLocale = locale;
}

std::optional<LocaleId> installedAppLocale() {
    return s_installedLocale;
}

} // namespace qn
