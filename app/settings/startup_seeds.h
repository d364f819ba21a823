#pragma once

#include <QStringList>
#include <optional>

#include "app/l10n/app_languages.h"
#include "app/settings/app_enums.h"
#include "app/theme/theme_enums.h"
#include "component_qn/qn_font_family.h"

namespace qn {

class SettingsStore;

// The settings the first frame needs, read before it is drawn.
struct StartupSeeds {
    QnThemeMode themeMode = QnThemeMode::system;
    AppLanguages language = AppLanguages::english;
    QnThemeVariant lightVariant = QnThemeVariant::standard;
    QnThemeVariant darkVariant = QnThemeVariant::standard;
    QnFontFamily fontFamily = QnFontFamily::notoSans;
    std::optional<TimeFormat> timeFormat;
    std::optional<QnWeekFirstDay> weekFirstDay;
    HomeView homeView = HomeView::calendar;
    friend bool operator==(const StartupSeeds &, const StartupSeeds &) = default;
};

// Never fails: each seed that cannot be read falls back and logs its own line. The font
// family can be read first of all, alone, as the fonts' load waits for nothing else, and
// given to the rest.
QnFontFamily readStartupFontFamily(SettingsStore &store);
StartupSeeds readStartupSeeds(SettingsStore &store, const QStringList &preferredLocales,
                              const QString &processLocale,
                              std::optional<QnFontFamily> fontFamily = std::nullopt);

// The language defaults used wherever a time format or first weekday is missing.
TimeFormat defaultTimeFormat(AppLanguages language);
QnWeekFirstDay defaultWeekFirstDay(AppLanguages language);

// Member lookups by stored text: the part after the last "." counts, except where
// a key is compared whole (week_first_day, home bar actions).
std::optional<QnThemeMode> themeModeFromStored(QStringView text);
std::optional<QnThemeVariant> themeVariantFromStored(QStringView text);
std::optional<QnFontFamily> fontFamilyFromStored(QStringView text);
std::optional<TimeFormat> timeFormatFromStored(QStringView text);
std::optional<QnWeekFirstDay> weekFirstDayFromStored(QStringView text);
std::optional<HomeView> homeViewFromStored(QStringView text);

} // namespace qn
