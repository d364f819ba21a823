// Texts of the journal pane, the desktop controls, account, settings, data, start-up
// and sync messages, through the generated catalogues.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "tests/l10n_messages/catalogues.h"

using namespace qn;
using namespace qn::test;

namespace {

// A language code with the text expected for it. The text is a narrow literal that can hold
// Cyrillic or Japanese, so the tests read it with fromUtf8; fromLatin1 would garble it.
struct LanguageText {
    const char *language;
    const char *text;
};

// Brazilian Portuguese reads its own wording where it has one and the European one
// everywhere else.
TEST(JournalPaneMessages, BrazilianWordingOnlyWhereItDiffers) {
    // Three pairs cover both sides of the rule: saving and deleteEntryLabel differ between the two
    // variants, while noEntryOpen must read the same in both.
    EXPECT_EQ(app("pt_BR")->saving(), u"Salvando…"_qs);
    EXPECT_EQ(app("pt")->saving(), u"A guardar…"_qs);
    EXPECT_EQ(app("pt_BR")->noEntryOpen(), u"Nenhuma entrada aberta"_qs);
    EXPECT_EQ(app("pt")->noEntryOpen(), u"Nenhuma entrada aberta"_qs);
    EXPECT_EQ(app("pt_BR")->deleteEntryLabel(), u"Excluir entrada…"_qs);
    EXPECT_EQ(app("pt")->deleteEntryLabel(), u"Eliminar entrada…"_qs);
}

// The name comes first in Turkish, in the middle in German and last in English, so the whole
// sentence has to be one message per language. Joining a translated phrase and a name in code
// could not give all three.
TEST(JournalPaneMessages, TagNameStandsWhereTheLanguagePutsIt) {
    EXPECT_EQ(app("tr")->removeTag(u"iş"_qs), u"iş etiketini kaldır"_qs);
    EXPECT_EQ(app("ja")->removeTag(u"旅行"_qs), u"ラベル「旅行」を外す"_qs);
    EXPECT_EQ(app("de")->removeTag(u"Urlaub"_qs), u"Label Urlaub entfernen"_qs);
    EXPECT_EQ(app("en")->removeTag(u"work"_qs), u"Remove the tag work"_qs);
    // French sets a no-break space inside each guillemet, so the mark can't be parted from the
    // name at the end of a line. An ordinary space looks the same but fails the comparison.
    EXPECT_EQ(app("fr")->createNamed(u"voyage"_qs), u"Créer «\u00a0voyage\u00a0»"_qs);
    EXPECT_EQ(app("ja")->createNamed(u"旅行"_qs), u"「旅行」を作成"_qs);
    EXPECT_EQ(app("de")->createNamed(u"Reise"_qs), u"„Reise“ erstellen"_qs);
}

// Whatever a tag or device name holds goes into the text as it is, in every language.
TEST(JournalPaneMessages, InsertedNamesAreNotInterpreted) {
    // Holds what careless formatting would change: spaces at both ends, quotes, a placeholder in
    // braces, a tag and %1. A second round of substitution over the finished text, or escaping or
    // trimming the name, would alter at least one of them.
    const QString odd = u"  \"{tagName}\" <b>%1</b> {x} "_qs;
    for (const char *code : kLanguageCodes) {
        SCOPED_TRACE(code);
        const auto l10n = app(code);
        const QString removed = l10n->removeTag(odd);
        // One match means the name is there whole and not repeated. If a single character of it
        // had been changed, the count would be 0.
        EXPECT_EQ(removed.count(odd), 1);
        EXPECT_EQ(l10n->thisEntryWasDeleted(odd).count(odd), 1);
        EXPECT_EQ(l10n->thisEntryAlsoChanged(odd).count(odd), 1);
        EXPECT_EQ(sync(code)->signOutOf(odd).count(odd), 1);
        EXPECT_EQ(l10n->wasSignedOut(odd).count(odd), 1);
        // The rest of the text is the language's own: the name adds nothing else.
        const QString rest = QString(removed).remove(odd);
        // Taking the name out must leave what an empty name gives. In English, "Remove the tag
        // work" without "work" is "Remove the tag ", with the space at the end kept.
        EXPECT_EQ(rest, l10n->removeTag(QString()));
    }
}

// The time arrives as finished text and is put in unchanged, so "09:41 PM" stays as it is even in
// Brazilian Portuguese. The message does no formatting of its own.
TEST(JournalPaneMessages, SavedIsTheWordThenTheTimeAndNothingAfter) {
    EXPECT_EQ(app("en")->saved(u"09:41"_qs), u"Saved · 09:41"_qs);
    EXPECT_EQ(app("ja")->saved(u"09:41"_qs), u"保存済み · 09:41"_qs);
    EXPECT_EQ(app("pt_BR")->saved(u"09:41 PM"_qs), u"Salvo · 09:41 PM"_qs);
    EXPECT_EQ(app("pt")->saved(u"21:41"_qs), u"Guardado · 21:41"_qs);
    for (const char *code : kLanguageCodes) {
        SCOPED_TRACE(code);
        const QString text = app(code)->saved(u"07:05"_qs);
        // The separator is a space, a middle dot and a space in all the languages, and not even a
        // full stop may follow the time.
        EXPECT_TRUE(text.endsWith(u" · 07:05"_qs));
    }
}

// The deleted-elsewhere and changed-elsewhere notices, with and without a device name.
TEST(JournalPaneMessages, ElsewhereNoticesWithAndWithoutDeviceName) {
    // Each notice is two messages: the ones ending in On take no argument, and the others take the
    // device name. The caller has to choose between them.
    const auto en = app("en");
    EXPECT_EQ(en->thisEntryWasDeletedOn(), u"This entry was deleted on another device."_qs);
    EXPECT_EQ(en->thisEntryWasDeleted(u"Ana's iPhone"_qs),
              u"This entry was deleted on Ana's iPhone."_qs);
    EXPECT_EQ(en->thisEntryAlsoChangedOn(),
              u"This entry also changed on another device. This computer's version was kept."_qs);
    EXPECT_EQ(en->thisEntryAlsoChanged(u"Pixel"_qs),
              u"This entry also changed on Pixel. This computer's version was kept."_qs);
    // The two variants differ in the participle alone, "excluída" against "eliminada"; the words
    // around the device name are shared.
    EXPECT_EQ(app("pt_BR")->thisEntryWasDeleted(u"Moto"_qs),
              u"Esta entrada foi excluída no Moto."_qs);
    EXPECT_EQ(app("pt")->thisEntryWasDeleted(u"Moto"_qs),
              u"Esta entrada foi eliminada no Moto."_qs);
    EXPECT_EQ(app("pt_BR")->thisEntryWasDeletedOn(),
              u"Esta entrada foi excluída noutro aparelho."_qs);
    EXPECT_EQ(app("tr")->thisEntryWasDeleted(u"Pixel"_qs), u"Bu kayıt Pixel cihazında silindi."_qs);
    EXPECT_EQ(app("ja")->thisEntryWasDeleted(u"Pixel"_qs), u"この記録はPixelで削除されました。"_qs);
    for (const char *code : kLanguageCodes) {
        SCOPED_TRACE(code);
        const auto l10n = app(code);
        // Without a name the notice is a text of its own, never the named one emptied.
        EXPECT_NE(l10n->thisEntryWasDeletedOn(), l10n->thisEntryWasDeleted(QString()));
        // An empty name put into the English text would leave a gap, "This entry also changed on
        // .", which is why a caller without a name needs the other message.
        EXPECT_NE(l10n->thisEntryAlsoChangedOn(), l10n->thisEntryAlsoChanged(QString()));
        // The two copy commands must read differently, or a person could not tell which version of
        // the entry gets copied.
        EXPECT_NE(l10n->copyOtherVersionText(), l10n->copyText());
    }
}

// The language passed to core is the one on screen, and the method names the language being spoken
// of. core("de")->japanese() is therefore the German word for Japanese.
TEST(DesktopControlsMessages, LanguageNamesInTheLanguageOnScreen) {
    EXPECT_EQ(core("de")->esperanto(), u"Esperanto"_qs);
    EXPECT_EQ(core("de")->japanese(), u"Japanisch"_qs);
    // Finnish writes language names with a small letter. The catalogue text has to reach the
    // screen as it is, with no capital added in code.
    EXPECT_EQ(core("fi")->esperanto(), u"esperanto"_qs);
    EXPECT_EQ(core("fi")->japanese(), u"japani"_qs);
    EXPECT_EQ(core("ja")->japanese(), u"日本語"_qs);
    EXPECT_EQ(core("pt_BR")->polish(), u"Polonês"_qs);
    EXPECT_EQ(core("pt")->polish(), u"Polaco"_qs);
    // Both variants name Brazilian Portuguese alike, although they disagree on Polish just above.
    EXPECT_EQ(core("pt_BR")->portugueseBrazil(), u"Português (Brasil)"_qs);
    EXPECT_EQ(core("pt")->portugueseBrazil(), u"Português (Brasil)"_qs);
    // Each language's own name on the diagonal.
    EXPECT_EQ(core("de")->german(), u"Deutsch"_qs);
    EXPECT_EQ(core("pl")->polish(), u"polski"_qs);
    EXPECT_EQ(core("ru")->russian(), u"русский"_qs);
    EXPECT_EQ(core("uk")->ukrainian(), u"українська"_qs);
    EXPECT_EQ(core("tr")->turkish(), u"Türkçe"_qs);
}

// The numbers go in as integers, unlike the times and dates elsewhere, which come as finished
// text. That leaves it to the message itself not to group their digits.
TEST(DesktopControlsMessages, PhotoPositionInsertsPlainDigits) {
    EXPECT_EQ(component("en")->photoPositionCompact(3, 12), u"Photo 3 of 12"_qs);
    // Japanese has spaces around the slash here and Turkish has none, the reverse of the viewer's
    // photoOf label in the app catalogue.
    EXPECT_EQ(component("ja")->photoPositionCompact(3, 12), u"写真 3 / 12"_qs);
    EXPECT_EQ(component("tr")->photoPositionCompact(3, 12), u"Fotoğraf 3/12"_qs);
    EXPECT_EQ(component("fi")->photoPositionCompact(3, 12), u"Kuva 3/12"_qs);
    EXPECT_EQ(component("pt_BR")->photoPositionCompact(1, 2), u"Foto 1 de 2"_qs);
    EXPECT_EQ(component("pt")->photoPositionCompact(1, 2), u"Fotografia 1 de 2"_qs);
    for (const char *code : kLanguageCodes) {
        SCOPED_TRACE(code);
        // Both numbers are long enough to be grouped, and 1000 is not a part of 12000, so each of
        // the next two checks can only be met by its own number.
        const QString text = component(code)->photoPositionCompact(1000, 12000);
        EXPECT_TRUE(text.contains(u"1000"_qs));
        EXPECT_TRUE(text.contains(u"12000"_qs));
        // Looks for a digit, one separator and three digits, as in "1,000", "12.000" or "1 000",
        // with the no-break and narrow no-break spaces among the separators. "1000 / 12000"
        // doesn't match, because a slash follows the space.
        EXPECT_FALSE(text.contains(QRegularExpression(u"\\d[ ,.\u00a0\u202f]\\d{3}"_qs)));
    }
}

TEST(DesktopControlsMessages, EditedTodayAndMoods) {
    const QString ja = core("ja")->editedToday(u"14:05"_qs);
    EXPECT_EQ(ja, u"今日 14:05 に編集"_qs);
    // Japanese puts the time in the middle, so the fixed text before and after it is checked
    // separately, each with the space that sets it off from the digits.
    EXPECT_TRUE(ja.startsWith(u"今日 "_qs));
    EXPECT_TRUE(ja.endsWith(u" に編集"_qs));
    EXPECT_EQ(core("fi")->editedToday(u"14.05"_qs), u"Muokattu tänään klo 14.05"_qs);
    EXPECT_EQ(core("en")->editedToday(u"2:05 PM"_qs), u"Edited today, 2:05 PM"_qs);
    // The mood names are a mix: awfulLabel differs between the two Portuguese variants, while
    // greatLabel is "Ótimo" in both.
    EXPECT_EQ(component("pt_BR")->awfulLabel(), u"Péssimo"_qs);
    EXPECT_EQ(component("pt")->awfulLabel(), u"Muito mal"_qs);
    EXPECT_EQ(component("pt_BR")->greatLabel(), u"Ótimo"_qs);
    EXPECT_EQ(component("pt")->greatLabel(), u"Ótimo"_qs);
    EXPECT_EQ(component("pt_BR")->badLabel(), u"Ruim"_qs);
    EXPECT_EQ(component("pt")->okayLabel(), u"Assim-assim"_qs);
}

// The leave confirmation names the form's Update button by its own label.
TEST(DesktopControlsMessages, LeaveConfirmationNamesTheUpdateButton) {
    for (const char *code : kLanguageCodes) {
        SCOPED_TRACE(code);
        // The sentence comes from the desktop catalogue and the button's label from the app
        // catalogue, so renaming the button in one language means editing both. The match is
        // case-sensitive: the sentence must keep the label's capital.
        EXPECT_TRUE(desktop(code)->yourChangesHaventBeen().contains(app(code)->update()));
    }
    // The apostrophe in "haven’t" is the curly one, unlike the straight one in app texts such as
    // "Couldn't save the settings." The two are different characters to the comparison.
    EXPECT_EQ(desktop("en")->yourChangesHaventBeen(),
              u"Your changes haven’t been saved yet. To save them, click Update."_qs);
    EXPECT_EQ(desktop("en")->leaveWithoutSaving(), u"Leave Without Saving"_qs);
    EXPECT_EQ(desktop("en")->keepEditing(), u"Keep Editing"_qs);
    EXPECT_EQ(desktop("en")->leaveWithoutSavingQuestion(), u"Leave without saving?"_qs);
}

// done and signInCanceledYou take a name but don't show it. Three very different arguments, one of
// them empty and one with braces, must all give the same sentence.
TEST(AccountMessages, BrowserPageTextsIgnoreTheProductName) {
    for (const QString &name : {u"Quillnest"_qs, QString(), u"Other {app}"_qs}) {
        EXPECT_EQ(sync("en")->done(name), u"Done. You can go back to Quillnest."_qs);
        EXPECT_EQ(sync("en")->signInCanceledYou(name),
                  u"Sign-in canceled. You can go back to Quillnest."_qs);
        EXPECT_EQ(sync("pt")->done(name), u"Pronto. Pode voltar ao Quillnest."_qs);
        EXPECT_EQ(sync("pt_BR")->done(name), u"Pronto. Pode voltar ao Quillnest."_qs);
    }
    for (const char *code : kLanguageCodes) {
        SCOPED_TRACE(code);
        // With "X" passed in, the text can only contain "Quillnest" if the catalogue spells it
        // out.
        EXPECT_TRUE(sync(code)->done(u"X"_qs).contains(u"Quillnest"_qs));
        EXPECT_TRUE(sync(code)->signInCanceledYou(u"X"_qs).contains(u"Quillnest"_qs));
    }
}

// "Ficar" is shared by both variants, whereas signing in has its own verb in each, "Entrar" in
// Brazil and "Iniciar sessão" in Portugal.
TEST(AccountMessages, PortugueseVariantsShareOnlyTheListedTexts) {
    EXPECT_EQ(sync("pt_BR")->stay(), u"Ficar"_qs);
    EXPECT_EQ(sync("pt")->stay(), u"Ficar"_qs);
    EXPECT_EQ(sync("pt_BR")->signInWithGoogle(), u"Entrar com o Google"_qs);
    EXPECT_EQ(sync("pt")->signInWithGoogle(), u"Iniciar sessão com o Google"_qs);
    EXPECT_EQ(sync("pt_BR")->seenOn(u"31/12/2026"_qs), u"Visto em 31/12/2026"_qs);
    EXPECT_EQ(desktop("pt_BR")->cancelLabel(), u"Cancelar"_qs);
}

// These are proper names, so they stay in Latin letters in Japanese, Russian and Ukrainian too.
TEST(AccountMessages, PlatformNamesAreTheSameEverywhere) {
    for (const char *code : kLanguageCodes) {
        SCOPED_TRACE(code);
        EXPECT_EQ(sync(code)->mac(), u"Mac"_qs);
        EXPECT_EQ(sync(code)->windows(), u"Windows"_qs);
        EXPECT_EQ(sync(code)->linux_(), u"Linux"_qs);
    }
}

TEST(AccountMessages, DeviceAndAddressStandWhereTheLanguagePutsThem) {
    // Named and joined in, so that the no-break space French puts before a question mark can be
    // seen in the source.
    const QString nbsp(QChar(0x00A0));
    EXPECT_EQ(sync("fr")->signOutOf(u"Pixel"_qs), u"Déconnecter Pixel"_qs + nbsp + u"?"_qs);
    EXPECT_EQ(sync("fr")->deleteAccountQuestion(), u"Supprimer le compte"_qs + nbsp + u"?"_qs);
    // In Turkish the case ending goes on the word for device, "cihazından", and not on the name.
    // Any name can then be put in without being inflected.
    EXPECT_EQ(sync("tr")->signOutOf(u"Pixel"_qs), u"Pixel cihazından çıkış yapılsın mı?"_qs);
    EXPECT_EQ(sync("ja")->signOutOf(u"Pixel"_qs), u"Pixelからログアウトしますか？"_qs);
    EXPECT_EQ(app("pl")->wasSignedOut(u"Pixel"_qs),
              u"Urządzenie Pixel zostało wylogowane z konta."_qs);
    EXPECT_EQ(sync("de")->seenOn(u"31.12.26"_qs), u"Zuletzt gesehen am 31.12.26"_qs);
    for (const char *code : kLanguageCodes) {
        SCOPED_TRACE(code);
        // Nothing may follow the address, not even a full stop, since it would look like part of
        // what has to be typed.
        EXPECT_TRUE(
            app(code)->toConfirmTypeAccount(u"ana@example.com"_qs).endsWith(u"ana@example.com"_qs));
    }
}

// "Apresentação" is right for both Portuguese variants, while the start screen and the default
// choice each have a word of their own. Merging the variants would break those two.
TEST(SettingsMessages, SectionNamesAndFooter) {
    EXPECT_EQ(app("pt_BR")->startScreen(), u"Tela inicial"_qs);
    EXPECT_EQ(app("pt")->startScreen(), u"Ecrã inicial"_qs);
    EXPECT_EQ(app("pt_BR")->presentation(), u"Apresentação"_qs);
    EXPECT_EQ(app("pt")->presentation(), u"Apresentação"_qs);
    EXPECT_EQ(app("de")->settingsUpdated(), u"Einstellungen aktualisiert."_qs);
    EXPECT_EQ(app("en")->couldntSaveSettings(), u"Couldn't save the settings. Try again."_qs);
    EXPECT_EQ(app("pt_BR")->default_(), u"Padrão"_qs);
    EXPECT_EQ(app("pt")->default_(), u"Predefinido"_qs);
}

// The message takes the start and then the end of the light period, both as finished text. Swapped
// arguments would still give a readable sentence, with the two themes the wrong way round.
TEST(SettingsMessages, ScheduledThemeDescriptionOrder) {
    EXPECT_EQ(
        app("ja")->automaticallyUsesLightTheme(u"8:00"_qs, u"18:00"_qs),
        u"8:00から18:00まではライトテーマ、それ以外の時間はダークテーマを自動で使います。"_qs);
    // Turkish and Finnish are checked only around the times: Turkish joins them with "ile",
    // Finnish with an en dash and no spaces.
    EXPECT_TRUE(app("tr")
                    ->automaticallyUsesLightTheme(u"08:00"_qs, u"18:00"_qs)
                    .startsWith(u"08:00 ile 18:00"_qs));
    EXPECT_TRUE(app("fi")
                    ->automaticallyUsesLightTheme(u"8.00"_qs, u"18.00"_qs)
                    .contains(u"klo 8.00–18.00 "_qs));
    EXPECT_EQ(
        app("en")->automaticallyUsesLightTheme(u"8:00 AM"_qs, u"6:00 PM"_qs),
        u"Automatically uses the light theme from 8:00 AM to 6:00 PM, and the dark theme outside this period."_qs);
    for (const char *code : kLanguageCodes) {
        SCOPED_TRACE(code);
        // Markers are used in place of real times because "8:00" is also found inside "18:00",
        // which would make the positions unreliable.
        const QString text = app(code)->automaticallyUsesLightTheme(u"<S>"_qs, u"<E>"_qs);
        EXPECT_LT(text.indexOf(u"<S>"_qs), text.indexOf(u"<E>"_qs));
    }
}

// The space around the colon depends on the language: French has a no-break space before it and an
// ordinary one after, English has only the one after, and Japanese uses the full-width colon with
// none.
TEST(SettingsMessages, ClockExampleLine) {
    EXPECT_EQ(app("fr")->likeThis(u"14:00"_qs), u"Comme ceci\u00a0: 14:00"_qs);
    EXPECT_EQ(app("ja")->likeThis(u"14:00"_qs), u"表示例：14:00"_qs);
    EXPECT_EQ(app("en")->likeThis(u"02:00 PM"_qs), u"Like this: 02:00 PM"_qs);
    // An empty value leaves only the fixed pieces.
    EXPECT_EQ(app("en")->likeThis(QString()), u"Like this: "_qs);
}

// Capitals follow the catalogue and not a common rule: Sunday starts with a small letter in
// Finnish and Ukrainian and with a capital in Russian.
TEST(SettingsMessages, WeekdaysAndPaletteNames) {
    const LanguageText sundays[] = {{"fi", "sunnuntai"},   {"uk", "неділя"},
                                    {"ru", "Воскресенье"}, {"de", "Sonntag"},
                                    {"pt_BR", "Domingo"},  {"ja", "日曜日"}};
    for (const auto &[code, text] : sundays)
        EXPECT_EQ(app(code)->sunday(), QString::fromUtf8(text)) << code;
    const LanguageText mondays[] = {
        {"fi", "maanantai"}, {"uk", "понеділок"}, {"ru", "Понедельник"}, {"pt", "Segunda-feira"}};
    for (const auto &[code, text] : mondays)
        EXPECT_EQ(app(code)->monday(), QString::fromUtf8(text)) << code;
    for (const char *code : kLanguageCodes) {
        const QString rose = app(code)->rose();
        // Copied into a std::string so that == compares the letters; on two char pointers it would
        // compare addresses.
        const std::string c = code;
        if (c == "eo") {
            EXPECT_EQ(rose, u"Rozeo"_qs);
        } else if (c == "ja") {
            EXPECT_EQ(rose, u"ロゼ"_qs);
        } else if (c == "ru" || c == "uk") {
            EXPECT_EQ(rose, u"Розе"_qs);
        } else {
            // The 11 languages left after Esperanto, Japanese, Russian and Ukrainian keep the
            // accented "Rosé". A new language falls in here too, until it is given a branch.
            EXPECT_EQ(rose, u"Rosé"_qs) << code;
        }
    }
    EXPECT_EQ(app("en")->midnightLabel(), u"Midnight"_qs);
    EXPECT_EQ(app("en")->n12HourClock(), u"12-hour clock"_qs);
}

TEST(HomeMessages, ExampleQuestionQuotesAndKeys) {
    // English and Brazilian Portuguese set the example in straight double quotes, and European
    // Portuguese in guillemets without inner spaces.
    EXPECT_EQ(app("en")->newQuestionLikeWhat(),
              u"New question, like \"What made me smile today?\""_qs);
    EXPECT_EQ(app("pt_BR")->newQuestionLikeWhat(),
              u"Nova pergunta, como \"O que me fez sorrir hoje?\""_qs);
    EXPECT_EQ(app("pt")->newQuestionLikeWhat(),
              u"Nova pergunta, como «O que me fez sorrir hoje?»"_qs);
    for (const char *code : kLanguageCodes) {
        SCOPED_TRACE(code);
        // The hint must give the key for both directions. The arrows are single characters, so
        // "Alt+Up" would not pass.
        const QString hint = app(code)->dragToReorderOr();
        // Linux names the keys as its keyboards do.
        EXPECT_TRUE(hint.contains(u"Alt+↑"_qs));
        EXPECT_TRUE(hint.contains(u"Alt+↓"_qs));
        EXPECT_FALSE(hint.contains(u"⌥"_qs));
        const std::string c = code;
        // The other 13 languages have quotation marks of their own, and a straight one there means
        // that the English punctuation was carried over.
        if (c != "en" && c != "pt_BR") {
            EXPECT_FALSE(app(code)->newQuestionLikeWhat().contains(u'"'));
        }
    }
}

TEST(HomeMessages, TimelineAndKeepWords) {
    const LanguageText timelines[] = {{"pt_BR", "Linha do tempo"},
                                      {"pt", "Cronologia"},
                                      {"ru", "Лента"},
                                      {"uk", "Стрічка"},
                                      {"en", "Timeline"}};
    // Structured bindings name the two fields of the row. The code is added to each message
    // because these loops set no SCOPED_TRACE.
    for (const auto &[code, text] : timelines)
        EXPECT_EQ(app(code)->timeline(), QString::fromUtf8(text)) << code;
    // Spanish, Dutch, Polish and Turkish are the four languages that called_keys_test.cpp lists as
    // having a keepAltLabel different from keepLabel; here their words are fixed. A change to one
    // of them may touch both tests.
    const LanguageText keeps[] = {
        {"es", "Mantener"}, {"nl", "Behouden"}, {"pl", "Zostaw"}, {"tr", "Koru"}, {"en", "Keep"}};
    for (const auto &[code, text] : keeps)
        EXPECT_EQ(app(code)->keepAltLabel(), QString::fromUtf8(text)) << code;
    // Esperanto keeps and saves with one word.
    EXPECT_EQ(app("eo")->keepAltLabel(), app("eo")->save());
    EXPECT_EQ(app("pt_BR")->save(), u"Salvar"_qs);
    EXPECT_EQ(app("pt")->save(), u"Guardar"_qs);
}

// The value is a finished date and time with a colon of its own, so code that needs the label
// alone can't simply cut at the last colon.
TEST(DataMessages, ValuesStandLastAfterTheColon) {
    EXPECT_EQ(app("en")->lastBackupFromThis(u"Dec 31, 2026 09:30"_qs),
              u"Last backup from this computer: Dec 31, 2026 09:30"_qs);
    EXPECT_EQ(app("fr")->lastBackupFromThis(u"31 déc. 2026 09:30"_qs),
              u"Dernière sauvegarde de cet ordinateur\u00a0: 31 déc. 2026 09:30"_qs);
    EXPECT_EQ(app("ja")->lastBackupFromThis(u"2026年12月31日 9:30"_qs),
              u"このコンピュータの前回のバックアップ：2026年12月31日 9:30"_qs);
    for (const char *code : kLanguageCodes) {
        SCOPED_TRACE(code);
        // No closing punctuation may be added after the value in any language.
        EXPECT_TRUE(app(code)->lastBackupFromThis(u"<d>"_qs).endsWith(u"<d>"_qs));
    }
}

// The version texts show the version and build they are given: the build's own, never a
// number written into the catalogue.
TEST(DataMessages, VersionTextsShowTheVersionTheyAreGiven) {
    // Japanese sets the number directly after the word, and the other five put a space between
    // them, so the space belongs to the message and not to the caller.
    const LanguageText labels[] = {{"en", "Version 0.1.0"}, {"de", "Version 0.1.0"},
                                   {"fr", "Version 0.1.0"}, {"eo", "Versio 0.1.0"},
                                   {"fi", "Versio 0.1.0"},  {"ja", "バージョン0.1.0"}};
    for (const auto &[code, text] : labels)
        EXPECT_EQ(app(code)->versionLabel(u"0.1.0"_qs), QString::fromUtf8(text)) << code;
    EXPECT_EQ(app("en")->reportIssueOnVersion(u"2.4.1"_qs), u"Report an issue on version 2.4.1"_qs);
    EXPECT_EQ(app("de")->reportIssueOnVersion(u"0.1.0"_qs), u"Problem in Version 0.1.0 melden"_qs);
    // versionWithBuildLabel takes version and build already joined, as "2.4.1 (37)", and adds a
    // colon after its label. versionWithBuild takes the two apart and supplies the brackets
    // itself, full-width ones in Japanese.
    EXPECT_EQ(app("en")->versionWithBuildLabel(u"2.4.1 (37)"_qs), u"Version: 2.4.1 (37)"_qs);
    EXPECT_EQ(app("en")->versionWithBuild(u"2.4.1"_qs, u"37"_qs), u"Version 2.4.1 (37)"_qs);
    EXPECT_EQ(app("ja")->versionWithBuild(u"0.1.0"_qs, u"1"_qs), u"バージョン 0.1.0（1）"_qs);
    EXPECT_EQ(app("fr")->versionWithBuildLabel(u"0.1.0 (1)"_qs), u"Version\u00a0: 0.1.0 (1)"_qs);
    EXPECT_EQ(app("tr")->reportIssueOnVersion(u"0.1.0"_qs), u"0.1.0 sürümünde sorun bildirimi"_qs);
    for (const char *code : kLanguageCodes) {
        SCOPED_TRACE(code);
        const auto l10n = app(code);
        EXPECT_TRUE(l10n->reportIssueOnVersion(u"7.8.9"_qs).contains(u"7.8.9"_qs));
        // Several checks above pass 0.1.0 themselves and would hold even if that number were
        // written into the text. With 7.8.9 passed in, a fixed 0.1.0 shows.
        EXPECT_FALSE(l10n->reportIssueOnVersion(u"7.8.9"_qs).contains(u"0.1.0"_qs));
        EXPECT_TRUE(l10n->versionWithBuildLabel(u"7.8.9 (42)"_qs).contains(u"7.8.9 (42)"_qs));
        const QString line = l10n->versionWithBuild(u"7.8.9"_qs, u"42"_qs);
        EXPECT_TRUE(line.contains(u"7.8.9"_qs) && line.contains(u"42"_qs)) << line.toStdString();
        // This line is the same in all the languages, and the desktop kit's version is the first
        // argument. The two numbers differ, so swapping them would be noticed.
        EXPECT_EQ(l10n->componentVersions(u"1.18.0"_qs, u"2.16.1"_qs),
                  u"DesktopQn 1.18.0 · ComponentQn 2.16.1"_qs);
        EXPECT_EQ(l10n->reddit(), u"Reddit"_qs);
    }
}

// The credits' icon row names the program's own icon set in every language.
TEST(DataMessages, IconSetAndImportNoun) {
    for (const char *code : kLanguageCodes) {
        // Both checks are needed: the right name being present would not rule out the other one
        // standing beside it.
        EXPECT_TRUE(app(code)->quillnestIcons().contains(u"Quillnest"_qs)) << code;
        EXPECT_FALSE(app(code)->quillnestIcons().contains(u"MyIcons"_qs)) << code;
    }
    EXPECT_EQ(app("de")->quillnestIcons(),
              u"Quillnest-Symbole, eigens für diese App gezeichnet"_qs);
    // Russian and Ukrainian are the two languages where called_keys_test.cpp expects the noun to
    // differ from importLabel, so their wording is fixed here.
    EXPECT_EQ(app("ru")->importNounLabel(), u"Импорт"_qs);
    EXPECT_EQ(app("uk")->importNounLabel(), u"Імпорт"_qs);
    EXPECT_EQ(app("pt_BR")->fonts(), u"Fontes"_qs);
    EXPECT_EQ(app("pt")->fonts(), u"Tipos de letra"_qs);
    EXPECT_EQ(app("pt_BR")->icons(), u"Ícones"_qs);
    EXPECT_EQ(app("pt_BR")->days(), u"Dias"_qs);
    EXPECT_EQ(app("pt_BR")->contact(), u"Contato"_qs);
    EXPECT_EQ(app("pt")->contact(), u"Contacto"_qs);
}

// The settings footer cuts the line at the flag and shows a picture in its place.
TEST(DataMessages, MadeInLineHoldsTheFlagOnce) {
    const QString flag = u"🇧🇷"_qs;
    for (const char *code : kLanguageCodes) {
        SCOPED_TRACE(code);
        // Splitting at the flag gives one piece more than there are flags: two pieces for one
        // flag, one piece if it is missing and three if it appears twice. Code that expects a text
        // before and a text after needs exactly two.
        EXPECT_EQ(app(code)->quillnestIsMadeIn().split(flag).size(), 2);
    }
    EXPECT_EQ(app("en")->quillnestIsMadeIn().split(flag),
              QStringList({u"Quillnest is made in "_qs, u"."_qs}));
    // The Finnish case ending follows the flag after a colon, so the second piece is ":ssa." and
    // has to be shown right against the picture.
    EXPECT_EQ(app("fi")->quillnestIsMadeIn().split(flag),
              QStringList({u"Quillnest tehdään "_qs, u":ssa."_qs}));
    EXPECT_EQ(app("ja")->quillnestIsMadeIn().split(flag),
              QStringList({u"Quillnestは"_qs, u"で作られています。"_qs}));
    EXPECT_TRUE(app("en")->onWindowsQuillnestSchedules().contains(u"14"_qs));
}

TEST(StartupMessages, RegistersOfGermanAndPortuguese) {
    // German addresses the reader informally here, with "Versuch" and not "Versuchen Sie". Only
    // that phrase is checked, so the rest of each message can be reworded freely.
    EXPECT_TRUE(app("de")->nothingInYourJournal().contains(u"Versuch es noch einmal"_qs));
    EXPECT_TRUE(app("de")->couldntUnlock().contains(u"Versuch es gleich noch einmal"_qs));
    EXPECT_EQ(app("pt_BR")->withPhotos(), u"Com fotos"_qs);
    EXPECT_EQ(app("pt")->withPhotos(), u"Com fotografias"_qs);
    EXPECT_EQ(app("pt_BR")->clearSearch(), u"Limpar a busca"_qs);
    EXPECT_EQ(app("pt")->clearSearch(), u"Limpar a pesquisa"_qs);
    EXPECT_EQ(app("pt_BR")->mood(), u"Humor"_qs);
    EXPECT_EQ(app("pt")->mood(), u"Humor"_qs);
    // The apostrophe in the Dutch plural is the curly one; a straight one would fail.
    EXPECT_EQ(app("nl")->withPhotos(), u"Met foto’s"_qs);
    EXPECT_EQ(app("de")->signInWithHarbolin(), u"Mit dem Harbolin-Konto anmelden"_qs);
}

// The lock-after description quotes the text of the first choice.
TEST(StartupMessages, LockAfterDescriptionQuotesImmediately) {
    const QString nbsp(QChar(0x00A0));
    // The marks are QStrings because the French ones are joined with a no-break space while the
    // test runs. Each of the 15 languages has its own row, and a new language needs one too, since
    // the loop goes over this table and not over kLanguageCodes.
    const struct {
        const char *language;
        QString open;
        QString close;
    } marks[] = {{"de", u"„"_qs, u"“"_qs},    {"en", u"“"_qs, u"”"_qs},
                 {"eo", u"“"_qs, u"”"_qs},    {"es", u"«"_qs, u"»"_qs},
                 {"fi", u"”"_qs, u"”"_qs},    {"fr", u"«"_qs + nbsp, nbsp + u"»"_qs},
                 {"it", u"“"_qs, u"”"_qs},    {"ja", u"「"_qs, u"」"_qs},
                 {"nl", u"“"_qs, u"”"_qs},    {"pl", u"„"_qs, u"”"_qs},
                 {"pt_BR", u"“"_qs, u"”"_qs}, {"pt", u"“"_qs, u"”"_qs},
                 {"ru", u"«"_qs, u"»"_qs},    {"tr", u"“"_qs, u"”"_qs},
                 {"uk", u"«"_qs, u"»"_qs}};
    for (const auto &m : marks) {
        SCOPED_TRACE(m.language);
        const auto l10n = app(m.language);
        // The quoted word is read from the catalogue, so renaming the choice without updating its
        // description fails. Quote, label and closing quote must open the sentence with nothing in
        // between, apart from the French no-break spaces.
        EXPECT_TRUE(
            l10n->immediatelyLocksWhenYou().startsWith(m.open + l10n->immediately() + m.close));
    }
}

TEST(SyncStatusMessages, FixedTextsAndBrazilianWording) {
    // The message takes a name but shows a fixed text, so two different names must give the same
    // sentence.
    for (const QString &name : {u"Quillnest"_qs, u"Whatever"_qs})
        EXPECT_EQ(sync("en")->updateQuillnestToKeep(name), u"Update Quillnest to keep syncing."_qs);
    EXPECT_EQ(sync("pt_BR")->syncingLabel(), u"Sincronizando…"_qs);
    EXPECT_EQ(sync("pt")->syncingLabel(), u"A sincronizar…"_qs);
    EXPECT_EQ(sync("pt_BR")->syncedHAgo(1), u"Sincronizado há 1 h"_qs);
    // This cancel is a message apart from the desktop catalogue's cancelLabel: Brazilian
    // Portuguese has "Desistir" here and "Cancelar" there, so one can't stand in for the other.
    EXPECT_EQ(sync("pt_BR")->cancelAltLabel(), u"Desistir"_qs);
    EXPECT_EQ(sync("tr")->cancelAltLabel(), u"Vazgeç"_qs);
    EXPECT_EQ(sync("en")->signInUndone(),
              u"Sign-in undone. The other account’s data is still on this device."_qs);
}

// The ellipsis is one character, and product names keep their Latin letters.
TEST(AllMessages, ProductWordsInLatinLetters) {
    for (const char *code : kLanguageCodes) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(app(code)->yourHarbolinAccountAnd().contains(u"Harbolin"_qs));
        EXPECT_TRUE(app(code)->toKeepYouSigned().contains(u"Quillnest"_qs));
        EXPECT_TRUE(app(code)->quillnestIsLocked().contains(u"Quillnest"_qs));
        EXPECT_TRUE(app(code)->harbolinMadeByOstrowerk().contains(u"Ostrowerk"_qs));
        // The ellipsis must be the last character, so a trailing space or full stop fails as well
        // as three dots.
        EXPECT_TRUE(app(code)->writeHere().endsWith(u"…"_qs));
        EXPECT_FALSE(app(code)->writeHere().endsWith(u"..."_qs));
        EXPECT_TRUE(sync(code)->signingIn().endsWith(u"…"_qs));
        // The two sign-out messages are told apart by this ending: one must have the ellipsis and
        // the other must not, in every language. Using one in place of the other would show on
        // screen.
        EXPECT_TRUE(app(code)->signOutOnThisComputerEllipsis().endsWith(u"…"_qs));
        EXPECT_FALSE(app(code)->signOutOnThisComputer().endsWith(u"…"_qs));
    }
}

} // namespace
