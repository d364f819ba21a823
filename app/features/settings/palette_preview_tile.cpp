/*
 * Paints a selectable preview of one theme: a miniature card in that theme's colours with the
 * theme's name beneath it. The tile mixes two palettes: the card's contents come from the stored
 * variant, while the selected border, the check badge and the name come from the palette in force
 * around the tile. Interaction states drive the rest, choosing border colour and width, badge,
 * font weight and focus halo. The size hint and the painting share the same card height, gap and
 * caption style, so a change to one has to be carried to the other.
 */
#include "app/features/settings/palette_preview_tile.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "component_qn/design_tokens.h"
#include "component_qn/qn_icons.h"
#include "component_qn/qn_scope.h"

namespace qn {

namespace {
constexpr double kCardRadius = 8;
constexpr int kCheckSize = 16;
constexpr int kInset = 10;

// The name under the card: at most two lines, the second cut with an ellipsis.
QStringList nameLines(const QString &name, const QFont &font, double width) {
    QTextLayout layout(name, font);
    layout.beginLayout();
    QStringList lines;
    // Stops early when the layout runs out of text, so a short name gives a single line.
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the line's text range is read, since it decides where the
        // line breaks.
        line.setLineWidth(width);
        lines.append(name.mid(line.textStart(), line.textLength()).trimmed());
        // Text left over after the second line means the name is too long. The elision then gets
        // everything from that line's start, because the line's own text already fits and would
        // show no ellipsis.
        if (lines.size() == 2 && line.textStart() + line.textLength() < name.size())
            lines.last() =
                QFontMetricsF(font).elidedText(name.mid(line.textStart()), Qt::ElideRight, width);
    }
    layout.endLayout();
    return lines;
}
} // namespace

PalettePreviewTile::PalettePreviewTile(const ThemePalette &variant, const QString &name,
                                       QWidget *parent)
    : DtInteractive(parent)
    , m_variant(variant)
    , m_name(name)
    , m_halo(new DtFocusHalo(this, kCardRadius)) {
    setSemanticLabel(name);
    setExcludeContentSemantics(true);
    // The halo surrounds the card alone and leaves the name outside.
    m_halo->setBox(QRect(0, 0, kWidth, kCardHeight));
}

void PalettePreviewTile::onStatesChanged(DtInteractionStates states) {
    if (m_halo)
        m_halo->setStrength(states.testFlag(DtInteractionState::focused) ? 1.0 : 0.0);
}

QSize PalettePreviewTile::sizeHint() const {
    const QFontMetricsF m(captionStyle(this).font);
    // Room for two lines is kept even for a short name, so the height doesn't depend on the name.
    // A line spacing of 14.3 gives 28.6, rounded up to 29.
    return {kWidth, kCardHeight + kNameGap + static_cast<int>(std::ceil(2 * m.lineSpacing()))};
}

QColor PalettePreviewTile::borderColour() const {
    const DtInteractionStates s = states();
    // Selection is tested first, so a selected tile keeps its accent border while hovered.
    if (s.testFlag(DtInteractionState::selected))
        return themePaletteOf(this).accent;
    if (s.testFlag(DtInteractionState::hovered))
        return m_variant.secondaryText;
    return m_variant.borderTone;
}

double PalettePreviewTile::borderWidth() const {
    const DtInteractionStates s = states();
    return s.testFlag(DtInteractionState::selected) ? 2.0 : 1.0;
}

//   ┌────────────────────────┐  card 104 × 68 in the variant's background
//   │ ▬▬▬▬▬                ✓ │  title bar 48 × 7 (text colour), check when selected
//   │ ┌──────────────────┐   │
//   │ │ ●  ●  ●  ●  ●    │   │  surface card with five dots, the middle one accent
//   │ └──────────────────┘   │
//   │ ▬▬▬▬▬▬▬                │  line 64 × 5 (secondary text)
//   └────────────────────────┘
//            Name               caption, two lines at most, bold when selected
void PalettePreviewTile::paintContent(QPainter &p, DtInteractionStates states) {
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette current = themePaletteOf(this);
    const bool selected = states.testFlag(DtInteractionState::selected);
    const double border = borderWidth();
    // A pen straddles its path, so insetting by half the border keeps the whole stroke inside the
    // card: a width of 2 insets by 1.
    const QRectF card(border / 2, border / 2, kWidth - border, kCardHeight - border);
    p.setPen(QPen(borderColour(), border));
    p.setBrush(m_variant.background);
    p.drawRoundedRect(card, kCardRadius, kCardRadius);

    p.setPen(Qt::NoPen);
    p.setBrush(m_variant.text);
    p.drawRoundedRect(QRectF(kInset, 10, 48, 7), 3.5, 3.5);
    const QRectF surface(kInset, 24, kWidth - 2 * kInset - 12, 22);
    p.setBrush(m_variant.surfaceAlt);
    p.drawRoundedRect(surface, 5, 5);
    const double dot = 10;
    // Five dots leave six equal gaps, counting both ends: a surface 72 wide gives (72 - 50) / 6,
    // about 3.67.
    const double gap = (surface.width() - 5 * dot) / 6;
    for (int i = 0; i < 5; ++i) {
        p.setBrush(i == 2 ? m_variant.accent : m_variant.secondaryText);
        p.drawEllipse(QRectF(surface.left() + gap + i * (dot + gap), surface.center().y() - dot / 2,
                             dot, dot));
    }
    p.setBrush(m_variant.secondaryText);
    p.drawRoundedRect(QRectF(kInset, 53, 64, 5), 2.5, 2.5);

    if (selected) {
        const QRectF badge(kWidth - kCheckSize - 6, 6, kCheckSize, kCheckSize);
        p.setBrush(current.accent);
        p.drawEllipse(badge);
        paintQnIcon(p, badge.topLeft() + QPointF(2, 2), kCheckSize - 4, QnIcons::check,
                    current.onAccent, componentSettingsOf(this));
    }

    QnTextStyle style = captionStyle(this);
    if (selected)
        style.font.setWeight(QFont::Bold);
    style.colour = current.text;
    p.setFont(style.font);
    p.setPen(style.colour);
    const QFontMetricsF m(style.font);
    double y = kCardHeight + kNameGap;
    // Wrapping measures with the font being painted, so a bold name may break earlier than a
    // regular one.
    for (const QString &line : nameLines(m_name, style.font, kWidth)) {
        p.drawText(QRectF(0, y, kWidth, m.lineSpacing()), Qt::AlignHCenter | Qt::AlignTop, line);
        y += m.lineSpacing();
    }
}

} // namespace qn
