#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <optional>

#include "core/error.h"
#include "l10n_runtime/catalogue_language.h"
#include "l10n_runtime/locale_id.h"

namespace qn {

// The interface languages, in the order the language list shows them. The member
// names are stored under app_language, so they never change (the double l too).
enum class AppLanguages {
    portuguese,
    brazillianPortuguese,
    english,
    french,
    spanish,
    deutsch,
    esperanto,
    italian,
    dutch,
    turkish,
    finnish,
    polish,
    russian,
    ukrainian,
    japanese,
};

inline constexpr std::array kAllAppLanguages = {
    AppLanguages::portuguese, AppLanguages::brazillianPortuguese,
    AppLanguages::english,    AppLanguages::french,
    AppLanguages::spanish,    AppLanguages::deutsch,
    AppLanguages::esperanto,  AppLanguages::italian,
    AppLanguages::dutch,      AppLanguages::turkish,
    AppLanguages::finnish,    AppLanguages::polish,
    AppLanguages::russian,    AppLanguages::ukrainian,
    AppLanguages::japanese,
};

QN_ERROR_TYPE(ArgumentError, Error);

QString appLanguageName(AppLanguages language);
// The member named by the text after its last "."; ArgumentError when none matches.
AppLanguages appLanguageFromName(QStringView text);
std::optional<AppLanguages> tryAppLanguageFromName(QStringView text);

std::optional<AppLanguages> languageFromLocale(const LocaleId &locale);
// Preferred locales as BCP 47 or POSIX-like names ("de-DE", "pt_BR").
std::optional<AppLanguages> languageFromLocaleList(const QStringList &locales);
// A process locale name such as "pt_BR.UTF-8", "de_DE@euro", "C".
std::optional<AppLanguages> languageFromPosixLocale(QStringView name);
LocaleId localeForLanguage(AppLanguages language);

} // namespace qn
