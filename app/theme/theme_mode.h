#pragma once

#include "app/theme/theme_enums.h"

#include <QTime>

namespace qn {

enum class ThemeBrightness { light, dark };

// light and dark give themselves; system gives the system's choice; scheduled
// gives light from 08:00 up to (not including) 18:00 local time, else dark.
ThemeBrightness resolveThemeMode(QnThemeMode mode, ThemeBrightness systemBrightness,
                                 QTime localTime);
// The same with the system's brightness read from the Qt palette and the
// current local time.
ThemeBrightness resolveThemeMode(QnThemeMode mode);
// The system's brightness as Qt reports it (the platform palette's window).
ThemeBrightness systemBrightness();

} // namespace qn
