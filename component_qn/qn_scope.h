#pragma once

#include "component_qn/component_settings.h"
#include "component_qn/theme_palette.h"

#include <QEvent>
#include <QWidget>
#include <optional>

namespace qn {

// Sent (not posted) to every widget under a scope whose values changed, and to
// every widget when the app-wide values change. Controls jump their
// animations to the end: a theme change never animates.
inline const QEvent::Type kQnScopeChangedEvent = static_cast<QEvent::Type>(QEvent::User + 0x5c0);

// A container that places palette, kit configuration and media flags above
// its descendants; the nearest scope up the parent chain answers each value
// it holds, the app-wide values answer the rest.
class QnScope : public QWidget {
    Q_OBJECT
public:
    explicit QnScope(QWidget *parent = nullptr);

    void setThemePalette(std::optional<ThemePalette> palette);
    void setComponentSettings(std::optional<ComponentSettings> settings);
    void setMotionReduced(std::optional<bool> reduced);

    const std::optional<ThemePalette> &scopedPalette() const { return m_palette; }
    const std::optional<ComponentSettings> &scopedComponentSettings() const { return m_settings; }
    const std::optional<bool> &scopedMotionReduced() const { return m_motionReduced; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void broadcast();
    std::optional<ThemePalette> m_palette;
    std::optional<ComponentSettings> m_settings;
    std::optional<bool> m_motionReduced;
};

// App-wide values, used where no scope above a widget holds one. The theme code
// of the application fills them on every root build.
void setCurrentPalettes(const ThemePalette &light, const ThemePalette &dark);
const ThemePalette &currentLightPalette();
const ThemePalette &currentDarkPalette();
// The app-wide palette in force; none until the theme code installs one, when
// the current light or dark palette is taken by the Qt palette's brightness.
void setAppPalette(std::optional<ThemePalette> palette);
void setAppComponentSettings(const ComponentSettings &settings);
void setAppMotionReduced(bool reduced);

// The palette of a widget: its nearest scope's, else the app palette, else the
// current light or dark palette by the brightness of the widget's Qt palette.
const ThemePalette &themePaletteOf(const QWidget *widget);
// The kit configuration; the default value when nothing is placed.
ComponentSettings componentSettingsOf(const QWidget *widget);
bool isMotionReduced(const QWidget *widget);
// Zero when motion is reduced, ms otherwise.
int motionDuration(const QWidget *widget, int ms);

// Tells every widget under root (and root) that its scope changed.
void broadcastScopeChange(QWidget *root);

} // namespace qn
