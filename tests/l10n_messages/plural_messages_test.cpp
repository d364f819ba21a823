// The plural messages of the account, lock, search and sync screens across languages
// whose plural rules differ in kind: English, Polish, Russian, Ukrainian, Japanese.
#include <gtest/gtest.h>

#include "tests/l10n_messages/catalogues.h"

using namespace qn;
using namespace qn::test;

namespace {

using CountMessage = QString (*)(const char *language, qint64 count);

// The lambda captures nothing, so it converts to the plain function pointer CountMessage. The
// macro argument becomes the member called on the catalogue, and the catalogue is asked for by
// language at the time of the call, not here.
#define QN_APP_COUNT(name) [](const char *l, qint64 n) { return app(l)->name(n); }
// The same wrapper over the sync catalogue. A message has to go through the macro of the catalogue
// that has it as a member, or the call doesn't compile.
#define QN_SYNC_COUNT(name) [](const char *l, qint64 n) { return sync(l)->name(n); }

// One row of the table: a message, a language and a count, with the full text expected for them.
// The strings are literals, so copying a row copies pointers that stay valid for the whole run.
struct PluralCase {
    const char *message;
    // The function that is really called. The message field beside it is only printed on a
    // failure, so both must be changed together when a row is copied.
    CountMessage text;
    const char *language;
    qint64 count;
    // UTF-8 bytes, turned into a QString by the test.
    const char *expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PluralCase. A failing row then reads as "found(21) in ru" and not as a dump of the struct's
// bytes.
void PrintTo(const PluralCase &c, std::ostream *os) {
    *os << c.message << "(" << c.count << ") in " << c.language;
}

// The count governs more than the noun: English ends in "send it" for 1 and "send them" for 1000,
// and Russian 21 takes the singular pronoun as 1 would.
const CountMessage changesHaventBeenSent = QN_SYNC_COUNT(changesHaventBeenSent);
// Polish changes the verb with the form: 22 gives "przepadną", while 12 and 5 give "przepadnie".
const CountMessage unsentChangesWillBe = QN_SYNC_COUNT(unsentChangesWillBe);
// In Polish the rows for 5, 15 and 30 share "minutach", because the preposition fixes the case;
// Russian has "минуту" for 1 and "минут" for 5.
const CountMessage afterMinutes = QN_APP_COUNT(afterMinutes);
// Zero has a sentence of its own without a number, such as "Nothing found". Russian also tells 21
// ("Найдена") from 11 ("Найдено").
const CountMessage found = QN_APP_COUNT(found);
// The unit is abbreviated, so in the English rows 1 and 59 differ only in the number.
const CountMessage syncedMinAgo = QN_SYNC_COUNT(syncedMinAgo);
const CountMessage syncedHAgo = QN_SYNC_COUNT(syncedHAgo);
// Here the unit is a whole word and follows the count: Russian has "день" for 21, "дня" for 22 and
// "дней" for 25 and 11.
const CountMessage syncedDaysAgo = QN_SYNC_COUNT(syncedDaysAgo);
const CountMessage changesToSend = QN_SYNC_COUNT(changesToSend);
// Zero gives a short statement that nothing is waiting; other counts give the long warning about
// what continuing and cancelling do.
const CountMessage changesToPreviousAccount = QN_APP_COUNT(changesToPreviousAccount);

// The counts are chosen at the edges of the plural rules. In Russian and Ukrainian the last digit
// decides except for 11 to 14, so 21 goes with 1, 3 and 22 take the second form, and 11, 12, 14
// and 25 take the third. Polish keeps its singular for 1 alone: 22 and 24 go with 3, while 5 and
// 12 take the other form. Japanese has one form for 1 and 7 alike. A new row should add a count
// that could fall into a wrong form, not another one from a form already covered.
const PluralCase kCases[] = {
    // Sign-out with unsent changes.
    {"changesHaventBeenSent", changesHaventBeenSent, "en", 1,
     "1 change hasn’t been sent yet. Connect to the internet to send it before signing out."},
    {"changesHaventBeenSent", changesHaventBeenSent, "en", 1000,
     "1000 changes haven’t been sent yet. Connect to the internet to send them before signing "
     "out."},
    {"changesHaventBeenSent", changesHaventBeenSent, "ru", 21,
     "21 изменение ещё не отправлено. Подключитесь к интернету, чтобы отправить его перед "
     "выходом."},
    {"changesHaventBeenSent", changesHaventBeenSent, "ru", 12,
     "12 изменений ещё не отправлено. Подключитесь к интернету, чтобы отправить их перед выходом."},
    {"changesHaventBeenSent", changesHaventBeenSent, "ru", 3,
     "3 изменения ещё не отправлены. Подключитесь к интернету, чтобы отправить их перед выходом."},
    {"changesHaventBeenSent", changesHaventBeenSent, "uk", 1,
     "1 зміну ще не надіслано. Підключіться до інтернету, щоб надіслати її перед виходом."},
    {"changesHaventBeenSent", changesHaventBeenSent, "uk", 25,
     "25 змін ще не надіслано. Підключіться до інтернету, щоб надіслати їх перед виходом."},
    {"changesHaventBeenSent", changesHaventBeenSent, "pl", 1,
     "1 zmiana nie została jeszcze wysłana. Połącz się z internetem, aby wysłać ją przed "
     "wylogowaniem."},
    {"changesHaventBeenSent", changesHaventBeenSent, "pl", 24,
     "24 zmiany nie zostały jeszcze wysłane. Połącz się z internetem, aby wysłać je przed "
     "wylogowaniem."},
    {"changesHaventBeenSent", changesHaventBeenSent, "ja", 1,
     "1件の変更がまだ送信されていません。ログアウトする前に、インターネットに接続して送信してくださ"
     "い。"},
    {"changesHaventBeenSent", changesHaventBeenSent, "ja", 7,
     "7件の変更がまだ送信されていません。ログアウトする前に、インターネットに接続して送信してくださ"
     "い。"},
    {"unsentChangesWillBe", unsentChangesWillBe, "pl", 22,
     "22 niewysłane zmiany przepadną i nie da się ich odzyskać. Wszystko inne zostaje na Twoim "
     "koncie."},
    {"unsentChangesWillBe", unsentChangesWillBe, "pl", 12,
     "12 niewysłanych zmian przepadnie i nie da się ich odzyskać. Wszystko inne zostaje na Twoim "
     "koncie."},
    {"unsentChangesWillBe", unsentChangesWillBe, "pl", 5,
     "5 niewysłanych zmian przepadnie i nie da się ich odzyskać. Wszystko inne zostaje na Twoim "
     "koncie."},
    {"unsentChangesWillBe", unsentChangesWillBe, "ja", 1,
     "未送信の変更1件が失われ、元に戻せません。それ以外はアカウントに残ります。"},
    {"unsentChangesWillBe", unsentChangesWillBe, "ja", 2,
     "未送信の変更2件が失われ、元に戻せません。それ以外はアカウントに残ります。"},
    {"unsentChangesWillBe", unsentChangesWillBe, "en", 2,
     "2 unsent changes will be lost and can’t be recovered. Everything else stays in your "
     "account."},
    {"unsentChangesWillBe", unsentChangesWillBe, "uk", 21,
     "21 ненадіслану зміну буде втрачено без можливості відновлення. Усе інше залишиться у вашому "
     "обліковому записі."},
    // Lock-after choices: 1, 5, 15 and 30 minutes.
    {"afterMinutes", afterMinutes, "en", 1, "After 1 minute"},
    {"afterMinutes", afterMinutes, "en", 5, "After 5 minutes"},
    {"afterMinutes", afterMinutes, "en", 30, "After 30 minutes"},
    {"afterMinutes", afterMinutes, "pl", 1, "Po 1 minucie"},
    {"afterMinutes", afterMinutes, "pl", 5, "Po 5 minutach"},
    {"afterMinutes", afterMinutes, "pl", 15, "Po 15 minutach"},
    {"afterMinutes", afterMinutes, "pl", 30, "Po 30 minutach"},
    {"afterMinutes", afterMinutes, "ru", 1, "Через 1 минуту"},
    {"afterMinutes", afterMinutes, "ru", 5, "Через 5 минут"},
    {"afterMinutes", afterMinutes, "ru", 15, "Через 15 минут"},
    {"afterMinutes", afterMinutes, "ru", 30, "Через 30 минут"},
    {"afterMinutes", afterMinutes, "uk", 1, "Через 1 хвилину"},
    {"afterMinutes", afterMinutes, "uk", 15, "Через 15 хвилин"},
    {"afterMinutes", afterMinutes, "ja", 1, "1分後"},
    {"afterMinutes", afterMinutes, "ja", 30, "30分後"},
    {"afterMinutes", afterMinutes, "tr", 1, "1 dakika sonra"},
    {"afterMinutes", afterMinutes, "fi", 5, "5 minuuttia"},
    // Search result count, with its zero form.
    {"found", found, "en", 0, "Nothing found"},
    {"found", found, "en", 1, "1 found"},
    {"found", found, "en", 2, "2 found"},
    {"found", found, "en", 1000, "1000 found"},
    {"found", found, "fr", 0, "Aucun résultat"},
    {"found", found, "fr", 1, "1 résultat"},
    {"found", found, "ru", 0, "Ничего не найдено"},
    {"found", found, "ru", 21, "Найдена 21"},
    {"found", found, "ru", 11, "Найдено 11"},
    {"found", found, "pl", 1, "Znaleziono 1"},
    {"found", found, "pl", 22, "Znaleziono 22"},
    {"found", found, "uk", 1, "Знайдено 1"},
    {"found", found, "ja", 0, "見つかりませんでした"},
    {"found", found, "ja", 1, "1件見つかりました"},
    // Sync status line.
    {"syncedMinAgo", syncedMinAgo, "en", 1, "Synced 1 min ago"},
    {"syncedMinAgo", syncedMinAgo, "en", 59, "Synced 59 min ago"},
    {"syncedMinAgo", syncedMinAgo, "ja", 1, "1分前に同期しました"},
    {"syncedMinAgo", syncedMinAgo, "ru", 21, "Синхронизировано 21 мин назад"},
    {"syncedMinAgo", syncedMinAgo, "uk", 3, "Синхронізовано 3 хв тому"},
    {"syncedMinAgo", syncedMinAgo, "pl", 1, "Zsynchronizowano 1 min temu"},
    {"syncedHAgo", syncedHAgo, "en", 23, "Synced 23 h ago"},
    {"syncedHAgo", syncedHAgo, "pl", 5, "Zsynchronizowano 5 godz. temu"},
    {"syncedHAgo", syncedHAgo, "ja", 2, "2時間前に同期しました"},
    {"syncedDaysAgo", syncedDaysAgo, "en", 2, "Synced 2 days ago"},
    {"syncedDaysAgo", syncedDaysAgo, "ru", 21, "Синхронизировано 21 день назад"},
    {"syncedDaysAgo", syncedDaysAgo, "ru", 22, "Синхронизировано 22 дня назад"},
    {"syncedDaysAgo", syncedDaysAgo, "ru", 25, "Синхронизировано 25 дней назад"},
    {"syncedDaysAgo", syncedDaysAgo, "ru", 11, "Синхронизировано 11 дней назад"},
    {"syncedDaysAgo", syncedDaysAgo, "pl", 1, "Zsynchronizowano 1 dzień temu"},
    {"syncedDaysAgo", syncedDaysAgo, "pl", 22, "Zsynchronizowano 22 dni temu"},
    {"syncedDaysAgo", syncedDaysAgo, "pl", 5, "Zsynchronizowano 5 dni temu"},
    {"syncedDaysAgo", syncedDaysAgo, "uk", 2, "Синхронізовано 2 дні тому"},
    {"changesToSend", changesToSend, "en", 1, "1 change to send"},
    {"changesToSend", changesToSend, "en", 1500, "1500 changes to send"},
    {"changesToSend", changesToSend, "pl", 3, "3 zmiany do wysłania"},
    {"changesToSend", changesToSend, "pl", 12, "12 zmian do wysłania"},
    {"changesToSend", changesToSend, "ru", 1, "1 изменение к отправке"},
    {"changesToSend", changesToSend, "uk", 14, "14 змін до надсилання"},
    {"changesToSend", changesToSend, "ja", 1, "送信待ちの変更が1件あります"},
    // The account-switch confirmation.
    {"changesToPreviousAccount", changesToPreviousAccount, "en", 0,
     "No changes from the previous account are waiting to be sent."},
    {"changesToPreviousAccount", changesToPreviousAccount, "ja", 0,
     "前のアカウントの未送信の変更はありません。"},
    {"changesToPreviousAccount", changesToPreviousAccount, "ja", 1,
     "前のアカウントの日記に、まだ送信されていない変更が1件あります。続けると変更は失われ、前のアカ"
     "ウントの日記はこのコンピュータから削除されます。キャンセルすると、このアカウントはこのコンピ"
     "ュータからログアウトされ、すべて元のままになります。"},
    {"changesToPreviousAccount", changesToPreviousAccount, "pl", 1,
     "1 zmiana w dzienniku poprzedniego konta nie została jeszcze wysłana. Jeśli kontynuujesz, ta "
     "zmiana przepadnie i dziennik poprzedniego konta zniknie z tego komputera; jeśli anulujesz, "
     "to konto zostanie wylogowane z tego komputera i wszystko zostanie tak, jak było."},
    {"changesToPreviousAccount", changesToPreviousAccount, "ru", 0,
     "Изменений прежнего аккаунта, ожидающих отправки, нет."},
    {"changesToPreviousAccount", changesToPreviousAccount, "uk", 0,
     "Змін попереднього облікового запису, що чекають на надсилання, немає."},
    {"changesToPreviousAccount", changesToPreviousAccount, "en", 2,
     "2 changes to the previous account's journal haven't been sent yet. If you continue, they're "
     "lost and the previous account's journal is removed from this computer; if you cancel, this "
     "account is signed out of this computer and everything stays as it was."},
};

// Needs no set-up of its own; the base class supplies GetParam() with the row being run.
class PluralMessageTest : public ::testing::TestWithParam<PluralCase> {};

TEST_P(PluralMessageTest, ChoosesTheFormOfTheCount) {
    const PluralCase &c = GetParam();
    // The whole text is compared character by character, so punctuation counts as well: the
    // expected "hasn’t" has a curly apostrophe, while "account's" in the account-switch text has a
    // straight one.
    EXPECT_EQ(c.text(c.language, c.count), QString::fromUtf8(c.expected));
}

// Makes a separate test of each row, so one wrong text doesn't hide the others. The tests are
// numbered by position, and a row put in the middle shifts the numbers after it.
INSTANTIATE_TEST_SUITE_P(AccountLockSearchSync, PluralMessageTest, ::testing::ValuesIn(kCases));

// Every form that serves many counts shows the count, in plain digits, in every language.
TEST(PluralMessages, CountsAreWrittenWithoutGrouping) {
    // The same nine messages as the constants above. The list is kept by hand, so a new message
    // takes part in this check only once it is added here.
    const CountMessage all[] = {changesHaventBeenSent,
                                unsentChangesWillBe,
                                afterMinutes,
                                found,
                                syncedMinAgo,
                                syncedHAgo,
                                syncedDaysAgo,
                                changesToSend,
                                changesToPreviousAccount};
    for (const char *code : kLanguageCodes) {
        for (const CountMessage message : all) {
            // Zero is left out because its forms may show no number at all, and 1 because a
            // singular form need not serve many counts. 2, 5 and 22 reach different forms in the
            // Slavic languages, 1234 is the first here that grouping would change, and 1000000 has
            // a plural category of its own in some languages, French among them.
            for (const qint64 count : {2, 5, 22, 1234, 1000000}) {
                const QString text = message(code, count);
                // QString::number writes 1234 as "1234" whatever the locale, so a text with
                // "1,234" or "1 234" fails, as would one in other than ASCII digits. The loops go
                // on after a failure, and the message names the language and the count.
                EXPECT_TRUE(text.contains(QString::number(count)))
                    << code << " " << count << ": " << text.toStdString();
            }
        }
    }
}

// Both variants are asked for the same message where their words differ. If pt_BR fell back to the
// texts of pt, the first check would get "alterações por enviar" and fail.
TEST(PluralMessages, BrazilianPortugueseKeepsItsOwnForms) {
    EXPECT_EQ(sync("pt_BR")->changesToSend(2), u"2 mudanças para enviar"_qs);
    EXPECT_EQ(sync("pt")->changesToSend(2), u"2 alterações por enviar"_qs);
    EXPECT_EQ(sync("pt_BR")->syncedDaysAgo(3), u"Sincronizado há 3 dias"_qs);
    // The zero form is compared in both variants too, since it is a separate sentence and could be
    // missing from one of them alone.
    EXPECT_EQ(app("pt_BR")->changesToPreviousAccount(0),
              u"Nenhuma mudança da conta anterior espera para subir."_qs);
    EXPECT_EQ(app("pt")->changesToPreviousAccount(0),
              u"Nenhuma alteração da conta anterior aguarda envio."_qs);
    // Count 1 has to pick the singular "encontrada".
    EXPECT_EQ(app("pt_BR")->found(1), u"1 encontrada"_qs);
    // The singular reaches the verb and the pronoun: "se perde" and "recuperá-la" both refer to
    // one change.
    EXPECT_EQ(
        sync("pt_BR")->unsentChangesWillBe(1),
        u"1 mudança não enviada se perde e não dá para recuperá-la. O resto continua na sua conta."_qs);
}

} // namespace
