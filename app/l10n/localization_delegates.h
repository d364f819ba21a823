#pragma once

#include <QLocale>
#include <QStringList>
#include <memory>
#include <vector>

#include "core/time_format.h"
#include "l10n_runtime/localization_scope.h"

class QObject;

namespace qn {

// Qt's own texts (dialog buttons, text-field menus, network errors) come in these
// translation catalogues of the modules we use.
inline const QStringList kToolkitTextSets = {"qtbase", "qtwebsockets", "qt"};

// The three delegates that give the toolkit's own texts in English under
// Esperanto, for which Qt has no translations.
LocalizationDelegate englishFrameworkLocalizationsDelegate(const QString &textSet);
// Qt's own translations of a text set, for every language it ships.
LocalizationDelegate standardToolkitLocalizationsDelegate(const QString &textSet);

// The eleven delegates the root installs, in their order: App, Core, Desktop,
// Component and Sync, the three English fallbacks, then Qt's own translations.
std::vector<LocalizationDelegate> localisationDelegates();

// Loads the scope of a locale: for each text set, the first delegate that supports
// the locale supplies it. Nothing waits.
std::shared_ptr<const LocalizationScope> buildLocalizationScope(
    const LocaleId &locale,
    const std::vector<LocalizationDelegate> &delegates = localisationDelegates());

// Replaces the toolkit translators installed in the application with the ones the
// scope chose.
void installToolkitTranslations(const LocalizationScope &scope);

// What the root does on every build: builds the scope of the locale, places it on
// root, installs the toolkit translations, makes the locale the default QLocale and
// records it as the installed app locale.
std::shared_ptr<const LocalizationScope> installLocalization(QObject *root, const LocaleId &locale);

// The clock times are shown in (12 or 24 hours), kept on the root beside its texts; a
// view reads it from its nearest ancestor that has one, the 24-hour clock when none.
void installTimeFormat(QObject *root, TimeFormat format);
TimeFormat timeFormatOf(const QObject *object);

// The QLocale of a catalogue locale ("pt" + "BR" -> pt_BR).
QLocale toQLocale(const LocaleId &locale);

} // namespace qn
