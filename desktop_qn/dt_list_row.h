#pragma once

#include "component_qn/qn_icons.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_menu_entry.h"
#include "desktop_qn/dt_tint_animator.h"

#include <optional>
#include <vector>

namespace qn {

// The kit's general list row: an optional leading icon, a title, an optional
// subtitle and trailing views. The background shows, by priority, selected,
// pressed and hovered.
class DtListRow : public DtInteractive {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 32;
    static constexpr int kMinHeightWithSubtitle = 44;

    explicit DtListRow(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(std::optional<QString> subtitle);
    void setLeadingIcon(std::optional<QnIcons> icon);
    // The row takes the views and lays them out at its end.
    void setTrailing(std::vector<QWidget *> views);
    // The context menu opened at a right-click, Shift+F10 or the menu key;
    // an empty list asks for none.
    void setMenuEntries(std::vector<DtMenuEntry> entries);
    // The row the arrow keys point at while the focus stays in a field above the list
    // (a chooser's search field): the hover tint and the keyboard ring.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

    QString title() const { return m_title; }
    const std::optional<QString> &subtitle() const { return m_subtitle; }
    const std::vector<QWidget *> &trailing() const { return m_trailing; }
    // The background on screen now.
    QColor backgroundColour() const;
    // Where the leading icon is drawn (for layout checks).
    QRectF leadingIconRect() const;
    // The texts' box: what is left between the leading slot and the trailing views.
    QRectF textRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override;
    void onScopeChanged() override { m_tint.finish(); }
    void resizeEvent(QResizeEvent *) override;

private:
    void layoutTrailing();
    int trailingWidth() const;
    QString m_title;
    std::optional<QString> m_subtitle;
    std::optional<QnIcons> m_leading;
    std::vector<QWidget *> m_trailing;
    bool m_highlighted = false;
    DtTintAnimator m_tint;
};

// The tint a row shows for its states: selected over pressed over hovered.
DtTint dtRowTint(DtInteractionStates states);

// The context request of a row with menu entries: opens the kit's context
// menu with them at the request's position; empty when there are none.
std::function<void(QPoint)> dtMenuRequest(QWidget *row, std::vector<DtMenuEntry> entries);

} // namespace qn
