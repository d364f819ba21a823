/*
 * Turns stored texts into the typed values the first frame needs, with a fallback for each. Every
 * setting goes through the same path: read from the store, parse to an enum member, and use the
 * default if the text is absent or unknown. Reads are grouped in separate try blocks, so a failure
 * in one group is logged and the next group still runs. The language is settled from the locales
 * before the stored choice is considered.
 */
#include "app/settings/startup_seeds.h"

#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "core/log.h"

namespace qn {
namespace {

// "a.b.dark" gives "dark", text without a dot comes back whole, and "dark." gives an empty view.
// The result points into the caller's text and must not outlive it.
QStringView afterLastDot(QStringView text) {
    const qsizetype dot = text.lastIndexOf(u'.');
    return dot < 0 ? text : text.mid(dot + 1);
}

// Absent and unrecognised text both end in the fallback. A failing read throws while the argument
// is being evaluated, before this function runs, so the caller's try block has to handle it.
template <class T, class Fn>
T orDefault(const std::optional<QString> &stored, Fn parse, T fallback) {
    if (!stored)
        return fallback;
    if (auto v = parse(QStringView(*stored)))
        return *v;
    return fallback;
}

} // namespace

std::optional<QnThemeMode> themeModeFromStored(QStringView text) {
    return qnThemeModeFromName(afterLastDot(text));
}
std::optional<QnThemeVariant> themeVariantFromStored(QStringView text) {
    return qnThemeVariantFromName(afterLastDot(text));
}
std::optional<QnFontFamily> fontFamilyFromStored(QStringView text) {
    return qnFontFamilyFromName(afterLastDot(text));
}
std::optional<TimeFormat> timeFormatFromStored(QStringView text) {
    return enumFromName<TimeFormat>(text);
}
std::optional<QnWeekFirstDay> weekFirstDayFromStored(QStringView text) {
    // Without the cut, a prefixed text such as "x.monday" is looked up as it stands.
    return enumFromName<QnWeekFirstDay>(text, /*cutAtDot=*/false);
}
std::optional<HomeView> homeViewFromStored(QStringView text) {
    return enumFromName<HomeView>(text);
}

TimeFormat defaultTimeFormat(AppLanguages language) {
    return language == AppLanguages::english ? TimeFormat::half : TimeFormat::full;
}

QnWeekFirstDay defaultWeekFirstDay(AppLanguages language) {
    switch (language) {
    case AppLanguages::brazillianPortuguese:
    case AppLanguages::english:
    case AppLanguages::japanese:
        return QnWeekFirstDay::sunday;
    // A language added to the enum later starts the week on Monday unless it is listed above.
    default:
        return QnWeekFirstDay::monday;
    }
}

QnFontFamily readStartupFontFamily(SettingsStore &store) {
    try {
        return orDefault(store.readSetting(settings_keys::fontFamily), fontFamilyFromStored,
                         QnFontFamily::notoSans);
    } catch (const std::exception &e) {
        logError("sementes: falha ao ler a fonte: ", e);
        return QnFontFamily::notoSans;
    }
}

StartupSeeds readStartupSeeds(SettingsStore &store, const QStringList &preferredLocales,
                              const QString &processLocale,
                              std::optional<QnFontFamily> fontFamily) {
    namespace k = settings_keys;
    StartupSeeds seeds;
    try {
        seeds.themeMode =
            orDefault(store.readSetting(k::themeMode), themeModeFromStored, QnThemeMode::system);
    } catch (const std::exception &e) {
        seeds.themeMode = QnThemeMode::system;
        logError("sementes: falha ao ler o tema: ", e);
    }
    try {
        // One try block covers both variants, so when the light read throws, the dark one is not
        // attempted.
        seeds.lightVariant = orDefault(store.readSetting(k::lightThemeVariant),
                                       themeVariantFromStored, QnThemeVariant::standard);
        seeds.darkVariant = orDefault(store.readSetting(k::darkThemeVariant),
                                      themeVariantFromStored, QnThemeVariant::standard);
    } catch (const std::exception &e) {
        // A failed light read leaves both standard; a failed dark read keeps the light.
        seeds.darkVariant = QnThemeVariant::standard;
        logError("sementes: falha ao ler as variantes do tema: ", e);
    }
    // A family read earlier is used as given, without a second read. The other path needs no try
    // here because readStartupFontFamily catches its own failures.
    seeds.fontFamily = fontFamily ? *fontFamily : readStartupFontFamily(store);

    // Later sources win: English, then the process locale, which is consulted only when the
    // preferred list gives nothing, and last the stored name. An unknown stored name or a failed
    // read keeps the language found so far.
    AppLanguages language = AppLanguages::english;
    if (auto fromList = languageFromLocaleList(preferredLocales))
        language = *fromList;
    else if (auto fromProcess = languageFromPosixLocale(processLocale))
        language = *fromProcess;
    try {
        if (auto stored = store.readSetting(k::appLanguage)) {
            if (auto member = tryAppLanguageFromName(*stored))
                language = *member;
        }
    } catch (const std::exception &e) {
        logError("sementes: falha ao ler o idioma: ", e);
    }
    seeds.language = language;

    // These two stay empty when missing or unknown, so that a default can be chosen by language
    // later. If the time format read throws, the weekday is not read; if the weekday read throws,
    // the time format already read is kept.
    try {
        if (auto stored = store.readSetting(k::timeFormat))
            seeds.timeFormat = timeFormatFromStored(*stored);
        if (auto stored = store.readSetting(k::weekFirstDay))
            seeds.weekFirstDay = weekFirstDayFromStored(*stored);
    } catch (const std::exception &e) {
        seeds.weekFirstDay.reset();
        logError("sementes: falha ao ler os formatos: ", e);
    }
    try {
        seeds.homeView =
            orDefault(store.readSetting(k::homeView), homeViewFromStored, HomeView::calendar);
    } catch (const std::exception &e) {
        seeds.homeView = HomeView::calendar;
        logError("sementes: falha ao ler a tela inicial: ", e);
    }
    return seeds;
}

} // namespace qn
