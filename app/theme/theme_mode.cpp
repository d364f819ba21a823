#include "app/theme/theme_mode.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStyle>

namespace qn {

ThemeBrightness resolveThemeMode(QnThemeMode mode, ThemeBrightness system, QTime localTime) {
    switch (mode) {
    case QnThemeMode::light:
        return ThemeBrightness::light;
    case QnThemeMode::dark:
        return ThemeBrightness::dark;
    case QnThemeMode::system:
        return system;
    case QnThemeMode::scheduled:
        break;
    }
    const int hour = localTime.hour();
    return hour >= 8 && hour < 18 ? ThemeBrightness::light : ThemeBrightness::dark;
}

ThemeBrightness systemBrightness() {
    // Qt 6.4 has no colour-scheme hint; the platform palette carries the
    // desktop's choice. It is kept from before our own palette replaced it.
    static const QPalette platform = QGuiApplication::palette();
    return platform.color(QPalette::Window).lightnessF() < 0.5 ? ThemeBrightness::dark
                                                               : ThemeBrightness::light;
}

ThemeBrightness resolveThemeMode(QnThemeMode mode) {
    return resolveThemeMode(mode, systemBrightness(), QTime::currentTime());
}

} // namespace qn
