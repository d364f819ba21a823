/*
 * Builds the set of texts for a locale, places it on an object tree and brings Qt's translators
 * and default locale in line with it. The toolkit delegates load no file themselves: they record a
 * language for their text set in the scope, and installToolkitTranslations later loads the files
 * from that record. The translators in use are held in one static list across calls. The time
 * format travels separately, as a property found by walking up the parents.
 */
#include "app/l10n/localization_delegates.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <set>

#include "app/l10n/app_locale.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/harbolin_sync/harbolin_sync_localizations.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {
namespace {

QString translationsPath() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

// Qt's file for a locale, or empty when it ships none.
QString translationFile(const QString &textSet, const LocaleId &locale) {
    QTranslator probe;
    if (!probe.load(toQLocale(locale), textSet, QStringLiteral("_"), translationsPath()))
        return {};
    return probe.filePath();
}

// The text set travels in the delegate's name, since the delegate functions carry
// no state of their own.
template <int Index> void loadEnglish(LocalizationScope &scope, const LocaleId &) {
    scope.setToolkitLanguage(kToolkitTextSets[Index], QStringLiteral("en"));
}
template <int Index> bool supportsStandard(const LocaleId &locale) {
    return !translationFile(kToolkitTextSets[Index], locale).isEmpty();
}
template <int Index> void loadStandard(LocalizationScope &scope, const LocaleId &locale) {
    scope.setToolkitLanguage(kToolkitTextSets[Index], localeIdName(locale));
}

using Loader = void (*)(LocalizationScope &, const LocaleId &);
using Support = bool (*)(const LocaleId &);
// One function per entry of kToolkitTextSets, in the same order: "qtwebsockets" is at index 1 and
// gets loadEnglish<1>. A text set added there needs an entry in these three arrays too.
constexpr Loader kEnglishLoaders[] = {&loadEnglish<0>, &loadEnglish<1>, &loadEnglish<2>};
constexpr Loader kStandardLoaders[] = {&loadStandard<0>, &loadStandard<1>, &loadStandard<2>};
constexpr Support kStandardSupports[] = {&supportsStandard<0>, &supportsStandard<1>,
                                         &supportsStandard<2>};

// Qt does not take ownership of an installed translator, so this list keeps them alive for as long
// as the application uses them.
std::vector<std::unique_ptr<QTranslator>> &installedTranslators() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

} // namespace

QLocale toQLocale(const LocaleId &locale) {
    return QLocale(localeIdName(locale));
}

// textSet must be one of kToolkitTextSets, since its position there picks the loader.
LocalizationDelegate englishFrameworkLocalizationsDelegate(const QString &textSet) {
    const auto index = kToolkitTextSets.indexOf(textSet);
    Q_ASSERT(index >= 0);
    return {QStringLiteral("englishFrameworkLocalizationsDelegate(%1)").arg(textSet), textSet,
            &englishFrameworkTextsSupport, kEnglishLoaders[index]};
}

// Support is tested by really loading a file for the locale, so a text set that has none is not
// claimed by this delegate.
LocalizationDelegate standardToolkitLocalizationsDelegate(const QString &textSet) {
    const auto index = kToolkitTextSets.indexOf(textSet);
    Q_ASSERT(index >= 0);
    return {QStringLiteral("standardToolkitLocalizationsDelegate(%1)").arg(textSet), textSet,
            kStandardSupports[index], kStandardLoaders[index]};
}

std::vector<LocalizationDelegate> localisationDelegates() {
    std::vector<LocalizationDelegate> delegates = {
        appLocalizationsDelegate(),          quillnestCoreLocalizationsDelegate(),
        desktopQnLocalizationsDelegate(),    componentQnLocalizationsDelegate(),
        harbolinSyncLocalizationsDelegate(),
    };
    // The English delegates must come before the standard ones: the first that supports a locale
    // supplies the text set, so English wins where both would.
    for (const QString &set : kToolkitTextSets)
        delegates.push_back(englishFrameworkLocalizationsDelegate(set));
    for (const QString &set : kToolkitTextSets)
        delegates.push_back(standardToolkitLocalizationsDelegate(set));
    return delegates;
}

std::shared_ptr<const LocalizationScope>
buildLocalizationScope(const LocaleId &locale, const std::vector<LocalizationDelegate> &delegates) {
    auto scope = std::make_shared<LocalizationScope>(locale);
    std::set<QString> supplied;
    for (const LocalizationDelegate &delegate : delegates) {
        // Once a text set is supplied, later delegates for it are passed over. A text set that no
        // delegate supports for this locale is simply left out of the scope.
        if (supplied.count(delegate.textSet) || !delegate.supports(locale))
            continue;
        delegate.load(*scope, locale);
        supplied.insert(delegate.textSet);
    }
    return scope;
}

void installToolkitTranslations(const LocalizationScope &scope) {
    auto &translators = installedTranslators();
    // The old translators leave before the new ones come, or texts of the previous language would
    // show through where the new one has no file.
    for (const auto &translator : translators)
        QCoreApplication::removeTranslator(translator.get());
    translators.clear();
    for (const auto &[textSet, language] : scope.toolkitLanguages()) {
        auto translator = std::make_unique<QTranslator>();
        // A text set without a file for the language keeps Qt's built-in English.
        if (translator->load(QLocale(language), textSet, QStringLiteral("_"), translationsPath())) {
            // Moving the unique_ptr into the list does not move the translator itself, so the
            // pointer given to Qt stays valid.
            QCoreApplication::installTranslator(translator.get());
            translators.push_back(std::move(translator));
        }
    }
}

std::shared_ptr<const LocalizationScope> installLocalization(QObject *root,
                                                             const LocaleId &locale) {
    auto scope = buildLocalizationScope(locale);
    // Installing a translator makes Qt announce a language change, and by then the new scope
    // already stands on root.
    LocalizationScope::install(root, scope);
    installToolkitTranslations(*scope);
    QLocale::setDefault(toQLocale(locale));
    setInstalledAppLocale(locale);
    return scope;
}

namespace {
constexpr const char *kTimeFormatProperty = "qnTimeFormat";
} // namespace

void installTimeFormat(QObject *root, TimeFormat format) {
    if (root)
        root->setProperty(kTimeFormatProperty, static_cast<int>(format));
}

TimeFormat timeFormatOf(const QObject *object) {
    for (const QObject *o = object; o; o = o->parent()) {
        const QVariant value = o->property(kTimeFormatProperty);
        // An invalid value means this object does not carry the property, so the search goes on to
        // its parent. A stored number other than that of half reads as full.
        if (value.isValid())
            return value.toInt() == static_cast<int>(TimeFormat::half) ? TimeFormat::half
                                                                       : TimeFormat::full;
    }
    return TimeFormat::full;
}

} // namespace qn
