/*
 * Shows the moods as a row of chips and turns a tap into a choice of one mood or none. The picker
 * does not change its selection on a tap: it reports the next value through m_onChange, and the
 * chips follow when setSelected is called. A chip reads its name again when it is shown or its
 * scope changes, because the scope above it can differ from the one at construction. Painting
 * works from the animated amounts in m_anim and the palette in force at that moment.
 */
#include "app/editor/mood_picker.h"

#include <QHBoxLayout>
#include <QPainter>

#include "component_qn/design_tokens.h"
#include "component_qn/l10n/component_qn_localizations.h"
#include "component_qn/qn_icons.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_tooltip.h"

namespace qn {
namespace {

constexpr int kIconSize = 28;
constexpr int kPadding = 8;
constexpr double kRadius = 8.0;
constexpr int kChipGap = 6;
constexpr double kHighContrastOutline = 2.0;
constexpr double kSelectedFillAlpha = 0.16;

// Scales the alpha the colour already has instead of replacing it: a tint of alpha 0.5 with weight
// 0.5 is drawn at 0.25.
QColor mix(const QColor &over, double alpha) {
    QColor c = over;
    c.setAlphaF(float(over.alphaF() * alpha));
    return c;
}

} // namespace

QString moodLabel(const ComponentQnLocalizations &texts, QnMood mood) {
    // Without a default case, compilers can warn when a mood is added but not handled here. The
    // return after the switch serves values outside the enumeration.
    switch (mood) {
    case QnMood::awful:
        return texts.awfulLabel();
    case QnMood::bad:
        return texts.badLabel();
    case QnMood::okay:
        return texts.okayLabel();
    case QnMood::good:
        return texts.goodLabel();
    case QnMood::great:
        return texts.greatLabel();
    }
    return {};
}

QnIcons moodIcon(QnMood mood) {
    switch (mood) {
    case QnMood::awful:
        return QnIcons::moodAwful;
    case QnMood::bad:
        return QnIcons::moodBad;
    case QnMood::okay:
        return QnIcons::moodOkay;
    case QnMood::good:
        return QnIcons::moodGood;
    case QnMood::great:
        return QnIcons::moodGreat;
    }
    return QnIcons::moodOkay;
}

MoodChip::MoodChip(QnMood mood, QWidget *parent)
    : DtInteractive(parent)
    , m_mood(mood)
    , m_anim(this) {
    setObjectName(QStringLiteral("qn-mood-") + moodName(mood));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    relabel();
}

void MoodChip::relabel() {
    const QString name = moodLabel(*componentQnLocalizationsOf(this), m_mood);
    setSemanticLabel(name);
    // The faces alone do not say which mood they are.
    DtTooltip::attach(this, name);
}

void MoodChip::showEvent(QShowEvent *e) {
    relabel();
    DtInteractive::showEvent(e);
}

void MoodChip::onScopeChanged() {
    m_anim.finish();
    relabel();
}

QSize MoodChip::sizeHint() const {
    // 28 + 2 * 8 makes 44 by 44. The height is fixed, while the width may grow with the row.
    return {kIconSize + 2 * kPadding, kIconSize + 2 * kPadding};
}
QSize MoodChip::minimumSizeHint() const {
    return sizeHint();
}

void MoodChip::paintContent(QPainter &p, DtInteractionStates) {
    //  +---------------------------+
    //  |  8  [ icon 28 x 28 ]  8   |   radius 8; outline 1 (2 in high contrast)
    //  +---------------------------+
    const ThemePalette palette = themePaletteOf(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double outline = palette.highContrast ? kHighContrastOutline : 1.0;
    // A pen is centred on its path, so the box moves in by half the outline to keep the whole
    // stroke inside the widget: 1 pixel per side for an outline of 2.
    const QRectF box =
        QRectF(rect()).adjusted(outline / 2, outline / 2, -outline / 2, -outline / 2);
    const double selected = m_anim.selected();
    // The colours switch at the middle of the animation and do not blend: at 0.5 the chip still
    // looks unselected, just above it selected.
    const QColor fill = selected > 0.5 ? palette.moodChipSelected : palette.moodChipFill;
    // In high contrast the outline keeps its colour, and selection shows in the fill and the icon.
    p.setPen(QPen(palette.highContrast
                      ? palette.moodChipOutline
                      : (selected > 0.5 ? palette.moodChipSelected : palette.moodChipOutline),
                  outline));
    p.setBrush(selected > 0.5 ? mix(fill, kSelectedFillAlpha) : fill);
    p.drawRoundedRect(box, kRadius, kRadius);
    // Hover gives way as the press grows, so the tints do not pile up: hovered 1 and pressed 0.25
    // give weights 0.75 and 0.25.
    const double hover = m_anim.hovered() * (1.0 - m_anim.pressed());
    for (auto [colour, weight] : {std::pair{hoverTint(palette), hover},
                                  std::pair{pressedTint(palette), m_anim.pressed()}}) {
        if (weight <= 0.0)
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(mix(colour, weight));
        p.drawRoundedRect(box, kRadius, kRadius);
    }
    const QColor iconColour = selected > 0.5 ? palette.moodChipSelected : palette.moodChipText;
    // Half the icon size, 14, taken from the centre keeps the icon in the middle however wide the
    // chip is.
    paintQnIcon(p, box.center() - QPointF(kIconSize / 2.0, kIconSize / 2.0), kIconSize,
                moodIcon(m_mood), iconColour, componentSettingsOf(this));
    if (m_anim.focused() > 0.0)
        paintFocusRing(p, QRectF(rect()), focusRing(this, kRadius));
}

MoodPicker::MoodPicker(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("editor-moods"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kChipGap);
    for (QnMood mood : kAllMoods) {
        auto *chip = new MoodChip(mood, this);
        // The selection is read at the time of the tap. With okay selected, tapping okay reports
        // none and tapping good reports good.
        chip->setOnTap([this, mood] {
            const std::optional<QnMood> next =
                m_selected == mood ? std::nullopt : std::optional<QnMood>(mood);
            if (m_onChange)
                m_onChange(next);
        });
        m_chips[size_t(moodIndex(mood))] = chip;
        row->addWidget(chip, 1);
    }
}

void MoodPicker::setSelected(std::optional<QnMood> mood) {
    m_selected = mood;
    // An empty optional equals no mood, so passing none deselects all the chips. m_onChange is not
    // called from here.
    for (MoodChip *chip : m_chips)
        chip->setSelected(mood == chip->mood());
}

} // namespace qn
