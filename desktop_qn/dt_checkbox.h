#pragma once

#include "desktop_qn/dt_animated_value.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_state_animator.h"

namespace qn {

// A check box with an optional label of up to two lines. Without onChanged
// it is disabled: the box at 35 % opacity, the label in secondaryText.
class DtCheckbox : public DtInteractive {
    Q_OBJECT
public:
    DtCheckbox(bool value, std::function<void(bool)> onChanged, const QString &label = {},
               QWidget *parent = nullptr);

    void setValue(bool value);
    bool value() const { return m_value; }
    void setOnChanged(std::function<void(bool)> onChanged);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return !m_label.isEmpty(); }
    int heightForWidth(int width) const override;

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override { m_anim.sync(states); }
    void onScopeChanged() override {
        m_anim.finish();
        m_check.finish();
    }

private:
    QRectF labelRect(int width) const;
    bool m_value;
    std::function<void(bool)> m_onChanged;
    QString m_label;
    DtStateAnimator m_anim;
    DtAnimatedValue m_check;
};

} // namespace qn
