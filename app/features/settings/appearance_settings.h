#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/l10n/app_languages.h"
#include "app/settings/app_enums.h"
#include "app/theme/theme_enums.h"
#include "component_qn/qn_font_family.h"

namespace qn {

struct AppState;
class SettingsStore;

// What the appearance section edits.
struct AppearanceSettings {
    QnThemeMode themeMode = QnThemeMode::system;
    QnThemeVariant lightVariant = QnThemeVariant::standard;
    QnThemeVariant darkVariant = QnThemeVariant::standard;
    AppLanguages language = AppLanguages::english;
    QnFontFamily fontFamily = QnFontFamily::notoSans;
    TimeFormat timeFormat = TimeFormat::full;
    std::optional<QnWeekFirstDay> weekFirstDay;
    friend bool operator==(const AppearanceSettings &, const AppearanceSettings &) = default;
};

// The two palette slots whose variant the section edits.
enum class PaletteSlot { light, dark };
QString paletteSlotName(PaletteSlot slot);

// From the preferences in force; a language the state lacks comes from the
// dialog's locale, else English.
AppearanceSettings loadAppearanceSettings(const AppState &state, const LocaleId &dialogLocale);
// Writes only the fields that changed, in the order theme_mode, light_theme_variant,
// dark_theme_variant, app_language, font_family, time_format, week_first_day. A
// failing write ends it; the writes before stay.
QCoro::Task<> applyAppearanceSettings(SettingsStore *store, AppearanceSettings old,
                                      AppearanceSettings next);

// The slots a theme mode shows: light, dark, or both, light first.
std::vector<PaletteSlot> paletteSlotsFor(QnThemeMode mode);
// The variants a slot offers, in their order.
std::vector<QnThemeVariant> paletteSlotVariants(PaletteSlot slot);

// The font sample's sentence in a language.
QString fontSampleSentence(AppLanguages language);
// The clock format's example: 14:00 on 13 November 2026 in that format.
QString timeFormatExample(TimeFormat format, const QString &localeName);
// The start and end of the scheduled light period in the locale's hour and minute.
std::pair<QString, QString> scheduledLightPeriod(const QString &localeName);

} // namespace qn
