#pragma once

#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_settings_section.h"
#include "desktop_qn/dt_tint_animator.h"

namespace qn {

// A section row of the settings dialog's section list. A disabled section
// ignores clicks, shows no hover, draws in secondaryText and tells its
// reason in a tooltip and to assistive technology.
class DtNavItem : public DtInteractive {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;

    DtNavItem(const DtSettingsSection &section, QWidget *parent = nullptr);

    void setSection(const DtSettingsSection &section);
    // Called only while the section is enabled.
    void setOnActivate(std::function<void()> onActivate);
    const DtSettingsSection &section() const { return m_section; }
    QColor backgroundColour() const;
    QColor foregroundColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override;
    void onScopeChanged() override { m_tint.finish(); }

private:
    void apply();
    DtSettingsSection m_section;
    std::function<void()> m_onActivate;
    DtTintAnimator m_tint;
};

} // namespace qn
