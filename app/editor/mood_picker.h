#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "app/store/qn_mood.h"
#include "component_qn/qn_icons.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_state_animator.h"

namespace qn {

class ComponentQnLocalizations;

// The mood's name in the component catalogue and its icon; every view of a mood uses these.
QString moodLabel(const ComponentQnLocalizations &texts, QnMood mood);
QnIcons moodIcon(QnMood mood);

// One mood as a button: its icon on a rounded tile, accent-tinted when selected.
class MoodChip : public DtInteractive {
    Q_OBJECT
public:
    MoodChip(QnMood mood, QWidget *parent = nullptr);

    QnMood mood() const { return m_mood; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override { m_anim.sync(states); }
    void onScopeChanged() override;
    void showEvent(QShowEvent *) override;

private:
    void relabel();
    QnMood m_mood;
    DtStateAnimator m_anim;
};

// The five moods in a row sharing its width. Tapping a mood chooses it; tapping the chosen
// one clears it.
class MoodPicker : public QWidget {
    Q_OBJECT
public:
    explicit MoodPicker(QWidget *parent = nullptr);

    void setSelected(std::optional<QnMood> mood);
    std::optional<QnMood> selected() const { return m_selected; }
    void setOnChange(std::function<void(std::optional<QnMood>)> onChange) {
        m_onChange = std::move(onChange);
    }
    MoodChip *chip(QnMood mood) const { return m_chips[size_t(moodIndex(mood))]; }

private:
    std::optional<QnMood> m_selected;
    std::function<void(std::optional<QnMood>)> m_onChange;
    std::array<MoodChip *, 5> m_chips{};
};

} // namespace qn
