#pragma once

#include "component_qn/theme_palette.h"
#include "desktop_qn/dt_focus_halo.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_tint_animator.h"

namespace qn {

// One palette variant to choose: a small card in the variant's own colours and
// its name below; one selectable button named by the name.
class PalettePreviewTile : public DtInteractive {
    Q_OBJECT
public:
    static constexpr int kWidth = 104;
    static constexpr int kCardHeight = 68;
    static constexpr int kNameGap = 6;

    PalettePreviewTile(const ThemePalette &variant, const QString &name, QWidget *parent = nullptr);
    const QString &name() const { return m_name; }
    // The card's border as drawn now: colour and width.
    QColor borderColour() const;
    double borderWidth() const;

    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override;
    void onScopeChanged() override {
        if (m_halo)
            m_halo->sync();
    }

private:
    ThemePalette m_variant;
    QString m_name;
    // Focus goes outside the card, since the chosen card's border is the
    // ring's colour.
    DtFocusHalo *m_halo = nullptr;
};

} // namespace qn
