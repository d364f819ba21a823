/*
 * Checks how a locale, given as language and country, leads to a message catalogue, and that five
 * catalogues decide alike. One table of locales is run through each catalogue's lookup by a shared
 * template, which expects either a catalogue with the right locale name or an
 * UnsupportedLocaleError. Further tests cover the concrete class behind a lookup, the replacement
 * of deprecated codes, and the lists of supported languages and locales. Matching is
 * case-sensitive throughout: "BR" selects Brazilian Portuguese, "br" the European one, and "PT" as
 * a language nothing.
 */
#include <gtest/gtest.h>

#include "app/l10n/app_localizations.h"
#include "app/l10n/harbolin_sync/harbolin_sync_localizations.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {
namespace {

// One lookup and its outcome: the name the chosen catalogue must report for itself.
struct LookupRow {
    const char *language;
    const char *country;
    const char *localeName; // nullptr: unsupported
};

// An unknown country falls back to the language alone, so pt with AO gives "pt". An unknown
// language has no fallback, not even to English. "iw" fails too: it stands for "he", which has no
// catalogue.
constexpr LookupRow kLookups[] = {
    {"de", "AT", "de"},    {"en", "GB", "en"}, {"pt", "PT", "pt"},    {"pt", "", "pt"},
    {"pt", "BR", "pt_BR"}, {"pt", "br", "pt"}, {"pt", "AO", "pt"},    {"eo", "", "eo"},
    {"ja", "JP", "ja"},    {"uk", "UA", "uk"}, {"zh", "CN", nullptr}, {"PT", "BR", nullptr},
    {"DE", "", nullptr},   {"", "", nullptr},  {"iw", "IL", nullptr}, {"in", "", nullptr},
};

// The catalogue type can't be deduced from the arguments, so callers name it; the lookup's type is
// deduced from the lambda.
template <class Catalogue, class Lookup> void expectLookups(Lookup lookup, const char *name) {
    for (const auto &row : kLookups) {
        const LocaleId locale{row.language, row.country};
        if (!row.localeName) {
            // Three outcomes are told apart: a lookup that returns is reported as a failure, the
            // expected error has its text checked, and an exception of another type escapes and
            // fails the test.
            try {
                lookup(locale);
                ADD_FAILURE() << name << " accepted " << row.language << "_" << row.country;
            } catch (const UnsupportedLocaleError &e) {
                const QString text = QString::fromStdString(e.what());
                EXPECT_TRUE(text.startsWith(QString(name) +
                                            ".delegate failed to load unsupported locale \""))
                    << text.toStdString();
                EXPECT_TRUE(text.contains("\"" + localeIdName(locale) + "\""))
                    << text.toStdString();
            }
            // The query that does not throw has to agree with the lookup that does.
            EXPECT_FALSE(catalogueLanguageFor(locale).has_value());
            continue;
        }
        std::shared_ptr<const Catalogue> catalogue = lookup(locale);
        // A null result ends this helper, so the remaining rows are skipped for this catalogue,
        // while the caller still goes on to the next one.
        ASSERT_TRUE(catalogue) << name;
        EXPECT_EQ(catalogue->localeName(), QString(row.localeName))
            << name << " " << row.language << "_" << row.country;
        // The round trip from the language value back to its name must give the same name as the
        // catalogue itself.
        EXPECT_EQ(catalogueLocaleName(catalogue->catalogueLanguage()), catalogue->localeName());
    }
}

TEST(CatalogueLookup, EveryCatalogueChoosesTheSameImplementation) {
    // Wrapped in a lambda because lookupAppLocalizations is overloaded, for a LocaleId and for a
    // CatalogueLanguage, so its bare name could not be deduced as a template argument.
    expectLookups<AppLocalizations>([](const LocaleId &l) { return lookupAppLocalizations(l); },
                                    "AppLocalizations");
    expectLookups<QuillnestCoreLocalizations>(
        [](const LocaleId &l) { return lookupQuillnestCoreLocalizations(l); },
        "QuillnestCoreLocalizations");
    expectLookups<DesktopQnLocalizations>(
        [](const LocaleId &l) { return lookupDesktopQnLocalizations(l); },
        "DesktopQnLocalizations");
    expectLookups<ComponentQnLocalizations>(
        [](const LocaleId &l) { return lookupComponentQnLocalizations(l); },
        "ComponentQnLocalizations");
    expectLookups<HarbolinSyncLocalizations>(
        [](const LocaleId &l) { return lookupHarbolinSyncLocalizations(l); },
        "HarbolinSyncLocalizations");
}

TEST(CatalogueLookup, ImplementationTypesFollowTheLocale) {
    EXPECT_TRUE(dynamic_cast<const AppLocalizationsDe *>(
        lookupAppLocalizations(LocaleId{"de", "AT"}).get()));
    EXPECT_TRUE(dynamic_cast<const AppLocalizationsEn *>(
        lookupAppLocalizations(LocaleId{"en", "GB"}).get()));
    EXPECT_TRUE(
        dynamic_cast<const AppLocalizationsEo *>(lookupAppLocalizations(LocaleId{"eo", ""}).get()));
    // Kept in a variable because two casts look at the same object. The temporaries above live
    // just long enough for their single null test.
    const auto brazil = lookupAppLocalizations(LocaleId{"pt", "BR"});
    EXPECT_TRUE(dynamic_cast<const AppLocalizationsPtBr *>(brazil.get()));
    // Brazilian Portuguese is European Portuguese with its own wordings on top.
    EXPECT_TRUE(dynamic_cast<const AppLocalizationsPt *>(brazil.get()));
    const auto europe = lookupAppLocalizations(LocaleId{"pt", "br"});
    EXPECT_FALSE(dynamic_cast<const AppLocalizationsPtBr *>(europe.get()));
}

TEST(CatalogueLookup, EveryLookupMakesANewObject) {
    // Both objects must be alive when the addresses are compared; if the first were already freed,
    // the second could be given the same address.
    const auto a = lookupAppLocalizations(LocaleId{"en", ""});
    const auto b = lookupAppLocalizations(LocaleId{"en", ""});
    EXPECT_NE(a.get(), b.get());
}

// Codes without a replacement come back unchanged, including their case: "br" is not raised to
// "BR".
TEST(CatalogueLookup, DeprecatedCodesAreReplacedFirst) {
    EXPECT_EQ(canonicalLanguageCode(u"iw"), "he");
    EXPECT_EQ(canonicalLanguageCode(u"mo"), "ro");
    EXPECT_EQ(canonicalLanguageCode(u"de"), "de");
    EXPECT_EQ(canonicalRegionCode(u"ZR"), "CD");
    EXPECT_EQ(canonicalRegionCode(u"br"), "br");
}

TEST(CatalogueLookup, DelegatesSupportTheFourteenLanguagesWhateverTheCountry) {
    // The last flag is true for Esperanto alone among these rows: it has catalogues of its own but
    // takes the framework's texts in English.
    struct Row {
        const char *language, *country;
        bool catalogues, englishFramework;
    } rows[] = {
        {"de", "CH", true, false}, {"pt", "BR", true, false}, {"pt", "xx", true, false},
        {"eo", "", true, true},    {"eo", "US", true, true},  {"zh", "", false, false},
        {"EO", "", false, false},  {"", "", false, false},
    };
    for (const auto &row : rows) {
        const LocaleId locale{row.language, row.country};
        EXPECT_EQ(catalogueSupports(locale), row.catalogues) << row.language << "_" << row.country;
        EXPECT_EQ(englishFrameworkTextsSupport(locale), row.englishFramework) << row.language;
    }
    EXPECT_EQ(supportedCatalogueLanguages(),
              QStringList({"de", "en", "eo", "es", "fi", "fr", "it", "ja", "nl", "pl", "pt", "ru",
                           "tr", "uk"}));
    // Fifteen locales against fourteen languages, because Portuguese counts twice here. ASSERT
    // rather than EXPECT, since the next line indexes the list. Counting from 0, pt is at 10 in
    // the order above, so pt_BR follows at 11.
    ASSERT_EQ(supportedAppLocales().size(), 15);
    EXPECT_EQ(supportedAppLocales()[11], (LocaleId{"pt", "BR"}));
}

// Goes through the enumeration and not through locales. Comparing the names as a list pins their
// order as well, and shows up a language missing or listed twice.
TEST(CatalogueLookup, EveryLanguageHasItsOwnLocaleName) {
    QStringList names;
    for (CatalogueLanguage language : kAllCatalogueLanguages) {
        const auto catalogue = lookupAppLocalizations(language);
        EXPECT_EQ(catalogue->catalogueLanguage(), language);
        names << catalogue->localeName();
    }
    EXPECT_EQ(names, QStringList({"de", "en", "eo", "es", "fi", "fr", "it", "ja", "nl", "pl", "pt",
                                  "pt_BR", "ru", "tr", "uk"}));
}

} // namespace
} // namespace qn
