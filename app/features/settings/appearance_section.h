/*
 * Declares the view that edits one AppearanceSettings draft and the function that hands the
 * section to the settings screen. The draft lives in the form, which the view refers to, while the
 * view itself keeps the input widgets plus two maps that find slot boxes and preview tiles by key.
 */
#pragma once

#include <map>
#include <vector>

#include "app/features/settings/appearance_settings.h"
#include "app/features/settings/section_form.h"
#include "app/features/settings/settings_section_parts.h"
#include "desktop_qn/dt_select.h"

class QLabel;

namespace qn {

class DtStyledLabel;
class PalettePreviewTile;
class SettingsScreen;

using AppearanceForm = SectionForm<AppearanceSettings>;

// Theme mode, palette variants, language, font, time format and first weekday,
// all edited as one draft.
class AppearanceSectionView : public SettingsSectionView {
    Q_OBJECT
public:
    AppearanceSectionView(SettingsScreen &screen, AppearanceForm &form, QWidget *parent = nullptr);
    void render() override;

    PalettePreviewTile *tile(PaletteSlot slot, QnThemeVariant variant) const;
    // at() throws std::out_of_range for a slot without a box, so ask after the boxes are built.
    QWidget *slotBox(PaletteSlot slot) const { return m_slots.at(slot); }
    DtStyledLabel *themeDescription() const { return m_themeDescription; }
    DtStyledLabel *timeExample() const { return m_timeExample; }
    QLabel *fontSample() const { return m_fontSample; }

private:
    template <class T> void describe(DtSelect<T> *select, const QString &prefix);
    QString localeName() const;

    // Screen and form are references and must outlive this view.
    SettingsScreen &m_screen;
    AppearanceForm &m_form;
    DtSelect<QnThemeMode> *m_theme;
    DtSelect<AppLanguages> *m_language;
    DtSelect<QnFontFamily> *m_font;
    DtSelect<TimeFormat> *m_timeFormat;
    DtSelect<QnWeekFirstDay> *m_weekFirstDay;
    DtStyledLabel *m_themeDescription;
    DtStyledLabel *m_timeExample;
    QLabel *m_fontSample;
    std::map<PaletteSlot, QWidget *> m_slots;
    // Keyed by slot and variant together, so one variant can have a tile under either slot.
    std::map<std::pair<PaletteSlot, QnThemeVariant>, PalettePreviewTile *> m_tiles;
};

// The appearance section as the settings screen builds it.
SettingsSectionParts appearanceSettingsSection();

} // namespace qn
