/*
 * Calls the generated catalogues with real arguments and compares the finished sentences, so that
 * plural choice, insertion of parameters and fallback are tested together. Most tests run a table
 * of language, argument and expected text through a fresh lookup. The numbers are picked where the
 * languages part ways: 0 for a wording of its own, 21, 22 and 25 for the Slavic forms, 1000 to
 * show that no thousands separator is put in. The last tests pin single wordings and the form of
 * address.
 */
#include <gtest/gtest.h>

#include "app/l10n/app_localizations.h"
#include "app/l10n/harbolin_sync/harbolin_sync_localizations.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

#include <QRegularExpression>

namespace qn {
namespace {

// With no country given, "pt" means the European texts; Brazilian ones have to be asked for with
// "BR".
std::shared_ptr<const AppLocalizations> app(const char *language, const char *country = "") {
    return lookupAppLocalizations(LocaleId{language, country});
}

// Shared by the tables of counted messages; the text is UTF-8 and is converted when compared.
struct CountRow {
    const char *language;
    qint64 count;
    const char *text;
};

TEST(CatalogueMessages, PhotosByLanguageAndCount) {
    // Polish shows the forms most clearly: 1 takes "one", 22 "few" (zdjęcia) and 25 "many"
    // (zdjęć). The Russian word is the same in each form, so there only the number changes.
    // Japanese has no singular, yet still words 0 differently.
    const CountRow rows[] = {
        {"en", 0, "no photos"},     {"en", 1, "1 photo"},        {"en", 2, "2 photos"},
        {"en", 12, "12 photos"},    {"en", 1000, "1000 photos"}, {"ru", 1, "1 фото"},
        {"ru", 21, "21 фото"},      {"ru", 22, "22 фото"},       {"ru", 25, "25 фото"},
        {"pl", 1, "1 zdjęcie"},     {"pl", 22, "22 zdjęcia"},    {"pl", 25, "25 zdjęć"},
        {"pl", 0, "brak zdjęć"},    {"ja", 1, "写真1枚"},        {"ja", 0, "写真なし"},
        {"ja", 1000, "写真1000枚"}, {"eo", 2, "2 fotoj"},        {"eo", 1, "1 foto"},
        {"de", 1000, "1000 Fotos"}, {"fr", 0, "aucune photo"},   {"pt", 3, "3 fotografias"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(app(row.language)->photos(row.count), QString::fromUtf8(row.text))
            << row.language << " " << row.count;
    // The Brazilian catalogue has its own word here, where the table's European row for 3 says
    // "fotografias".
    EXPECT_EQ(app("pt", "BR")->photos(3), "3 fotos");
}

TEST(CatalogueMessages, EntriesAndNewEntries) {
    // Not every language words zero specially: English says "No entries", while Russian uses its
    // "many" form and shows the 0. Polish 12 is "many" although it ends in 2, because 12 to 14 are
    // excepted from "few".
    const CountRow entries[] = {
        {"en", 0, "No entries"}, {"en", 1, "1 entry"},    {"en", 7, "7 entries"},
        {"ja", 1, "1件の記録"},  {"ru", 21, "21 запись"}, {"ru", 0, "0 записей"},
        {"pl", 12, "12 wpisów"}, {"uk", 3, "3 записи"},
    };
    for (const auto &row : entries)
        EXPECT_EQ(app(row.language)->entries(row.count), QString::fromUtf8(row.text))
            << row.language << " " << row.count;
    // Adjective and noun change together. Russian 21 takes the singular for both, and Polish moves
    // from "nowe wpisy" at 3 to "nowych wpisów" at 5.
    const CountRow newEntries[] = {
        {"en", 0, "No new entries"},  {"en", 1, "1 new entry"},     {"en", 7, "7 new entries"},
        {"pl", 3, "3 nowe wpisy"},    {"pl", 5, "5 nowych wpisów"}, {"ru", 21, "21 новая запись"},
        {"ja", 1, "1件の新しい記録"},
    };
    for (const auto &row : newEntries)
        EXPECT_EQ(app(row.language)->newEntries(row.count), QString::fromUtf8(row.text))
            << row.language << " " << row.count;
}

TEST(CatalogueMessages, PluralPairChoosesEachPartByItsOwnCount) {
    // The first count picks only the first part and the second only the second: 0 gives "no new
    // entries" while 2 gives "2 updated", and the frame sentence joins them.
    EXPECT_EQ(app("en")->importCompleteSummary(0, 2),
              "Import complete: no new entries, 2 updated.");
    EXPECT_EQ(app("en")->importCompleteSummary(1, 0),
              "Import complete: 1 new entry, none updated.");
    EXPECT_EQ(app("en")->importCompleteSummary(1000, 1),
              "Import complete: 1000 new entries, 1 updated.");
    EXPECT_EQ(app("ja")->importCompleteSummary(3, 1),
              QString::fromUtf8("読み込みが完了しました：新しい記録3件、更新1件。"));
    // 22 takes the "few" form in the first part and 5 the "many" form in the second, within one
    // sentence.
    EXPECT_EQ(app("ru")->importCompleteSummary(22, 5),
              QString::fromUtf8("Импорт завершён: 22 новые записи, 5 обновлено."));
}

// The arguments are finished texts and not counts. Each is made by its own message with its own
// plural choice, so 2, 0, 1 and 5 give four different wordings, and the composite only places
// them.
TEST(CatalogueMessages, CompositeTakesTheTextsOfOtherMessages) {
    const auto en = app("en");
    EXPECT_EQ(en->nothingIsRemovedFrom(en->newEntries(2), en->updatedEntries(0), en->newPhotos(1),
                                       en->newTags(5)),
              QString::fromUtf8("2 new entries · No updated entries · 1 new photo · 5 new tags · "
                                "nothing is removed from "
                                "your journal"));
}

TEST(CatalogueMessages, ParametersAreInsertedOnceAndUnchanged) {
    // The name holds what careless insertion would trip over: a placeholder in the catalogue's
    // syntax, a %1 as used by QString::arg, quotation marks, and blanks at both ends. All of it
    // has to come out as it went in, so inserted text must not be searched for placeholders again
    // nor trimmed.
    const QString name = QString::fromUtf8(" {count} “quoted” %1 ");
    EXPECT_EQ(app("en")->deleteTagQuestion(name),
              QString::fromUtf8("Delete the tag “") + name + QString::fromUtf8("”?"));
    EXPECT_EQ(app("ja")->deleteTagQuestion("x"), QString::fromUtf8("ラベル「x」を削除しますか？"));
    // French spaces: no-break inside « », narrow no-break before ?
    EXPECT_EQ(app("fr")->deleteTagQuestion("x"),
              QString::fromUtf8("Supprimer l’étiquette «\u00a0x\u00a0»\u202f?"));
    // The parameter opens the sentence here, where the English and Japanese texts above have it in
    // the middle.
    EXPECT_EQ(app("tr")->newNameForTag("Work"), "Work etiketi için yeni ad");
    // Two numbers side by side show that position and total are not swapped; equal values, as in
    // the Turkish line below, could not.
    EXPECT_EQ(app("en")->photoOf(3, 12), "Photo 3 of 12");
    EXPECT_EQ(app("ja")->photoOf(3, 12), QString::fromUtf8("写真 3/12"));
    EXPECT_EQ(app("tr")->photoOf(1000, 1000), QString::fromUtf8("Fotoğraf 1000 / 1000"));
    EXPECT_EQ(app("en")->copySavedTo("Pictures"), "Copy saved to Pictures.");
}

// The fallback works for each message on its own: one and the same Brazilian object answers some
// calls with its own wording and others with the European one.
TEST(CatalogueMessages, BrazilianPortugueseFallsBackMessageByMessage) {
    EXPECT_EQ(app("pt", "BR")->photoCopied(), "Foto copiada.");
    EXPECT_EQ(app("pt")->photoCopied(), "Fotografia copiada.");
    EXPECT_EQ(app("pt", "BR")->deleteThisEntry(), "Excluir esta entrada?");
    EXPECT_EQ(app("pt")->deleteThisEntry(), "Eliminar esta entrada?");
    EXPECT_EQ(app("pt", "BR")->photoRemoved(), "Foto removida.");
    EXPECT_EQ(app("pt")->photoRemoved(), "Fotografia removida.");
    // Without a Brazilian wording the European text serves.
    EXPECT_EQ(app("pt", "BR")->textCopied(), app("pt")->textCopied());
    // Falls back for a counted message too, with the same form chosen for 2.
    EXPECT_EQ(app("pt", "BR")->newEntries(2), app("pt")->newEntries(2));
    const auto brazil = lookupComponentQnLocalizations(LocaleId{"pt", "BR"});
    EXPECT_EQ(brazil->percentValue(40),
              lookupComponentQnLocalizations(LocaleId{"pt", ""})->percentValue(40));
    // The desktop catalogue has Brazilian wordings of its own as well.
    EXPECT_EQ(lookupDesktopQnLocalizations(LocaleId{"pt", "BR"})->file(), "Arquivo");
    EXPECT_EQ(lookupDesktopQnLocalizations(LocaleId{"pt", ""})->file(), "Ficheiro");
}

// Turkish puts the sign before the number, Ukrainian and German have a space between the two, and
// English and Japanese have none.
TEST(CatalogueMessages, PercentValueSpacing) {
    struct Row {
        const char *language;
        const char *text;
    } rows[] = {{"en", "1000%"}, {"tr", "%1000"}, {"uk", "1000 %"}, {"de", "5 %"}, {"ja", "5%"}};
    for (const auto &row : rows) {
        const auto component = lookupComponentQnLocalizations(LocaleId{row.language, ""});
        // The argument is worked out from the expected text: "%1000" contains 1000 and so calls
        // with 1000, while "5 %" calls with 5. A row with any other number would need a change
        // here.
        const qint64 value = QString(row.text).contains("1000") ? 1000 : 5;
        EXPECT_EQ(component->percentValue(value), row.text) << row.language;
    }
}

// The date is the same English text in every row because the message only joins two finished
// strings. What differs is the joint: a comma, "klo" in Finnish, or a mere space in French.
TEST(CatalogueMessages, DateTimeJoinByLanguage) {
    struct Row {
        const char *language;
        const char *text;
    } rows[] = {{"en", "Mon, Jan 6, 21:05"},
                {"fi", "Mon, Jan 6 klo 21:05"},
                {"uk", "Mon, Jan 6, 21:05"},
                {"fr", "Mon, Jan 6 21:05"}};
    for (const auto &row : rows) {
        const auto core = lookupQuillnestCoreLocalizations(LocaleId{row.language, ""});
        EXPECT_EQ(core->dateTimeJoin("Mon, Jan 6", "21:05"), row.text) << row.language;
    }
}

// The argument "Something else" must leave no trace, because the German text does not show that
// parameter. The second call is the counterpart: there the provider's name is shown, and it comes
// from another message of the same catalogue.
TEST(CatalogueMessages, IgnoredArgumentsAreDropped) {
    const auto sync = lookupHarbolinSyncLocalizations(LocaleId{"de", ""});
    EXPECT_EQ(sync->updateQuillnest("Something else"), "Quillnest aktualisieren");
    EXPECT_EQ(sync->signingInWithIs(sync->google()),
              "Die Anmeldung mit Google ist in dieser Version noch nicht verfügbar.");
}

TEST(CatalogueMessages, EsperantoEverywhere) {
    // One message from each of the five catalogues, to show that none of them answers in another
    // language for Esperanto.
    const LocaleId eo{"eo", ""};
    EXPECT_EQ(lookupAppLocalizations(eo)->entryDeleted(), "Enskribo forigita.");
    EXPECT_EQ(lookupQuillnestCoreLocalizations(eo)->timeToWrite(), "Tempo por skribi");
    EXPECT_EQ(lookupDesktopQnLocalizations(eo)->okLabel(), "Bone");
    EXPECT_EQ(lookupComponentQnLocalizations(eo)->percentValue(7), "7%");
    EXPECT_EQ(lookupHarbolinSyncLocalizations(eo)->signInLabel(), "Ensaluti");
}

// Counted forms that Ukrainian also picks for 21, 31, … show the count.
TEST(CatalogueMessages, UkrainianOneFormsShowTheCount) {
    // 1, 21 and 101 all take the "one" form in Ukrainian, so a text that simply said "one file"
    // would be wrong for two of them. Four messages are checked for the digits alone.
    const auto uk = app("uk");
    for (qint64 count : {1, 21, 101}) {
        const QString n = QString::number(count);
        EXPECT_TRUE(uk->filesArentImages(count).contains(n)) << count;
        EXPECT_TRUE(uk->filesAreInFormat(count).contains(n)) << count;
        EXPECT_TRUE(uk->imagesAreTooLarge(count).contains(n)) << count;
        EXPECT_TRUE(uk->thisBackupEntriesAre(count).contains(n)) << count;
    }
    // The full sentence also shows that the noun stays in the singular after 21.
    EXPECT_EQ(uk->filesArentImages(21), QString::fromUtf8("21 файл не є зображенням."));
}

// Texts that read wrongly, and one form of address on the sign-in dialog.
TEST(CatalogueMessages, WordingSlips) {
    // "sorun" is a problem, not a question; "kilit açık" reads as unlocked.
    EXPECT_EQ(app("tr")->youDontHaveGuiding(),
              QString::fromUtf8("Henüz yol gösteren soru yok. İlkini oluştur."));
    EXPECT_FALSE(app("tr")->withLockOnLock().contains(QString::fromUtf8("açık")));
    EXPECT_TRUE(app("de")->itsPhotosGoWith().startsWith(
        QString::fromUtf8("Seine Fotos werden mitgelöscht.")));
    // 3 takes "few" in the first part, and 0 has a wording of its own in the second.
    EXPECT_EQ(app("pl")->importCompleteSummary(3, 0),
              QString::fromUtf8("Import zakończony: 3 nowe wpisy, brak zaktualizowanych."));
    EXPECT_FALSE(app("fi")->thisBackupEntriesAre(3).contains(QString::fromUtf8("ovat jo samat")));
    // The German sign-in dialog says "du" throughout, like the rest of the program.
    const auto deSync = lookupHarbolinSyncLocalizations(LocaleId{"de", ""});
    // Gathers the texts from two catalogues, since the dialog's wording is spread over both.
    for (const QString &text :
         {deSync->couldNotSignIn(), deSync->noConnection(), app("de")->weOpenedYourBrowser()}) {
        // Stricter than the search through the message files, which lets "Sie" pass at the start
        // of a sentence, where it can mean "they". In these three texts it may not occur at all.
        static const QRegularExpression formal(QStringLiteral("\\b(Sie|Ihr\\w*|Ihnen)\\b"));
        EXPECT_FALSE(text.contains(formal)) << text.toStdString();
    }
    // The Portuguese sync lines speak in the third person like the rest, the
    // Turkish ones familiarly.
    const auto ptSync = lookupHarbolinSyncLocalizations(LocaleId{"pt", ""});
    // "Tente" is the third-person form; "Tenta" would be the familiar one.
    EXPECT_TRUE(ptSync->couldNotSignIn().contains(QString::fromUtf8("Tente ")));
    EXPECT_TRUE(ptSync->noConnection().contains(QString::fromUtf8("Tente ")));
    const auto trSync = lookupHarbolinSyncLocalizations(LocaleId{"tr", ""});
    // "deneyin" is the polite form and "dene" the familiar one. The blank before "dene" makes sure
    // that it stands as a word of its own at the end of the text.
    EXPECT_FALSE(trSync->noConnection().contains(QString::fromUtf8("deneyin")));
    EXPECT_TRUE(trSync->couldNotSignIn().endsWith(QString::fromUtf8(" dene.")));
}

} // namespace
} // namespace qn
