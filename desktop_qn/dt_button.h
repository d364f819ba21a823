#pragma once

#include "component_qn/qn_icons.h"
#include "desktop_qn/dt_button_kind.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_state_animator.h"

#include <optional>

namespace qn {

class DtFocusHalo;

// A text button in three kinds. A default button is drawn as primary
// whatever its kind.
class DtButton : public DtInteractive {
    Q_OBJECT
public:
    DtButton(DtButtonKind kind, const QString &label, QWidget *parent = nullptr);
    ~DtButton() override;

    void setLabel(const QString &label);
    void setKind(DtButtonKind kind);
    void setIsDefault(bool isDefault);
    void setIcon(std::optional<QnIcons> icon);
    // Absent: disabled.
    void setOnPressed(std::function<void()> onPressed) { setOnTap(std::move(onPressed)); }

    QString label() const { return m_label; }
    DtButtonKind effectiveKind() const { return m_isDefault ? DtButtonKind::primary : m_kind; }
    bool isDefault() const { return m_isDefault; }
    QColor backgroundColour() const;
    QColor foregroundColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override;
    void onScopeChanged() override {
        m_anim.finish();
        syncHalo();
    }

private:
    // Whether the ring goes outside the button: where it would vanish into
    // the fill (the accent ring on a primary or default button).
    bool ringOutside() const;
    void syncHalo();
    double contentOpacity() const;
    DtButtonKind m_kind;
    QString m_label;
    bool m_isDefault = false;
    std::optional<QnIcons> m_icon;
    DtStateAnimator m_anim;
    DtFocusHalo *m_halo = nullptr;
};

} // namespace qn
