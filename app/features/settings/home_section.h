#pragma once

#include <map>

#include "app/features/settings/section_form.h"
#include "app/features/settings/settings_section_parts.h"
#include "app/settings/app_enums.h"
#include "component_qn/qn_icons.h"
#include "desktop_qn/dt_focus_halo.h"
#include "desktop_qn/dt_interactive.h"
#include "desktop_qn/dt_tint_animator.h"

namespace qn {

class SettingsScreen;

using HomeForm = SectionForm<HomeView>;

// One choice of the start screen: icon, title, description and a check mark
// when chosen; one selectable button.
class HomeOptionCard : public DtInteractive {
    Q_OBJECT
public:
    HomeOptionCard(QnIcons icon, const QString &title, const QString &description,
                   QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &painter, DtInteractionStates states) override;
    void onStatesChanged(DtInteractionStates states) override;
    void onScopeChanged() override {
        m_tint.finish();
        if (m_halo)
            m_halo->sync();
    }

private:
    QRectF textRect(double width) const;
    QnIcons m_icon;
    QString m_title;
    QString m_description;
    DtTintAnimator m_tint;
    // Focus goes outside the card, since the chosen card's border is the
    // ring's colour.
    DtFocusHalo *m_halo = nullptr;
};

class HomeSectionView : public SettingsSectionView {
    Q_OBJECT
public:
    HomeSectionView(SettingsScreen &screen, HomeForm &form, QWidget *parent = nullptr);
    void render() override;
    HomeOptionCard *card(HomeView view) const { return m_cards.at(view); }

private:
    HomeForm &m_form;
    std::map<HomeView, HomeOptionCard *> m_cards;
};

// The start-screen section as the settings screen builds it.
SettingsSectionParts homeSettingsSection();

} // namespace qn
