/*
 * Builds the appearance page of the settings and connects it to a form that holds a draft. The
 * constructor only lays out the controls; render() fills in values and handlers from the form's
 * state and has to run again after that state changes. A pick goes to the form's edit() as a
 * function that returns a changed copy of the draft, so the widgets hold no settings of their own.
 * appearanceSettingsSection() supplies the callbacks that create the form, load and apply its
 * values, build the view and react to a save.
 */
#include "app/features/settings/appearance_section.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/features/settings/palette_preview_tile.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/settings/settings_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/quillnest_core_localizations.h"
#include "app/settings/app_preferences_controller.h"
#include "app/settings/settings_store.h"
#include "app/theme/theme_variants.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_fonts.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_styled_label.h"

namespace qn {

namespace {
constexpr int kSectionGap = 20;
constexpr int kTileGap = 8;
constexpr double kSampleSize = 16;

// The switch has no default case, so a compiler that checks enum switches can point at a variant
// added without a label. A value outside the enum gives an empty text.
QString variantLabel(const AppLocalizations &t, QnThemeVariant v) {
    switch (v) {
    case QnThemeVariant::standard:
        return t.default_();
    case QnThemeVariant::ocean:
        return t.ocean();
    case QnThemeVariant::sage:
        return t.sage();
    case QnThemeVariant::lavender:
        return t.lavender();
    case QnThemeVariant::peach:
        return t.peach();
    case QnThemeVariant::rose:
        return t.rose();
    case QnThemeVariant::mint:
        return t.mint();
    case QnThemeVariant::sand:
        return t.sand();
    case QnThemeVariant::sky:
        return t.sky();
    case QnThemeVariant::terracotta:
        return t.terracotta();
    case QnThemeVariant::mist:
        return t.mist();
    case QnThemeVariant::midnight:
        return t.midnightLabel();
    case QnThemeVariant::abyss:
        return t.abyss();
    case QnThemeVariant::forest:
        return t.forest();
    case QnThemeVariant::wine:
        return t.wine();
    case QnThemeVariant::amethyst:
        return t.amethyst();
    case QnThemeVariant::amber:
        return t.amber();
    case QnThemeVariant::petrol:
        return t.petrol();
    case QnThemeVariant::chocolate:
        return t.chocolate();
    case QnThemeVariant::slate:
        return t.slate();
    case QnThemeVariant::moss:
        return t.moss();
    }
    return {};
}

QString languageLabel(const QuillnestCoreLocalizations &t, AppLanguages language) {
    switch (language) {
    case AppLanguages::portuguese:
        return t.portuguese();
    case AppLanguages::brazillianPortuguese:
        return t.portugueseBrazil();
    case AppLanguages::english:
        return t.english();
    case AppLanguages::french:
        return t.french();
    case AppLanguages::spanish:
        return t.spanish();
    case AppLanguages::deutsch:
        return t.german();
    case AppLanguages::esperanto:
        return t.esperanto();
    case AppLanguages::italian:
        return t.italian();
    case AppLanguages::dutch:
        return t.dutch();
    case AppLanguages::turkish:
        return t.turkish();
    case AppLanguages::finnish:
        return t.finnish();
    case AppLanguages::polish:
        return t.polish();
    case AppLanguages::russian:
        return t.russian();
    case AppLanguages::ukrainian:
        return t.ukrainian();
    case AppLanguages::japanese:
        return t.japanese();
    }
    return {};
}

// These overloads give describe() a stable, untranslated text for an option: the enum's type name,
// a dot and the value's name. A select of a new type needs an overload here before describe()
// compiles for it.
QString valueText(QnThemeMode v) {
    return QStringLiteral("QnThemeMode.") + qnThemeModeName(v);
}
QString valueText(AppLanguages v) {
    return QStringLiteral("AppLanguages.") + appLanguageName(v);
}
QString valueText(QnFontFamily v) {
    return QStringLiteral("QnFontFamily.") + qnFontFamilyName(v);
}
QString valueText(TimeFormat v) {
    return enumText(v);
}
QString valueText(QnWeekFirstDay v) {
    return enumText(v);
}

// The key becomes the object name by which the select can be found, while the label is the
// translated text for assistive technology. Options, value and handler are left to the caller.
template <class T> DtSelect<T> *makeSelect(const QString &key, const QString &label) {
    auto *select = new DtSelect<T>;
    select->setObjectName(key);
    select->setSelectSemanticLabel(label);
    select->setMinimumWidth(200);
    return select;
}
} // namespace

template <class T> void AppearanceSectionView::describe(DtSelect<T> *select, const QString &) {
    // The option values as text, for automation that picks by value.
    QStringList values;
    // Follows the order of the options, so a position in this list is the position in the select.
    for (const auto &o : select->options())
        values.append(valueText(o.value));
    select->setProperty("qnOptionValues", values);
    // Without a value an invalid QVariant is set, which in Qt removes the dynamic property rather
    // than leaving an old text behind. That is why render() calls this after setValue().
    select->setProperty("qnValue",
                        select->value() ? QVariant(valueText(*select->value())) : QVariant());
}

// Labels and options are translated here, once, while render() fetches its texts anew. Until the
// first render() the selects have no value from the draft and the captions are empty.
AppearanceSectionView::AppearanceSectionView(SettingsScreen &screen, AppearanceForm &form,
                                             QWidget *parent)
    : SettingsSectionView(parent)
    , m_screen(screen)
    , m_form(form) {
    const auto t = screen.texts();
    const auto core = lookupQuillnestCoreLocalizations(screen.locale());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    column->addWidget(settingsCaption(t->withYourHarbolinAccount(), this));
    // Adds 20 - 8 = 12 pixels to the column's normal spacing of 8, which gives the section gap of
    // 20.
    column->addSpacing(kSectionGap - 8);

    m_theme = makeSelect<QnThemeMode>(QStringLiteral("settings-theme"), t->theme());
    m_theme->setOptions({{QnThemeMode::light, t->lightLabel()},
                         {QnThemeMode::dark, t->darkLabel()},
                         {QnThemeMode::system, t->device()},
                         {QnThemeMode::scheduled, t->automatic()}});
    column->addWidget(new SettingsRow(t->theme(), m_theme, this));
    // Stays empty here because its text depends on the draft's theme mode.
    m_themeDescription = settingsCaption(QString(), this);
    m_themeDescription->setObjectName(QStringLiteral("settings-theme-description"));
    column->addWidget(m_themeDescription);

    // Both slots are built up front, whatever the mode; render() then only shows or hides the
    // boxes, and the tiles live as long as the view.
    for (PaletteSlot slot : {PaletteSlot::light, PaletteSlot::dark}) {
        auto *box = new QWidget(this);
        auto *boxColumn = new QVBoxLayout(box);
        // The rest of the section gap is the box's own top margin instead of a spacer in the
        // column, so it disappears together with a hidden box.
        boxColumn->setContentsMargins(0, kSectionGap - 8, 0, 0);
        boxColumn->setSpacing(8);
        boxColumn->addWidget(settingsHeading(
            slot == PaletteSlot::light ? t->lightThemeVariant() : t->darkThemeVariant(), box));
        // A temporary tile with an empty palette and label is created just to ask for its size
        // hint, which the wrap takes as the size of its tiles.
        auto *wrap = new SettingsTileWrap(PalettePreviewTile(ThemePalette{}, QString()).sizeHint(),
                                          kTileGap, kTileGap, box);
        wrap->setObjectName(QStringLiteral("settings-variants-") + paletteSlotName(slot));
        const ThemeSlot themeSlot = slot == PaletteSlot::light ? ThemeSlot::light : ThemeSlot::dark;
        for (QnThemeVariant v : paletteSlotVariants(slot)) {
            auto *tile = new PalettePreviewTile(themePaletteFor(themeSlot, v), variantLabel(*t, v));
            tile->setObjectName(QStringLiteral("settings-variant-") + paletteSlotName(slot) +
                                QLatin1Char('-') + qnThemeVariantName(v));
            wrap->addTile(tile);
            // The slot is part of the key because it decides which field of the draft, light or
            // dark variant, the tile reads and writes.
            m_tiles[{slot, v}] = tile;
        }
        boxColumn->addWidget(wrap);
        column->addWidget(box);
        m_slots[slot] = box;
    }
    column->addSpacing(kSectionGap - 8);

    m_language = makeSelect<AppLanguages>(QStringLiteral("settings-language"), t->language());
    std::vector<DtSelectOption<AppLanguages>> languages;
    // The options keep the order of kAllAppLanguages; the names come from the core texts, in the
    // language of the screen.
    for (AppLanguages l : kAllAppLanguages)
        languages.push_back({l, languageLabel(*core, l)});
    m_language->setOptions(std::move(languages));
    column->addWidget(new SettingsRow(t->language(), m_language, this));

    m_font = makeSelect<QnFontFamily>(QStringLiteral("settings-font"), t->font());
    m_font->setOptions({{QnFontFamily::notoSans, qnFontDisplayName(QnFontFamily::notoSans)},
                        {QnFontFamily::ibmPlexSans, qnFontDisplayName(QnFontFamily::ibmPlexSans)},
                        {QnFontFamily::manrope, qnFontDisplayName(QnFontFamily::manrope)}});
    column->addWidget(new SettingsRow(t->font(), m_font, this));
    m_fontSample = new QLabel(this);
    m_fontSample->setObjectName(QStringLiteral("settings-font-sample"));
    // Plain text keeps QLabel from guessing at markup in the sample sentence.
    m_fontSample->setTextFormat(Qt::PlainText);
    m_fontSample->setWordWrap(true);
    column->addWidget(m_fontSample);
    column->addSpacing(kSectionGap - 8);

    column->addWidget(settingsHeading(t->formats(), this));
    m_timeFormat = makeSelect<TimeFormat>(QStringLiteral("settings-time-format"), t->timeFormat());
    m_timeFormat->setOptions(
        {{TimeFormat::full, t->clock24Hour()}, {TimeFormat::half, t->n12HourClock()}});
    column->addWidget(new SettingsRow(t->timeFormat(), m_timeFormat, this));
    m_timeExample = settingsCaption(QString(), this);
    m_timeExample->setObjectName(QStringLiteral("settings-time-example"));
    column->addWidget(m_timeExample);

    m_weekFirstDay =
        makeSelect<QnWeekFirstDay>(QStringLiteral("settings-week-first-day"), t->startOfWeek());
    m_weekFirstDay->setOptions(
        {{QnWeekFirstDay::sunday, t->sunday()}, {QnWeekFirstDay::monday, t->monday()}});
    column->addWidget(new SettingsRow(t->startOfWeek(), m_weekFirstDay, this));
}

QString AppearanceSectionView::localeName() const {
    return localeIdName(m_screen.locale());
}

// Gives nullptr when the slot does not offer that variant, so callers have to check.
PalettePreviewTile *AppearanceSectionView::tile(PaletteSlot slot, QnThemeVariant variant) const {
    const auto found = m_tiles.find({slot, variant});
    return found == m_tiles.end() ? nullptr : found->second;
}

// Can run any number of times: it sets values, texts and handlers from the current state and adds
// no widgets.
void AppearanceSectionView::render() {
    const auto &state = m_form.formState();
    // Without a draft there is nothing to edit, so the whole section hides and its controls keep
    // what they last showed.
    setVisible(state.draft.has_value());
    if (!state.draft)
        return;
    const AppearanceSettings &d = *state.draft;
    // While a save is running the handlers below are set to null, so a pick cannot change the
    // draft. The render() after the save puts them back.
    const bool editable = state.status != SettingsSaveStatus::saving;
    const auto t = m_screen.texts();
    // The handlers capture the form and not the view, so the form has to outlive these controls,
    // as the m_form reference requires anyway.
    AppearanceForm *form = &m_form;

    m_theme->setValue(d.themeMode);
    m_theme->setOnChanged(
        editable ? std::function<void(const QnThemeMode &)>([form](const QnThemeMode &v) {
            // The inner function captures the value by copy, because v is a reference that may end
            // with the handler's call. It gets the draft as a copy and changes a single field, so
            // the other edits in the draft survive.
            form->edit([v](AppearanceSettings a) {
                a.themeMode = v;
                return a;
            });
        })
                 : nullptr);
    describe(m_theme, {});
    switch (d.themeMode) {
    case QnThemeMode::light:
        m_themeDescription->setText(t->usesThemeWithWhite());
        break;
    case QnThemeMode::dark:
        m_themeDescription->setText(t->usesThemeWithDark());
        break;
    case QnThemeMode::system:
        m_themeDescription->setText(t->followsYourDeviceTheme());
        break;
    case QnThemeMode::scheduled: {
        // The hours of the light period depend on the locale, and so does their text in the
        // description.
        const auto [start, end] = scheduledLightPeriod(localeName());
        m_themeDescription->setText(t->automaticallyUsesLightTheme(start, end));
        break;
    }
    }

    const std::vector<PaletteSlot> shown = paletteSlotsFor(d.themeMode);
    // Visibility follows the draft's mode, so the palettes change with a pick before it is saved.
    for (auto &[slot, box] : m_slots)
        box->setVisible(std::find(shown.begin(), shown.end(), slot) != shown.end());
    // Tiles in a hidden box are updated too and are already right when a change of mode shows
    // them.
    for (auto &[key, tile] : m_tiles) {
        const auto [slot, variant] = key;
        // Each slot compares with its own field. With light set to ocean and dark to midnight, a
        // light tile for ocean is selected, but a dark tile for ocean would not be.
        tile->setSelected((slot == PaletteSlot::light ? d.lightVariant : d.darkVariant) == variant);
        if (!editable) {
            tile->setOnTap(nullptr);
            continue;
        }
        // Slot and variant are captured by value; they are locals of this loop pass, and the tap
        // comes long after it.
        tile->setOnTap([form, slot, variant] {
            form->edit([slot, variant](AppearanceSettings a) {
                (slot == PaletteSlot::light ? a.lightVariant : a.darkVariant) = variant;
                return a;
            });
        });
    }

    m_language->setValue(d.language);
    m_language->setOnChanged(
        editable ? std::function<void(const AppLanguages &)>([form](const AppLanguages &v) {
            form->edit([v](AppearanceSettings a) {
                a.language = v;
                return a;
            });
        })
                 : nullptr);
    describe(m_language, {});
    m_font->setValue(d.fontFamily);
    m_font->setOnChanged(
        editable ? std::function<void(const QnFontFamily &)>([form](const QnFontFamily &v) {
            form->edit([v](AppearanceSettings a) {
                a.fontFamily = v;
                return a;
            });
        })
                 : nullptr);
    describe(m_font, {});

    // The sample shows the draft's font and language before anything is saved.
    loadQnFontFamily(d.fontFamily);
    QFont sampleFont = qnBaseFont(d.fontFamily, 400);
    // A size in pixels replaces whatever size the base font carries, so the families are compared
    // at the same 16 pixels.
    sampleFont.setPixelSize(static_cast<int>(kSampleSize));
    m_fontSample->setFont(sampleFont);
    // The palette is copied and only the text colour changed. It is read again on each render(),
    // so the sample follows the theme in use.
    QPalette samplePalette = m_fontSample->palette();
    samplePalette.setColor(QPalette::WindowText, themePaletteOf(this).text);
    m_fontSample->setPalette(samplePalette);
    // The sentence follows the language in the draft, whereas the labels around it stay in the
    // screen's language.
    m_fontSample->setText(fontSampleSentence(d.language));

    m_timeFormat->setValue(d.timeFormat);
    m_timeFormat->setOnChanged(
        editable ? std::function<void(const TimeFormat &)>([form](const TimeFormat &v) {
            form->edit([v](AppearanceSettings a) {
                a.timeFormat = v;
                return a;
            });
        })
                 : nullptr);
    describe(m_timeFormat, {});
    // Combines the draft's time format with the screen's locale, so the example changes with the
    // pick but not with an unsaved language.
    m_timeExample->setText(t->likeThis(timeFormatExample(d.timeFormat, localeName())));

    m_weekFirstDay->setValue(d.weekFirstDay);
    m_weekFirstDay->setOnChanged(
        editable ? std::function<void(const QnWeekFirstDay &)>([form](const QnWeekFirstDay &v) {
            form->edit([v](AppearanceSettings a) {
                a.weekFirstDay = v;
                return a;
            });
        })
                 : nullptr);
    describe(m_weekFirstDay, {});
}

// The callbacks get the screen as a parameter and keep no view or form. The form made here keeps a
// pointer to the screen in its operations, so the screen has to outlive it.
SettingsSectionParts appearanceSettingsSection() {
    SettingsSectionParts parts;
    parts.reloadsWithPreferences = true;
    parts.makeForm = [](SettingsScreen &screen) -> std::unique_ptr<SettingsForm> {
        SettingsScreen *s = &screen;
        AppearanceForm::Operations ops;
        ops.load = [s]() -> QCoro::Task<AppearanceSettings> {
            // The coroutine is an inner lambda without captures that gets the pointer as a
            // parameter. Parameters are copied into the coroutine frame, but captures stay in the
            // lambda object, which may be gone when the task resumes.
            return [](auto s) -> QCoro::Task<AppearanceSettings> {
                // Without a preferences controller the section loads from a default AppState
                // instead of failing.
                const AppState state = s->preferences() ? s->preferences()->state() : AppState{};
                co_return loadAppearanceSettings(state, s->locale());
            }(s);
        };
        ops.apply = [s](AppearanceSettings old, AppearanceSettings next) -> QCoro::Task<> {
            return [](auto s, AppearanceSettings old, AppearanceSettings next) -> QCoro::Task<> {
                // The local shared pointer keeps the store alive across the wait, since
                // applyAppearanceSettings gets only a bare pointer.
                std::shared_ptr<SettingsStore> store = s->makeSettingsStore();
                co_await applyAppearanceSettings(store.get(), old, next);
            }(s, std::move(old), std::move(next));
        };
        return std::make_unique<AppearanceForm>(std::move(ops));
    };
    parts.buildBody = [](SettingsScreen &screen) -> SettingsSectionView * {
        SettingsForm *form = screen.form(SettingsSectionId::appearance);
        // Without a form there is no view, and the caller gets nullptr. The cast below relies on
        // the appearance form being the AppearanceForm made by makeForm.
        if (!form)
            return nullptr;
        return new AppearanceSectionView(screen, sectionFormAs<AppearanceSettings>(*form));
    };
    // A change of language is confirmed in the new language.
    parts.onSaved = [](SettingsScreen &screen, SettingsForm &form) {
        const auto &state = sectionFormAs<AppearanceSettings>(form).formState();
        // The language is taken from the saved values and not from the draft; with nothing saved,
        // no language is passed on.
        screen.afterSectionSaved(form,
                                 state.saved ? std::optional(state.saved->language) : std::nullopt);
    };
    return parts;
}

} // namespace qn
