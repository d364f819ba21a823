#pragma once

#include "component_qn/qn_icons.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_state_animator.h"

namespace qn {

// The 20 px round remove button of a tag chip.
class DtChipRemoveButton : public DtInteractive {
    Q_OBJECT
public:
    DtChipRemoveButton(const QString &tooltip, std::function<void()> onRemove,
                       QWidget *parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override { m_anim.sync(states); }
    void onScopeChanged() override { m_anim.finish(); }
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onRemove;
    DtStateAnimator m_anim;
};

// A tag pill: the tag's name behind an icon, and a remove button. The name
// is outside text and is drawn as plain text.
class DtTagChip : public QWidget {
    Q_OBJECT
public:
    DtTagChip(const QString &tagName, QnIcons icon, std::function<void()> onRemove,
              const QString &removeTooltip, QWidget *parent = nullptr);

    DtChipRemoveButton *removeButton() const { return m_remove; }
    QString tagName() const { return m_name; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *event) override;

private:
    QString m_name;
    QnIcons m_icon;
    DtChipRemoveButton *m_remove;
};

} // namespace qn
