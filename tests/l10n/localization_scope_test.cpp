/*
 * Checks how a widget gets its text catalogues. buildLocalizationScope makes a scope for a locale,
 * LocalizationScope::install attaches it to a widget, and the lookup functions climb from a view
 * through its parents to the nearest scope. The delegate tests cover the installation order and
 * the language each Qt translation set ends up with. installLocalization does build and install in
 * one call and also changes process-wide state, which outlives the test that calls it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QWidget>

#include "app/l10n/app_locale.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/harbolin_sync/harbolin_sync_localizations.h"
#include "app/l10n/localization_delegates.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {
namespace {

TEST(LocalizationScope, OutsideEveryScopeOnlyThePackageCataloguesAnswerInEnglish) {
    QWidget view;
    // Without a scope the app and core catalogues give null, so callers outside a scope must check
    // for it, while the other three fall back to English, and the desktop one does so for a null
    // widget too.
    EXPECT_EQ(appLocalizationsOf(&view), nullptr);
    EXPECT_EQ(quillnestCoreLocalizationsOf(&view), nullptr);
    ASSERT_TRUE(desktopQnLocalizationsOf(&view));
    EXPECT_EQ(desktopQnLocalizationsOf(&view)->catalogueLanguage(), CatalogueLanguage::en);
    EXPECT_EQ(componentQnLocalizationsOf(&view)->catalogueLanguage(), CatalogueLanguage::en);
    EXPECT_EQ(harbolinSyncLocalizationsOf(&view)->localeName(), "en");
    EXPECT_EQ(desktopQnLocalizationsOf(nullptr)->catalogueLanguage(), CatalogueLanguage::en);
}

TEST(LocalizationScope, ViewsFindTheNearestScopeAbove) {
    QWidget root;
    auto *pane = new QWidget(&root);
    auto *button = new QWidget(pane);
    // Austrian German has no catalogue of its own here, so de_AT resolves to plain "de"; pt_BR
    // below keeps its region.
    LocalizationScope::install(&root, buildLocalizationScope(LocaleId{"de", "AT"}));
    EXPECT_EQ(appLocalizationsOf(button)->localeName(), "de");
    EXPECT_EQ(quillnestCoreLocalizationsOf(button)->catalogueLanguage(), CatalogueLanguage::de);
    EXPECT_EQ(desktopQnLocalizationsOf(button)->catalogueLanguage(), CatalogueLanguage::de);
    EXPECT_EQ(componentQnLocalizationsOf(pane)->catalogueLanguage(), CatalogueLanguage::de);
    EXPECT_EQ(harbolinSyncLocalizationsOf(pane)->localeName(), "de");

    // A scope lower down wins for what lies under it; a new install replaces the old.
    LocalizationScope::install(pane, buildLocalizationScope(LocaleId{"pt", "BR"}));
    EXPECT_EQ(appLocalizationsOf(button)->localeName(), "pt_BR");
    EXPECT_EQ(appLocalizationsOf(&root)->localeName(), "de");
    LocalizationScope::install(&root, buildLocalizationScope(LocaleId{"ja", ""}));
    EXPECT_EQ(appLocalizationsOf(&root)->localeName(), "ja");
    // Installing null removes the pane's scope, so the button's lookup passes the pane and reaches
    // the root's Japanese one.
    LocalizationScope::install(pane, nullptr);
    EXPECT_EQ(appLocalizationsOf(button)->localeName(), "ja");
}

TEST(LocalizationDelegates, TheRootInstallsElevenInTheirOrder) {
    QStringList names;
    for (const auto &delegate : localisationDelegates())
        names << delegate.name;
    // The comparison covers order as well as content: five catalogues, then the English fallback
    // and the standard delegate for three Qt sets each, 5 + 3 + 3 = 11. A new delegate has to be
    // added here at its exact place.
    EXPECT_EQ(names, QStringList({
                         "AppLocalizations",
                         "QuillnestCoreLocalizations",
                         "DesktopQnLocalizations",
                         "ComponentQnLocalizations",
                         "HarbolinSyncLocalizations",
                         "englishFrameworkLocalizationsDelegate(qtbase)",
                         "englishFrameworkLocalizationsDelegate(qtwebsockets)",
                         "englishFrameworkLocalizationsDelegate(qt)",
                         "standardToolkitLocalizationsDelegate(qtbase)",
                         "standardToolkitLocalizationsDelegate(qtwebsockets)",
                         "standardToolkitLocalizationsDelegate(qt)",
                     }));
}

TEST(LocalizationDelegates, EsperantoTakesEnglishToolkitTexts) {
    const auto scope = buildLocalizationScope(LocaleId{"eo", ""});
    EXPECT_EQ(scope->get<AppLocalizations>()->catalogueLanguage(), CatalogueLanguage::eo);
    EXPECT_EQ(scope->get<HarbolinSyncLocalizations>()->catalogueLanguage(), CatalogueLanguage::eo);
    // Without the size check an empty map would pass, as the loop would compare nothing.
    ASSERT_EQ(scope->toolkitLanguages().size(), 3u);
    for (const auto &[set, language] : scope->toolkitLanguages())
        EXPECT_EQ(language, "en") << set.toStdString();
}

TEST(LocalizationDelegates, OtherLanguagesKeepTheToolkitsOwnTranslations) {
    // Qt's translations come with the qt6-translations-l10n package.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm"))
        GTEST_SKIP() << "Qt's own translations are not installed";
    const auto scope = buildLocalizationScope(LocaleId{"de", ""});
    const auto &toolkit = scope->toolkitLanguages();
    // Qt ships German for its base modules; the English fallback never applies here.
    ASSERT_TRUE(toolkit.count("qtbase"));
    // at() throws for a missing key, hence the ASSERT before it. Only qtbase has to be present;
    // other sets are checked just when they are in the map.
    EXPECT_EQ(toolkit.at("qtbase"), "de");
    for (const auto &[set, language] : toolkit)
        EXPECT_NE(language, "en") << set.toStdString();
}

TEST(LocalizationDelegates, UnsupportedLocaleLoadsNoCatalogue) {
    // The scope itself still exists for an unsupported locale; it is the catalogues in it that are
    // null, with no silent switch to English.
    const auto scope = buildLocalizationScope(LocaleId{"zh", "CN"});
    EXPECT_EQ(scope->get<AppLocalizations>(), nullptr);
    EXPECT_EQ(scope->get<DesktopQnLocalizations>(), nullptr);
}

TEST(LocalizationDelegates, InstallingTheLocaleRecordsIt) {
    QWidget root;
    const auto scope = installLocalization(&root, LocaleId{"pt", "BR"});
    // Comparing pointers shows that the widget finds the very catalogue in the returned scope, not
    // an equal one built separately.
    EXPECT_EQ(appLocalizationsOf(&root), scope->get<AppLocalizations>());
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the comma inside the braces.
    EXPECT_EQ(installedAppLocale(), (LocaleId{"pt", "BR"}));
    // A default-constructed QLocale takes the process default, so this shows that the install
    // changed it for code that never sees the widget.
    EXPECT_EQ(QLocale().name(), "pt_BR");
    // A second install on the same widget replaces both the scope and the recorded locale.
    // Esperanto stays recorded when the test ends.
    installLocalization(&root, LocaleId{"eo", ""});
    EXPECT_EQ(appLocalizationsOf(&root)->localeName(), "eo");
    EXPECT_EQ(installedAppLocale(), (LocaleId{"eo", ""}));
}

} // namespace
} // namespace qn
