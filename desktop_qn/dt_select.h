#pragma once

#include "component_qn/qn_icons.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_state_animator.h"

#include <QColor>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

namespace qn {

// What the field shows of one option.
struct DtSelectChoice {
    QString label;
    std::optional<QnIcons> icon;
    // The icon's own colour; none: the field's icon colour.
    std::optional<QColor> iconColour = {};
};

// The drop-down field without its value type: the chosen option's icon and
// label and a chevron; activating it opens a menu of every option below
// itself with a check mark at the chosen one, or closes it when open. Without
// a choice callback it is disabled.
class DtSelectField : public DtInteractive {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    static constexpr int kMenuGap = 2;

    explicit DtSelectField(QWidget *parent = nullptr);
    ~DtSelectField() override;

    void setChoices(std::vector<DtSelectChoice> choices, std::optional<int> chosen);
    void setOnChosen(std::function<void(int index)> onChosen);
    void setSelectSemanticLabel(const QString &label);
    // A filter applied through the field: drawn as a selected chip is.
    void setActive(bool active);
    bool isActive() const { return m_active; }

    const std::vector<DtSelectChoice> &choices() const { return m_choices; }
    std::optional<int> chosenIndex() const { return m_chosen; }
    QString chosenLabel() const;
    bool isMenuOpen() const;
    DtOverlayLayer *menuLayer() const { return m_menu; }
    void toggleSelectMenu();
    // Picks an option as a press in the menu does (automation); false when the
    // field is disabled or there is no such option.
    bool chooseIndex(int index);
    // As drawn now.
    QColor labelColour() const;
    QColor fillColour() const;
    QColor borderColour() const;
    double borderWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override { m_anim.sync(states); }
    void onScopeChanged() override { m_anim.finish(); }

private:
    void applyEnabled();
    std::vector<DtSelectChoice> m_choices;
    std::optional<int> m_chosen;
    bool m_active = false;
    std::function<void(int)> m_onChosen;
    QPointer<DtOverlayLayer> m_menu;
    DtStateAnimator m_anim;
};

template <class T> struct DtSelectOption {
    T value;
    QString label;
    std::optional<QnIcons> icon = {};
    std::optional<QColor> iconColour = {};
};

// The kit's drop-down choice over values of T; the chosen option is the first
// whose value equals the current one.
template <class T> class DtSelect : public DtSelectField {
public:
    explicit DtSelect(QWidget *parent = nullptr)
        : DtSelectField(parent) {}

    void setOptions(std::vector<DtSelectOption<T>> options) {
        m_options = std::move(options);
        refreshChoices();
    }
    // Both at once, the choices made once: a list of thousands is not walked twice.
    void setOptions(std::vector<DtSelectOption<T>> options, std::optional<T> value) {
        m_options = std::move(options);
        m_value = std::move(value);
        refreshChoices();
    }
    void setValue(std::optional<T> value) {
        m_value = std::move(value);
        refreshChoices();
    }
    // Absent: the select is disabled.
    void setOnChanged(std::function<void(const T &)> onChanged) {
        if (!onChanged) {
            setOnChosen(nullptr);
            return;
        }
        setOnChosen([this, onChanged = std::move(onChanged)](int index) {
            if (index >= 0 && index < static_cast<int>(m_options.size()))
                onChanged(m_options[static_cast<std::size_t>(index)].value);
        });
    }
    const std::optional<T> &value() const { return m_value; }
    const std::vector<DtSelectOption<T>> &options() const { return m_options; }

private:
    void refreshChoices() {
        std::vector<DtSelectChoice> choices;
        choices.reserve(m_options.size());
        std::optional<int> chosen;
        for (std::size_t i = 0; i < m_options.size(); ++i) {
            choices.push_back({m_options[i].label, m_options[i].icon, m_options[i].iconColour});
            if (!chosen && m_value && m_options[i].value == *m_value)
                chosen = static_cast<int>(i);
        }
        setChoices(std::move(choices), chosen);
    }
    std::vector<DtSelectOption<T>> m_options;
    std::optional<T> m_value;
};

} // namespace qn
