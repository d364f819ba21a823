#pragma once

#include "desktop_qn/dt_animated_value.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_state_animator.h"

#include <vector>

class QVBoxLayout;

namespace qn {

// The action hints a toggling header speaks: the Desktop catalogue's expand
// and collapse messages.
struct DtCollapseTexts {
    QString expand;
    QString collapse;
};

// A section header: the title in 14/600 secondaryText. With a toggle it is a
// pressable header with a chevron that points to the end while collapsed.
class DtCollapsibleHeader : public DtInteractive {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;

    DtCollapsibleHeader(const QString &title, bool collapsed, DtCollapseTexts texts,
                        std::function<void()> onToggle, QWidget *parent = nullptr);

    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    bool isToggle() const { return hasOnTap(); }
    QString title() const { return m_title; }
    // The action hint for assistive technology.
    QString actionHint() const;
    // The chevron's turn now: -0.25 collapsed, 0 expanded.
    double chevronTurn() const { return m_turn.value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override { m_anim.sync(states); }
    void onScopeChanged() override {
        m_anim.finish();
        m_turn.finish();
    }

private:
    QString m_title;
    bool m_collapsed;
    DtCollapseTexts m_texts;
    DtStateAnimator m_anim;
    DtAnimatedValue m_turn;
};

// A header with its children, shown while not collapsed; collapsed is false
// at first and each toggle flips it.
class DtCollapsibleSection : public QWidget {
    Q_OBJECT
public:
    // A null texts argument makes a static header (no toggle).
    DtCollapsibleSection(const QString &title, std::vector<QWidget *> children,
                         std::optional<DtCollapseTexts> texts, QWidget *parent = nullptr);

    bool isCollapsed() const { return m_collapsed; }
    void toggle();
    DtCollapsibleHeader *header() const { return m_header; }
    const std::vector<QWidget *> &children() const { return m_children; }

private:
    DtCollapsibleHeader *m_header;
    std::vector<QWidget *> m_children;
    bool m_collapsed = false;
};

} // namespace qn
