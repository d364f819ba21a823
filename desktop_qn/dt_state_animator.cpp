/*
 * Keeps an animated weight for each interaction state and turns three of them into layered tints.
 * sync() sends the weights towards 1 or 0 when the states change, and paintStateTints() reads how
 * far they have come. It does not draw the focused weight, which is left to the calling widget.
 */
#include "desktop_qn/dt_state_animator.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"

#include <QPainter>
#include <utility>

namespace qn {

DtStateAnimator::DtStateAnimator(QWidget *owner, int durationMs)
    : m_owner(owner)
    , m_durationMs(durationMs)
    , m_hovered(owner)
    , m_pressed(owner)
    , m_selected(owner)
    , m_focused(owner) {}

void DtStateAnimator::sync(DtInteractionStates states) {
    // Asked for again on each sync, so a changed motion setting applies from the next state
    // change.
    const int ms = motionDuration(m_owner, m_durationMs);
    m_hovered.animateTo(states.testFlag(DtInteractionState::hovered) ? 1.0 : 0.0, ms);
    m_pressed.animateTo(states.testFlag(DtInteractionState::pressed) ? 1.0 : 0.0, ms);
    m_selected.animateTo(states.testFlag(DtInteractionState::selected) ? 1.0 : 0.0, ms);
    // The ring appears and goes at once: it marks where the keys act.
    m_focused.jumpTo(states.testFlag(DtInteractionState::focused) ? 1.0 : 0.0);
}

void DtStateAnimator::finish() {
    m_hovered.finish();
    m_pressed.finish();
    m_selected.finish();
    m_focused.finish();
}

void paintStateTints(QPainter &p, const QRectF &box, double radius, const ThemePalette &palette,
                     const DtStateAnimator &anim) {
    p.setPen(Qt::NoPen);
    const double press = anim.pressed();
    // A stronger state takes weight from the weaker ones, so the tints cross-fade instead of
    // adding up. With pressed 0.25, selected 0.5 and hovered 1, select is 0.5 * 0.75 = 0.375 and
    // hover is 1 * 0.75 * 0.5 = 0.375.
    const double select = anim.selected() * (1.0 - press);
    const double hover = anim.hovered() * (1.0 - press) * (1.0 - anim.selected());
    for (auto [colour, weight] :
         {std::pair{hoverTint(palette), hover}, std::pair{selectedTint(palette), select},
          std::pair{pressedTint(palette), press}}) {
        if (weight <= 0.0)
            continue;
        QColor c = colour;
        // Scales the tint's own alpha, so a translucent tint never gets stronger than the palette
        // made it.
        c.setAlphaF(static_cast<float>(colour.alphaF() * weight));
        p.setBrush(c);
        p.drawRoundedRect(box, radius, radius);
    }
}

} // namespace qn
