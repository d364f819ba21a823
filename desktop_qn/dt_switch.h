/*
 * Declares a switch that reports the value a tap asks for and leaves it to the owner to accept it
 * by calling setValue().
 */
#pragma once

#include "component_qn/qn_switch.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_state_animator.h"

namespace qn {

// The kit's switch: the component switch drawing inside a toggle frame. The
// label is for assistive technology only.
class DtSwitch : public DtInteractive {
    Q_OBJECT
public:
    DtSwitch(bool value, std::function<void(bool)> onChanged, const QString &label,
             QWidget *parent = nullptr);

    // Does not call the callback, so the owner may call this from inside it without starting a
    // loop.
    void setValue(bool value);
    bool value() const { return m_value; }
    // An empty function disables the switch and dims its drawing.
    void setOnChanged(std::function<void(bool)> onChanged);
    QnSwitch *drawing() const { return m_switch; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override;
    void onScopeChanged() override { m_anim.finish(); }
    void resizeEvent(QResizeEvent *) override;

private:
    // The last accepted value, which a tap reports negated.
    bool m_value;
    std::function<void(bool)> m_onChanged;
    QnSwitch *m_switch;
    DtStateAnimator m_anim;
};

} // namespace qn
