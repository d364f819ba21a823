/*
 * Checks how an app language is chosen from a stored name, a list of preferred locales and a POSIX
 * locale name, and that the core texts and the loopback page follow the locale they are given. The
 * LanguageChoice fixture lays a settings store over a preference file in a temporary directory.
 * Its tests write raw values to the preferences and then resolve them through the store, so both
 * sides share one PreferenceStore. The tables pair an input with its expected result, and
 * std::nullopt stands for "no language matches".
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/l10n/app_languages.h"
#include "app/l10n/loopback_page_texts.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "app/settings/language_choice.h"
#include "app/settings/settings_store.h"
#include "app/settings/settings_sync_mark.h"

namespace qn {
namespace {

// The store refers to m_mark and shares m_prefs. Members are destroyed in reverse order, so the
// store goes first and the directory last.
class LanguageChoice : public testing::Test {
protected:
    // A fatal assertion in SetUp makes GoogleTest skip the test body, so no test runs with a null
    // m_store.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_prefs = std::make_shared<PreferenceStore>(m_dir.filePath("settings.ini"));
        m_store = std::make_unique<SettingsStore>(PreferencesAccess(m_prefs), m_mark);
    }
    // Writes below the SettingsStore, so m_mark is not involved and malformed text can be stored
    // as it is.
    void store(const QString &value) { m_prefs->write("app_language", value); }

    QTemporaryDir m_dir;
    PendingSettingsSyncMark m_mark;
    std::shared_ptr<PreferenceStore> m_prefs;
    std::unique_ptr<SettingsStore> m_store;
};

// The lookup takes the text after the last dot, so "x.y.japanese" finds japanese, while
// "AppLanguages." leaves an empty name and finds nothing. Names must match the enum's own
// spelling, which has a double "l" in brazillianPortuguese.
TEST_F(LanguageChoice, StoredValuesByMemberName) {
    struct Row {
        const char *stored;
        std::optional<AppLanguages> expected;
    } rows[] = {
        {"brazillianPortuguese", AppLanguages::brazillianPortuguese},
        {"AppLanguages.french", AppLanguages::french},
        {"x.y.japanese", AppLanguages::japanese},
        {"deutsch", AppLanguages::deutsch},
        {"brazilianPortuguese", std::nullopt},
        {"German", std::nullopt},
        {"", std::nullopt},
        {"AppLanguages.", std::nullopt},
    };
    // The absent key is checked before the loop, because a row can express an empty text but not a
    // missing one.
    EXPECT_EQ(readStoredLanguage(*m_store), std::nullopt);
    for (const auto &row : rows) {
        store(row.stored);
        EXPECT_EQ(readStoredLanguage(*m_store), row.expected) << row.stored;
    }
}

// The order is stored name, preferred locales from first to last, process locale, then English.
// With "noSuchLanguage" stored and {"zh-CN", "de-DE"} preferred, the first two candidates match
// nothing and "de-DE" gives deutsch.
TEST_F(LanguageChoice, ResolutionChain) {
    struct Row {
        const char *stored; // nullptr: nothing stored
        QStringList preferred;
        const char *process;
        AppLanguages expected;
    } rows[] = {
        {"brazillianPortuguese", {"de-DE"}, "fr_FR.UTF-8", AppLanguages::brazillianPortuguese},
        {"AppLanguages.french", {}, "C", AppLanguages::french},
        {"noSuchLanguage", {"zh-CN", "de-DE"}, "C", AppLanguages::deutsch},
        {nullptr, {"zh-CN", "de-DE"}, "ja_JP", AppLanguages::deutsch},
        {nullptr, {"zh-Hant-TW", "pt-BR"}, "C", AppLanguages::brazillianPortuguese},
        {nullptr, {}, "pt_BR.UTF-8", AppLanguages::brazillianPortuguese},
        {nullptr, {}, "pt_PT", AppLanguages::portuguese},
        {nullptr, {}, "pt", AppLanguages::portuguese},
        {nullptr, {"zh-CN"}, "ru_UA.KOI8-U@modifier", AppLanguages::russian},
        {nullptr, {}, "C", AppLanguages::english},
        {nullptr, {}, "POSIX", AppLanguages::english},
        {nullptr, {}, "", AppLanguages::english},
    };
    for (const auto &row : rows) {
        // Without this, a row with nullptr would still see the value stored by the row before it.
        m_prefs->remove("app_language");
        if (row.stored)
            store(row.stored);
        EXPECT_EQ(resolveAppLanguage(*m_store, row.preferred, row.process), row.expected)
            << (row.stored ? row.stored : "-") << " " << row.process;
    }
}

// The charset after "." and the modifier after "@" do not count, "_" and "-" both separate the
// country, and case is ignored. Thus "de_DE@euro" gives deutsch and "pt_br" gives
// brazillianPortuguese.
TEST(LanguageFromLocale, PosixNames) {
    struct Row {
        const char *name;
        std::optional<AppLanguages> expected;
    } rows[] = {
        {"pt_BR.UTF-8", AppLanguages::brazillianPortuguese},
        {"pt_PT", AppLanguages::portuguese},
        {"pt", AppLanguages::portuguese},
        {"pt_br", AppLanguages::brazillianPortuguese},
        {"de_DE@euro", AppLanguages::deutsch},
        {"uk-UA", AppLanguages::ukrainian},
        {"EN_us", AppLanguages::english},
        {"C", std::nullopt},
        {"POSIX", std::nullopt},
        {"", std::nullopt},
        {"_BR", std::nullopt},
        {"zh_CN.GB2312", std::nullopt},
        {"sr_Latn_RS", std::nullopt},
        {".UTF-8", std::nullopt},
    };
    for (const auto &row : rows)
        EXPECT_EQ(languageFromPosixLocale(QString(row.name)), row.expected) << row.name;
}

TEST(LanguageFromLocale, IgnoresCaseUnlikeTheCatalogueLookup) {
    EXPECT_EQ(languageFromLocale(LocaleId{"pt", "br"}), AppLanguages::brazillianPortuguese);
    EXPECT_EQ(languageFromLocale(LocaleId{"PT", ""}), AppLanguages::portuguese);
    EXPECT_EQ(languageFromLocale(LocaleId{"EO", ""}), AppLanguages::esperanto);
    EXPECT_EQ(languageFromLocale(LocaleId{"zh", "CN"}), std::nullopt);
    // "zh-CN" and "ko" match no member and are passed over; "it-CH" matches by its language,
    // whatever the country.
    EXPECT_EQ(languageFromLocaleList({"zh-CN", "ko", "it-CH"}), AppLanguages::italian);
    EXPECT_EQ(languageFromLocaleList({}), std::nullopt);
}

TEST(LanguageFromLocale, EveryMemberHasItsLocaleAndName) {
    // The entries follow the order of kAllAppLanguages and are read by a running index with no
    // bounds check, so a member added there needs its entry at the same place here.
    const char *expected[] = {"pt", "pt_BR", "en", "fr", "es", "de", "eo", "it",
                              "nl", "tr",    "fi", "pl", "ru", "uk", "ja"};
    int i = 0;
    for (AppLanguages language : kAllAppLanguages) {
        EXPECT_EQ(localeIdName(localeForLanguage(language)), QString(expected[i++]));
        EXPECT_EQ(appLanguageFromName(appLanguageName(language)), language);
        EXPECT_EQ(languageFromLocale(localeForLanguage(language)), language);
    }
    EXPECT_EQ(appLanguageName(AppLanguages::brazillianPortuguese), "brazillianPortuguese");
    // An unknown name throws here, whereas readStoredLanguage turns it into std::nullopt.
    EXPECT_THROW(appLanguageFromName(u"klingon"), ArgumentError);
}

TEST_F(LanguageChoice, CoreCatalogueOfTheResolvedLanguage) {
    store("brazillianPortuguese");
    EXPECT_EQ(coreLocalizationsForLanguage(*m_store)->localeName(), "pt_BR");
    store("AppLanguages.esperanto");
    const ReminderTexts texts = reminderTextsFor(*m_store);
    // Stops the test before the next line dereferences a null catalogue.
    ASSERT_TRUE(texts.core);
    EXPECT_EQ(texts.core->catalogueLanguage(), CatalogueLanguage::eo);
    // Nothing is cached: a change of language is seen by the next call.
    store("japanese");
    EXPECT_EQ(coreLocalizationsForLanguage(*m_store)->localeName(), "ja");
}

TEST(LoopbackPage, TextsFollowTheRootLocale) {
    const auto eo = loopbackPageTexts(LocaleId{"eo", ""}, LocaleId{"de", "DE"});
    EXPECT_EQ(eo.languageTag, "eo");
    EXPECT_EQ(eo.productName, "Quillnest");
    EXPECT_NE(eo.done, loopbackPageTexts(LocaleId{"en", ""}, {}).done);
    const auto brazil = loopbackPageTexts(LocaleId{"pt", "BR"}, LocaleId{"de", "DE"});
    // The page's tag joins language and country with a hyphen; localeIdName writes the same locale
    // as "pt_BR".
    EXPECT_EQ(brazil.languageTag, "pt-BR");
    const auto english = loopbackPageTexts(LocaleId{"en", ""}, {});
    EXPECT_EQ(english.done, "Done. You can go back to Quillnest.");
    EXPECT_EQ(english.canceled, "Sign-in canceled. You can go back to Quillnest.");
}

TEST(LoopbackPage, SystemLocaleBeforeTheRootAndEnglishWhenUnsupported) {
    // The country stays in the tag, although the texts are chosen for German as a whole.
    EXPECT_EQ(loopbackPageTexts(std::nullopt, LocaleId{"de", "AT"}).languageTag, "de-AT");
    const auto chinese = loopbackPageTexts(std::nullopt, LocaleId{"zh", "CN"});
    // The tag falls back together with the texts, so the page does not declare Chinese over
    // English words.
    EXPECT_EQ(chinese.languageTag, "en");
    EXPECT_EQ(chinese.done, "Done. You can go back to Quillnest.");
    setInstalledAppLocale(LocaleId{"fi", ""});
    EXPECT_EQ(loopbackPageTexts().languageTag, "fi");
}

} // namespace
} // namespace qn
