#pragma once

#include "component_qn/theme_palette.h"
#include "desktop_qn/dt_animated_value.h"
#include "desktop_qn/dt_interactive.h"

class QPainter;
class QRectF;

namespace qn {

// The animated weights (0..1) of a surface's hovered, pressed, selected and
// focused states, eased over motionDuration(120 ms). Colours are computed
// from the palette at paint time, so a theme change shows at once.
class DtStateAnimator {
public:
    explicit DtStateAnimator(QWidget *owner, int durationMs = 120);

    void sync(DtInteractionStates states);
    // Jumps every weight to its target.
    void finish();

    double hovered() const { return m_hovered.value(); }
    double pressed() const { return m_pressed.value(); }
    double selected() const { return m_selected.value(); }
    double focused() const { return m_focused.value(); }

private:
    QWidget *m_owner;
    int m_durationMs;
    DtAnimatedValue m_hovered;
    DtAnimatedValue m_pressed;
    DtAnimatedValue m_selected;
    DtAnimatedValue m_focused;
};

// Paints the state tints over box as rounded rectangles, weighted by the animator, pressed
// over selected over hovered; leaves the painter without a pen.
void paintStateTints(QPainter &p, const QRectF &box, double radius, const ThemePalette &palette,
                     const DtStateAnimator &anim);

} // namespace qn
