#pragma once

#include "component_qn/theme_palette.h"
#include "desktop_qn/dt_animated_value.h"

#include <QColor>

namespace qn {

// The overlay a row shows for its interaction state.
enum class DtTint { none, hover, pressed, selected };

QColor dtTintColour(DtTint tint, const ThemePalette &palette);

// Animates a row's background from the colour on screen to the tint of its
// new state. The target is kept as a tint, not a colour, so a theme change
// shows the new palette at once (finish() jumps to it).
class DtTintAnimator {
public:
    explicit DtTintAnimator(QWidget *owner);

    void retarget(DtTint tint, int durationMs);
    void finish();
    DtTint target() const { return m_target; }
    QColor colour(const ThemePalette &palette) const;

private:
    QWidget *m_owner;
    QColor m_from;
    DtTint m_target = DtTint::none;
    DtAnimatedValue m_progress;
};

} // namespace qn
