/*
 * Turns the stored preferences into one AppState and emits it to whoever follows the container.
 * add passes an event to its handler; a start first emits three of the event's values, and both
 * kinds of event end in loadAppPreferences, which reads the settings one after another and emits a
 * single loaded state. The language is settled before the time format and the week start, because
 * their fallbacks are derived from it.
 */
#include "app/settings/app_preferences_controller.h"

#include "app/l10n/app_locale.h"

#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "app/settings/startup_seeds.h"
#include "app/theme/theme_mode.h"
#include "core/log.h"

namespace qn {

ToolkitThemeMode resolveThemeMode(QnThemeMode setting, const QTime &localTime) {
    switch (setting) {
    case QnThemeMode::light:
        return ToolkitThemeMode::light;
    case QnThemeMode::dark:
        return ToolkitThemeMode::dark;
    case QnThemeMode::system:
        return ToolkitThemeMode::system;
    case QnThemeMode::scheduled:
        // Only the scheduled mode looks at localTime; the overload that also takes a brightness
        // decides, and its answer becomes light or dark, never system.
        return resolveThemeMode(setting, ThemeBrightness::light, localTime) ==
                       ThemeBrightness::light
                   ? ToolkitThemeMode::light
                   : ToolkitThemeMode::dark;
    }
    // Reached only by a value outside the four enumerators, since each case returns.
    return ToolkitThemeMode::system;
}

AppPreferencesController::AppPreferencesController(std::unique_ptr<SettingsStore> store, Now now,
                                                   SystemLanguage systemLanguage)
    : StateContainer<AppState>(AppState{})
    , m_store(std::move(store))
    , m_now(std::move(now))
    , m_systemLanguage(std::move(systemLanguage)) {
    // An empty std::function throws when called, so both callbacks get a default here and
    // loadAppPreferences can call them unchecked.
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTime(); };
    if (!m_systemLanguage)
        m_systemLanguage = [] {
            // The preferred locales win over the process locale name, and english is left when
            // neither maps to a language.
            if (auto fromList = languageFromLocaleList(systemPreferredLocales()))
                return *fromList;
            return languageFromPosixLocale(processLocaleName()).value_or(AppLanguages::english);
        };
}

AppPreferencesController::~AppPreferencesController() = default;

void AppPreferencesController::add(const AppEvent &event) {
    // After closing, an event is dropped before it reads a setting or emits a state.
    if (isClosed())
        return;
    std::visit(Overloaded{
                   [this](const AppStarted &e) { onAppStarted(e); },
                   [this](const AppRefreshRequested &) { onAppRefreshRequested(); },
               },
               event);
}

void AppPreferencesController::onAppStarted(const AppStarted &e) {
    // This early state leaves status untouched, so at the first start it is still initial while
    // the home view, time format and week start are already the event's.
    AppState first = state();
    first.homeView = e.homeView;
    first.timeFormat = e.timeFormat;
    first.weekFirstDay = e.weekFirstDay;
    emitState(first);
    // absentIsDefault stays false, so an absent theme mode, language, time format or week start
    // keeps the event's value.
    loadAppPreferences({e.themeMode, e.lightVariant, e.darkVariant, e.language, e.timeFormat,
                        e.weekFirstDay, e.fontFamily, e.homeView});
}

void AppPreferencesController::onAppRefreshRequested() {
    const AppState &s = state();
    // The fallbacks count only for a refresh that comes before any load, while these optionals are
    // still empty; afterwards the values in force are passed on. The final true sets
    // absentIsDefault.
    loadAppPreferences({s.themeModeSetting.value_or(QnThemeMode::system),
                        s.lightVariant.value_or(QnThemeVariant::standard),
                        s.darkVariant.value_or(QnThemeVariant::standard),
                        s.language.value_or(AppLanguages::english), s.timeFormat, s.weekFirstDay,
                        s.fontFamily.value_or(QnFontFamily::notoSans), s.homeView, true});
}

