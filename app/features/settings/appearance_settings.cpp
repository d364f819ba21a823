/*
 * Turns the stored preferences into an editable appearance value, writes changed fields back, and
 * supplies the lists and sample texts that go with them. Loading fills gaps with defaults, except
 * for the first weekday, which may stay empty. Applying compares two such values field by field,
 * so a default that was filled in on loading is not stored as long as it is the same in both.
 */
#include "app/features/settings/appearance_settings.h"

#include "app/settings/app_preferences_controller.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "l10n_runtime/date_format.h"

namespace qn {

namespace k = settings_keys;

QString paletteSlotName(PaletteSlot slot) {
    return slot == PaletteSlot::light ? QStringLiteral("light") : QStringLiteral("dark");
}

AppearanceSettings loadAppearanceSettings(const AppState &state, const LocaleId &dialogLocale) {
    AppearanceSettings a;
    a.themeMode = state.themeModeSetting.value_or(QnThemeMode::system);
    a.lightVariant = state.lightVariant.value_or(QnThemeVariant::standard);
    a.darkVariant = state.darkVariant.value_or(QnThemeVariant::standard);
    a.language = state.language ? *state.language
                                : languageFromLocale(dialogLocale).value_or(AppLanguages::english);
    a.fontFamily = state.fontFamily.value_or(QnFontFamily::notoSans);
    a.timeFormat = state.timeFormat.value_or(TimeFormat::full);
    // Stays optional, so that a weekday nobody chose can be told from a chosen one.
    a.weekFirstDay = state.weekFirstDay;
    return a;
}

// Both values are taken by copy because the coroutine suspends at its writes and a reference could
// dangle by then. The store is a bare pointer and has to live until the task ends. If just
// darkVariant and timeFormat differ, two writes run, the variant first.
QCoro::Task<> applyAppearanceSettings(SettingsStore *store, AppearanceSettings old,
                                      AppearanceSettings next) {
    if (next.themeMode != old.themeMode)
        co_await store->writeSetting(QString(k::themeMode), qnThemeModeName(next.themeMode));
    if (next.lightVariant != old.lightVariant)
        co_await store->writeSetting(QString(k::lightThemeVariant),
                                     qnThemeVariantName(next.lightVariant));
    if (next.darkVariant != old.darkVariant)
        co_await store->writeSetting(QString(k::darkThemeVariant),
                                     qnThemeVariantName(next.darkVariant));
    if (next.language != old.language)
        co_await store->writeSetting(QString(k::appLanguage), appLanguageName(next.language));
    if (next.fontFamily != old.fontFamily)
        co_await store->writeSetting(QString(k::fontFamily), qnFontFamilyName(next.fontFamily));
    if (next.timeFormat != old.timeFormat)
        co_await store->writeSetting(QString(k::timeFormat), enumName(next.timeFormat));
    // The second test guards the dereference below: without a weekday there is no name to write,
    // and the stored one is left as it is.
    if (next.weekFirstDay != old.weekFirstDay && next.weekFirstDay)
        co_await store->writeSetting(QString(k::weekFirstDay), enumName(*next.weekFirstDay));
}

std::vector<PaletteSlot> paletteSlotsFor(QnThemeMode mode) {
    switch (mode) {
    case QnThemeMode::light:
        return {PaletteSlot::light};
    case QnThemeMode::dark:
        return {PaletteSlot::dark};
    // These two modes can turn out light or dark, so they leave the switch and get both slots.
    case QnThemeMode::system:
    case QnThemeMode::scheduled:
        break;
    }
    return {PaletteSlot::light, PaletteSlot::dark};
}

std::vector<QnThemeVariant> paletteSlotVariants(PaletteSlot slot) {
    std::vector<QnThemeVariant> out;
    // Filtering keeps the order of allThemeVariants(). A variant that met both predicates would be
    // offered in both slots.
    for (QnThemeVariant v : allThemeVariants())
        if (slot == PaletteSlot::light ? isLightThemeVariant(v) : isDarkThemeVariant(v))
            out.push_back(v);
    return out;
}

QString fontSampleSentence(AppLanguages language) {
    switch (language) {
    case AppLanguages::portuguese:
    case AppLanguages::brazillianPortuguese:
        return QStringLiteral("A raposa marrom pula sobre o cachorro preguiçoso.");
    case AppLanguages::english:
        return QStringLiteral("The quick brown fox jumps over the lazy dog.");
    case AppLanguages::french:
        return QStringLiteral("Le renard brun rapide saute par-dessus le chien paresseux.");
    case AppLanguages::spanish:
        return QStringLiteral("El veloz zorro marrón salta sobre el perro perezoso.");
    case AppLanguages::deutsch:
        return QStringLiteral("Der schnelle braune Fuchs springt über den faulen Hund.");
    case AppLanguages::esperanto:
        // This short phrase holds the six accented letters of Esperanto, which a font may lack.
        return QStringLiteral("Eĥoŝanĝo ĉiuĵaŭde.");
    case AppLanguages::italian:
        return QStringLiteral("La rapida volpe marrone salta sopra il cane pigro.");
    case AppLanguages::dutch:
        return QStringLiteral("De snelle bruine vos springt over de luie hond.");
    case AppLanguages::turkish:
        return QStringLiteral("Hızlı kahverengi tilki tembel köpeğin üstünden atlar.");
    case AppLanguages::finnish:
        return QStringLiteral("Nopea ruskea kettu hyppää laiskan koiran yli.");
    case AppLanguages::polish:
        return QStringLiteral("Szybki brązowy lis przeskakuje nad leniwym psem.");
    case AppLanguages::russian:
        return QStringLiteral("Быстрая коричневая лиса прыгает через ленивую собаку.");
    case AppLanguages::ukrainian:
        return QStringLiteral("Швидка бура лисиця перестрибує через ледачого пса.");
    case AppLanguages::japanese:
        // The opening of the Iroha, a poem that uses each kana once. It is all hiragana, so it
        // shows no kanji.
        return QStringLiteral("いろはにほへと ちりぬるを わかよたれそ つねならむ");
    }
    return {};
}

QString timeFormatExample(TimeFormat format, const QString &localeName) {
    // An afternoon hour makes the two patterns differ: HH:mm gives 14:00, while hh:mm a gives
    // 02:00 with the locale's day-period marker.
    const QDateTime sample(QDate(2026, 11, 13), QTime(14, 0), Qt::UTC);
    return formatDatePattern(
        sample, format == TimeFormat::full ? QStringLiteral("HH:mm") : QStringLiteral("hh:mm a"),
        dateLocaleName(localeName));
}

std::pair<QString, QString> scheduledLightPeriod(const QString &localeName) {
    const QString locale = dateLocaleName(localeName);
    // The date merely carries the times; the skeleton below formats hour and minute. In it, j lets
    // the locale choose the clock, so 18:00 reads 6:00 PM in American English and 18:00 in German.
    const QDate day(2000, 1, 1);
    return {
        formatDateSkeleton(QDateTime(day, QTime(8, 0), Qt::UTC), QStringLiteral("jm"), locale),
        formatDateSkeleton(QDateTime(day, QTime(18, 0), Qt::UTC), QStringLiteral("jm"), locale)};
}

} // namespace qn
