/*
 * Shows the choices for the start screen as a column of cards and stores the chosen one as a
 * setting. homeSettingsSection() packs two factories: one makes the form, whose load reads the
 * preference in force and whose apply writes the new one, and the other builds the view on that
 * form. A tap edits the form's draft, and render() sets visibility, selection and tap handlers
 * from the form's state, so the view keeps no choice of its own. The form has to exist before the
 * view is built.
 */
#include "app/features/settings/home_section.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

#include "app/features/settings/settings_screen.h"
#include "app/features/settings/settings_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/app_preferences_controller.h"
#include "app/settings/settings_keys.h"
#include "app/settings/settings_store.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_list_row.h"
#include "desktop_qn/dt_styled_label.h"

namespace qn {

namespace {
// Measuring and painting share these sizes; a number changed in just one of the two would make
// text overlap or be cut off.
constexpr double kPad = 14;
constexpr double kIconSize = 24;
constexpr double kCheckSize = 16;
constexpr double kGap = 12;
constexpr double kRadius = 8;

// The height of a wrapped text at a width.
double textHeight(const QString &text, const QFont &font, double width) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    double h = 0;
    // A line needs its width before its height is read, and the width decides where the next line
    // starts. createLine() returns an invalid line once the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        h += line.height();
    }
    layout.endLayout();
    return h;
}

void drawWrapped(QPainter &p, const QString &text, const QFont &font, const QRectF &box) {
    p.setFont(font);
    p.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
}
} // namespace