void AppPreferencesController::loadAppPreferences(Defaults d) {
    namespace k = settings_keys;
    namespace v = setting_values;
    AppState current = state();
    AppState next = current;

    // Each read has its own guard; a failure keeps the default (or, for the bars
    // and scrolling, the value already in force).
    auto guarded = [](auto &&read) {
        // Each read assigns its target last, so an exception leaves the earlier value in place and
        // the following settings are still read.
        try {
            read();
        } catch (const std::exception &e) {
            logText("app_bloc: falha ao ler uma preferência: ", QString::fromUtf8(e.what()));
        }
    };

    QnThemeMode themeMode = d.themeMode;
    guarded([&] {
        // An unknown stored value gives system at a start and at a refresh alike; only an absent
        // key is treated differently by the two.
        if (auto s = m_store->readSetting(k::themeMode))
            themeMode = themeModeFromStored(*s).value_or(QnThemeMode::system);
        else if (d.absentIsDefault)
            themeMode = QnThemeMode::system;
    });
    // A read that fails keeps the value in force; only an absent or unknown value
    // falls back to the standard one.
    QnThemeVariant light = d.lightVariant;
    guarded([&] {
        const auto s = m_store->readSetting(k::lightThemeVariant);
        light = s ? themeVariantFromStored(*s).value_or(QnThemeVariant::standard)
                  : QnThemeVariant::standard;
    });
    QnThemeVariant dark = d.darkVariant;
    guarded([&] {
        const auto s = m_store->readSetting(k::darkThemeVariant);
        dark = s ? themeVariantFromStored(*s).value_or(QnThemeVariant::standard)
                 : QnThemeVariant::standard;
    });
    AppLanguages language = d.language;
    guarded([&] {
        // Unlike the other settings, an unknown language name keeps the value passed in instead of
        // a fixed default.
        if (auto s = m_store->readSetting(k::appLanguage))
            language = tryAppLanguageFromName(*s).value_or(d.language);
        else if (d.absentIsDefault)
            language = m_systemLanguage();
    });
    // Must follow the language read. On a refresh with no stored format, a language that has just
    // changed brings its own default format along, while a failed read keeps timeDefault, the
    // format already in force.
    const TimeFormat timeDefault = d.timeFormat.value_or(defaultTimeFormat(language));
    TimeFormat timeFormat = timeDefault;
    guarded([&] {
        if (auto s = m_store->readSetting(k::timeFormat))
            timeFormat = timeFormatFromStored(*s).value_or(defaultTimeFormat(language));
        else if (d.absentIsDefault)
            timeFormat = defaultTimeFormat(language);
    });
    QnWeekFirstDay weekFirstDay = d.weekFirstDay.value_or(defaultWeekFirstDay(language));
    guarded([&] {
        // Same rule as the time format: unknown takes the language's default, absent does so only
        // on a refresh.
        if (auto s = m_store->readSetting(k::weekFirstDay))
            weekFirstDay = weekFirstDayFromStored(*s).value_or(defaultWeekFirstDay(language));
        else if (d.absentIsDefault)
            weekFirstDay = defaultWeekFirstDay(language);
    });
    QnFontFamily font = d.fontFamily;
    guarded([&] {
        const auto s = m_store->readSetting(k::fontFamily);
        font =
            s ? fontFamilyFromStored(*s).value_or(QnFontFamily::notoSans) : QnFontFamily::notoSans;
    });
    HomeView homeView = d.homeView;
    guarded([&] {
        // An absent key gives calendar even at a start: an event with timeline shows timeline in
        // the early state, then calendar in the loaded one. Only a failed read keeps the event's
        // value.
        const auto s = m_store->readSetting(k::homeView);
        homeView = s ? homeViewFromStored(*s).value_or(HomeView::calendar) : HomeView::calendar;
    });
    auto readBar = [&](ToolbarPrefs &bar, QLatin1StringView actions, QLatin1StringView hidden,
                       QLatin1StringView keep, QLatin1StringView order, QStringList defaults) {
        // The bar is filled in a local and assigned whole, so a failure in the fourth read doesn't
        // leave new actions beside an old menu order. The defaults serve the actions alone; the
        // other two lists fall back to empty.
        guarded([&] {
            ToolbarPrefs read;
            read.actions = v::decodeList(m_store->readSetting(actions), defaults);
            read.hidden = v::decodeList(m_store->readSetting(hidden), {});
            read.keepInMenu = v::decodeBool(m_store->readSetting(keep));
            read.menuOrder = v::decodeList(m_store->readSetting(order), {});
            bar = read;
        });
    };
    readBar(next.editorBar, k::editorBarActions, k::editorBarHidden, k::editorBarKeepInMenu,
            k::editorBarMenuOrder, {QStringLiteral("mood"), QStringLiteral("photo")});
    readBar(next.accountBar, k::accountBarActions, k::accountBarHidden, k::accountBarKeepInMenu,
            k::accountBarMenuOrder, {QStringLiteral("sync")});
    guarded([&] {
        const auto stored = m_store->readSetting(k::homeBarActions);
        const QStringList names =
            v::decodeList(stored, {QStringLiteral("search"), QStringLiteral("filter")});
        std::vector<HomeBarAction> actions;
        // Names that match no action are skipped and the stored order is kept: filter, unknown,
        // search becomes filter, search. If no name matches, the bar ends up empty.
        for (const QString &n : names) {
            if (auto a = enumFromName<HomeBarAction>(n, false))
                actions.push_back(*a);
        }
        next.homeBarActions = actions;
    });
    guarded([&] {
        // Both flags are replaced together or not at all.
        ScrollingPrefs scrolling;
        scrolling.hideFloatingButtons =
            v::decodeBool(m_store->readSetting(k::scrollingHideFloatingButtons));
        scrolling.hideAppBar = v::decodeBool(m_store->readSetting(k::scrollingHideAppBar));
        next.scrolling = scrolling;
    });

    // The state counts as loaded even when some reads failed.
    next.status = AppStateStatus::loaded;
    next.themeModeSetting = themeMode;
    // A scheduled mode is resolved for this moment only; themeModeSetting keeps the choice itself,
    // so that the next load can resolve it again.
    next.themeMode = resolveThemeMode(themeMode, m_now().time());
    next.lightVariant = light;
    next.darkVariant = dark;
    next.language = language;
    next.timeFormat = timeFormat;
    next.weekFirstDay = weekFirstDay;
    next.fontFamily = font;
    next.homeView = homeView;
    emitState(next);
}

} // namespace qn
