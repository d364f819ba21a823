#pragma once

#include "component_qn/qn_icons.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_menu_entry.h"
#include "desktop_qn/dt_tint_animator.h"

#include <optional>

namespace qn {

class DtCountBadge;

// A navigation row of the sidebar: icon, label and an optional count badge.
// 32 high with 1 px below; the background shows selected over hovered.
class DtSidebarItem : public DtInteractive {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 32;
    static constexpr int kMarginBelow = 1;

    DtSidebarItem(const QString &label, QnIcons icon, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setIcon(QnIcons icon);
    // Absent: no badge.
    void setCount(std::optional<int> count);
    // The badge's accessibility label.
    void setCountLabel(std::optional<QString> countLabel);
    void setTooltip(std::optional<QString> tooltip);
    // The row's context menu; an empty list asks for none.
    void setMenuEntries(std::vector<DtMenuEntry> entries);

    QString label() const { return m_label; }
    QnIcons icon() const { return m_icon; }
    DtCountBadge *badge() const { return m_badge; }
    bool isHovered() const { return m_hovered; }
    QColor backgroundColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override;
    void onScopeChanged() override { m_tint.finish(); }
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void hideEvent(QHideEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void retint();
    void layoutBadge();
    QString m_label;
    QnIcons m_icon;
    std::optional<QString> m_countLabel;
    DtCountBadge *m_badge = nullptr;
    bool m_hovered = false;
    DtTintAnimator m_tint;
};

} // namespace qn
