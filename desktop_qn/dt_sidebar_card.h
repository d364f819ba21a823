#pragma once

#include "component_qn/qn_icons.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_menu_entry.h"
#include "desktop_qn/dt_state_animator.h"

#include <optional>

namespace qn {

// The card at the bottom of the sidebar (the account card): a 28 px leading
// square, a title and an optional subtitle. A click reports the card's
// bottom-left corner in screen coordinates, where its owner opens a menu.
class DtSidebarCard : public DtInteractive {
    Q_OBJECT
public:
    static constexpr int kLeadingSize = 28;

    DtSidebarCard(const QString &title, std::optional<QString> subtitle = std::nullopt,
                  QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(std::optional<QString> subtitle);
    // Default: person.
    void setIcon(QnIcons icon);
    // A view in place of the icon square; the card takes it.
    void setLeading(QWidget *leading);
    void setOnCardTap(std::function<void(QPoint)> onTap);
    // The card's context menu; an empty list asks for none.
    void setMenuEntries(std::vector<DtMenuEntry> entries);

    QString title() const { return m_title; }
    QnIcons icon() const { return m_icon; }
    // Where a menu opened by the card goes: its bottom-left corner on screen,
    // or (0, 0) before the card is laid out.
    QPoint anchor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override { m_anim.sync(states); }
    void onScopeChanged() override { m_anim.finish(); }
    void resizeEvent(QResizeEvent *) override;

private:
    void updateLabel();
    void placeLeading();
    QRect leadingRect() const;
    QString m_title;
    std::optional<QString> m_subtitle;
    QnIcons m_icon = QnIcons::person;
    QWidget *m_leading = nullptr;
    std::function<void(QPoint)> m_onCardTap;
    DtStateAnimator m_anim;
};

} // namespace qn
