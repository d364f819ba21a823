#pragma once

#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_state_animator.h"

namespace qn {

class DtFocusHalo;

// An on/off filter chip.
class DtFilterChip : public DtInteractive {
    Q_OBJECT
public:
    DtFilterChip(const QString &label, bool selected, std::function<void(bool)> onChanged,
                 QWidget *parent = nullptr);

    void setChipSelected(bool selected);
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    double borderWidth() const;
    QColor borderColour() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override;
    void onScopeChanged() override;

private:
    QString m_label;
    std::function<void(bool)> m_onChanged;
    DtStateAnimator m_anim;
    // A selected chip's border is the ring's colour: its ring goes outside.
    DtFocusHalo *m_halo = nullptr;
};

} // namespace qn
