#pragma once

#include "component_qn/qn_icons.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_state_animator.h"
#include "desktop_qn/shortcut_pair.h"

#include <optional>

namespace qn {

// A square icon button with a tooltip; the tooltip is also its accessible label.
class DtIconButton : public DtInteractive {
    Q_OBJECT
public:
    DtIconButton(QnIcons icon, const QString &tooltip, int size = 28, QWidget *parent = nullptr);

    void setIcon(QnIcons icon);
    void setTooltip(const QString &tooltip);
    void setShortcut(std::optional<ShortcutPair> shortcut);
    void setOnPressed(std::function<void()> onPressed) { setOnTap(std::move(onPressed)); }
    void setIconSize(int iconSize);

    QnIcons icon() const { return m_icon; }
    QString tooltip() const { return m_tooltip; }
    QColor iconColour() const;
    QColor backgroundColour(DtInteractionStates states) const;
    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override { m_anim.sync(states); }
    void onScopeChanged() override { m_anim.finish(); }

private:
    QnIcons m_icon;
    QString m_tooltip;
    std::optional<ShortcutPair> m_shortcut;
    int m_size;
    int m_iconSize = 16;
    DtStateAnimator m_anim;
};

} // namespace qn