HomeOptionCard::HomeOptionCard(QnIcons icon, const QString &title, const QString &description,
                               QWidget *parent)
    : DtInteractive(parent)
    , m_icon(icon)
    , m_title(title)
    , m_description(description)
    , m_tint(this)
    , m_halo(new DtFocusHalo(this, kRadius)) {
    setSemanticLabel(title + QStringLiteral(". ") + description);
    setExcludeContentSemantics(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The wrapped text makes the height depend on the width, and this flag tells the layout so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRectF HomeOptionCard::textRect(double width) const {
    const double left = kPad + kIconSize + kGap;
    // At width 400 the text starts at 14 + 24 + 12 = 50 and gets 400 - 50 - 14 - 16 - 12 = 308.
    // The check mark's room is set aside even when it is not shown, so choosing a card does not
    // rewrap its text. A very narrow card gives 0, not a negative width. The height is left at 0
    // because callers measure it.
    return {left, kPad, std::max(0.0, width - left - kPad - kCheckSize - kGap), 0};
}

int HomeOptionCard::heightForWidth(int width) const {
    const double w = textRect(width).width();
    // Measured in the bold font even for a card that is not chosen, so the height does not depend
    // on the selection.
    QFont title = bodyStrongStyle(this).font;
    const double h =
        textHeight(m_title, title, w) + 4 + textHeight(m_description, captionStyle(this).font, w);
    // Rounded up so that a fraction of a pixel does not cut the last line. The icon sets the
    // minimum: 24 + 2 * 14 = 52.
    return static_cast<int>(std::ceil(std::max(h, kIconSize) + 2 * kPad));
}

QSize HomeOptionCard::sizeHint() const {
    return {400, heightForWidth(400)};
}

void HomeOptionCard::onStatesChanged(DtInteractionStates states) {
    m_tint.retarget(dtRowTint(states), motionDuration(this, tokens::kHoverMs));
    if (m_halo)
        m_halo->setStrength(states.testFlag(DtInteractionState::focused) ? 1.0 : 0.0);
}

//   ┌──────────────────────────────────────────┐
//   │ [icon]  Title                        ✓   │  pad 14, icon 24, gap 12
//   │         Description, wrapped             │  title bold when chosen
//   └──────────────────────────────────────────┘  2 px accent border when chosen
//                                                   focus: the ring outside, past a gap
void HomeOptionCard::paintContent(QPainter &p, DtInteractionStates states) {
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette palette = themePaletteOf(this);
    const bool selected = states.testFlag(DtInteractionState::selected);
    const bool ringed = selected;
    const double border = ringed ? 2.0 : 1.0;
    // A pen is centred on its path, so half its width is taken off each side to keep the stroke
    // inside the widget: 1 for the 2 px border, 0.5 for the 1 px one.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(QPen(ringed ? palette.accent : palette.controlBorder(), border));
    p.setBrush(m_tint.colour(palette));
    p.drawRoundedRect(box, kRadius, kRadius);

    const bool disabled = states.testFlag(DtInteractionState::disabled);
    // Set after the frame is drawn, so the fading touches the icon and texts but not the border
    // and fill.
    if (disabled)
        p.setOpacity(tokens::kDisabledContentOpacity);
    paintQnIcon(p, QPointF(kPad, kPad), kIconSize, m_icon, palette.icon, componentSettingsOf(this));
    const QRectF text = textRect(width());
    QFont title = (selected ? bodyStrongStyle(this) : bodyStyle(this)).font;
    // Measured in the font that is painted, unlike in heightForWidth(), so the description starts
    // 4 px below the title's real last line.
    const double titleHeight = textHeight(m_title, title, text.width());
    p.setPen(palette.text);
    drawWrapped(p, m_title, title, QRectF(text.left(), text.top(), text.width(), titleHeight));
    p.setPen(palette.secondaryText);
    const QFont caption = captionStyle(this).font;
    drawWrapped(p, m_description, caption,
                QRectF(text.left(), text.top() + titleHeight + 4, text.width(),
                       height() - text.top() - titleHeight));
    // At width 400 the mark starts at 400 - 14 - 16 = 370, which is 12 past the text's right edge
    // at 358.
    if (selected)
        paintQnIcon(p, QPointF(width() - kPad - kCheckSize, kPad + 4), kCheckSize, QnIcons::check,
                    palette.accent, componentSettingsOf(this));
}

HomeSectionView::HomeSectionView(SettingsScreen &screen, HomeForm &form, QWidget *parent)
    : SettingsSectionView(parent)
    , m_form(form) {
    const auto t = screen.texts();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(settingsCaption(t->hereYouChooseScreen(), this));
    column->addSpacing(12);
    column->addWidget(settingsHeading(t->whenAppOpens(), this));
    const struct {
        HomeView view;
        QnIcons icon;
        QString title;
        QString description;
    } cards[] = {
        {HomeView::calendar, QnIcons::calendar, t->calendar(), t->monthWithEachDay()},
        {HomeView::timeline, QnIcons::timeline, t->timeline(), t->allYourEntriesNewest()},
    };
    // The array sets the order on screen; the map is there for lookup by view.
    for (const auto &c : cards) {
        auto *card = new HomeOptionCard(c.icon, c.title, c.description, this);
        card->setObjectName(QStringLiteral("settings-home-") + enumName(c.view));
        column->addWidget(card);
        m_cards[c.view] = card;
    }
}

void HomeSectionView::render() {
    const auto &state = m_form.formState();
    setVisible(state.draft.has_value());
    // Without a draft there is no choice to mark, so the section stays hidden and the cards are
    // left alone.
    if (!state.draft)
        return;
    // While a save runs the tap handlers are taken away, so a tap cannot change the draft under
    // it. The chosen card stays marked.
    const bool editable = state.status != SettingsSaveStatus::saving;
    HomeForm *form = &m_form;
    for (auto &[view, card] : m_cards) {
        card->setSelected(*state.draft == view);
        // The view is copied into v because the loop's binding ends with the iteration. edit()
        // passes the current draft, which is ignored since a tap replaces it whole.
        if (editable)
            card->setOnTap([form, v = view] { form->edit([v](HomeView) { return v; }); });
        else
            card->setOnTap(nullptr);
    }
}

SettingsSectionParts homeSettingsSection() {
    SettingsSectionParts parts;
    parts.reloadsWithPreferences = true;
    parts.makeForm = [](SettingsScreen &screen) -> std::unique_ptr<SettingsForm> {
        SettingsScreen *s = &screen;
        HomeForm::Operations ops;
        ops.load = [s]() -> QCoro::Task<HomeView> {
            // The coroutine gets s as a parameter, which is copied into its frame. A capture would
            // live in the lambda object and could be gone after a suspension.
            return [](auto s) -> QCoro::Task<HomeView> {
                co_return s->preferences() ? s->preferences()->state().homeView
                                           : HomeView::calendar;
            }(s);
        };
        ops.apply = [s](HomeView, HomeView next) -> QCoro::Task<> {
            return [](auto s, HomeView next) -> QCoro::Task<> {
                // The local shared_ptr keeps the store alive in the coroutine's frame until the
                // write is done.
                std::shared_ptr<SettingsStore> store = s->makeSettingsStore();
                co_await store->writeSetting(QString(settings_keys::homeView), enumName(next));
            }(s, std::move(next));
        };
        return std::make_unique<HomeForm>(std::move(ops));
    };
    parts.buildBody = [](SettingsScreen &screen) -> SettingsSectionView * {
        SettingsForm *form = screen.form(SettingsSectionId::home);
        return form ? new HomeSectionView(screen, sectionFormAs<HomeView>(*form)) : nullptr;
    };
    return parts;
}

} // namespace qn
