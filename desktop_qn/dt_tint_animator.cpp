/*
 * Fades a row's overlay from the colour on screen to the tint of its new state: retarget() freezes
 * the current blend as the start and runs a progress from 0 to 1, and colour() mixes the two ends
 * at that progress.
 */
#include "desktop_qn/dt_tint_animator.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_scope.h"

namespace qn {

QColor dtTintColour(DtTint tint, const ThemePalette &palette) {
    switch (tint) {
    case DtTint::hover:
        return hoverTint(palette);
    case DtTint::pressed:
        return pressedTint(palette);
    case DtTint::selected:
        return selectedTint(palette);
    case DtTint::none:
        break;
    }
    return QColor(0, 0, 0, 0);
}

// Progress starts finished, so colour() gives the plain target tint until the first retarget().
DtTintAnimator::DtTintAnimator(QWidget *owner)
    : m_owner(owner)
    , m_from(0, 0, 0, 0)
    , m_progress(owner, 1.0) {}

void DtTintAnimator::retarget(DtTint tint, int durationMs) {
    if (tint == m_target)
        return;
    // Read before the target and the progress change, as colour() depends on both; a retarget in
    // mid-fade then goes on from the half-blended colour without a jump.
    m_from = colour(themePaletteOf(m_owner));
    m_target = tint;
    m_progress.jumpTo(0.0);
    m_progress.animateTo(1.0, durationMs);
}

void DtTintAnimator::finish() {
    m_progress.jumpTo(1.0);
}

QColor DtTintAnimator::colour(const ThemePalette &palette) const {
    const QColor to = dtTintColour(m_target, palette);
    const double t = m_progress.value();
    if (t >= 1.0)
        return to;
    // A transparent end keeps the other end's hue, so a fade never darkens.
    QColor from = m_from;
    QColor target = to;
    if (from.alpha() == 0)
        from = withAlpha(target, 0.0);
    if (target.alpha() == 0)
        target = withAlpha(from, 0.0);
    return lerpColour(from, target, t);
}

} // namespace qn
