#pragma once

#include <QDateTime>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "app/l10n/app_languages.h"
#include "app/settings/app_enums.h"
#include "app/theme/theme_enums.h"
#include "component_qn/qn_font_family.h"
#include "core/state_container.h"

namespace qn {

class SettingsStore;

// The toolkit's own theme mode, after a scheduled mode is resolved.
enum class ToolkitThemeMode { system, light, dark };

enum class AppStateStatus { initial, loaded };

struct ScrollingPrefs {
    bool hideFloatingButtons = false;
    bool hideAppBar = false;
    friend bool operator==(const ScrollingPrefs &, const ScrollingPrefs &) = default;
};

struct ToolbarPrefs {
    QStringList actions;
    QStringList hidden;
    bool keepInMenu = false;
    QStringList menuOrder;
    friend bool operator==(const ToolbarPrefs &, const ToolbarPrefs &) = default;
};

struct AppState {
    AppStateStatus status = AppStateStatus::initial;
    std::optional<ToolkitThemeMode> themeMode;
    std::optional<QnThemeMode> themeModeSetting;
    std::optional<QnThemeVariant> lightVariant;
    std::optional<QnThemeVariant> darkVariant;
    std::optional<AppLanguages> language;
    std::optional<TimeFormat> timeFormat;
    QnWeekFirstDay weekFirstDay = QnWeekFirstDay::sunday;
    std::optional<QnFontFamily> fontFamily;
    HomeView homeView = HomeView::calendar;
    ScrollingPrefs scrolling;
    ToolbarPrefs editorBar{{QStringLiteral("mood"), QStringLiteral("photo")}, {}, false, {}};
    ToolbarPrefs accountBar{{QStringLiteral("sync")}, {}, false, {}};
    std::vector<HomeBarAction> homeBarActions{HomeBarAction::search, HomeBarAction::filter};
    friend bool operator==(const AppState &, const AppState &) = default;
};

struct AppStarted {
    QnThemeMode themeMode;
    AppLanguages language;
    QnThemeVariant lightVariant;
    QnThemeVariant darkVariant;
    TimeFormat timeFormat;
    QnWeekFirstDay weekFirstDay;
    QnFontFamily fontFamily;
    HomeView homeView;
};
struct AppRefreshRequested {};
using AppEvent = std::variant<AppStarted, AppRefreshRequested>;

// scheduled is light from 08:00 to 17:59 and dark otherwise.
ToolkitThemeMode resolveThemeMode(QnThemeMode setting, const QTime &localTime);

// The preferences every screen reads, re-read from the settings on request.
class AppPreferencesController : public StateContainer<AppState> {
public:
    using Now = std::function<QDateTime()>;
    // The language of the system's own locales, for an app_language that is absent.
    using SystemLanguage = std::function<AppLanguages()>;
    explicit AppPreferencesController(std::unique_ptr<SettingsStore> store, Now now = {},
                                      SystemLanguage systemLanguage = {});
    ~AppPreferencesController() override;

    void add(const AppEvent &event);

private:
    // The values a read that fails keeps. A key that is absent takes the start-up
    // default instead when absentIsDefault is set (a refresh), so a setting another
    // device removed takes effect at once.
    struct Defaults {
        QnThemeMode themeMode;
        QnThemeVariant lightVariant;
        QnThemeVariant darkVariant;
        AppLanguages language;
        std::optional<TimeFormat> timeFormat;
        std::optional<QnWeekFirstDay> weekFirstDay;
        QnFontFamily fontFamily;
        HomeView homeView;
        bool absentIsDefault = false;
    };
    void onAppStarted(const AppStarted &event);
    void onAppRefreshRequested();
    void loadAppPreferences(Defaults defaults);

    std::unique_ptr<SettingsStore> m_store;
    Now m_now;
    SystemLanguage m_systemLanguage;
};

} // namespace qn
