/*
 * Measures, paints and drives a check box with an optional wrapping label. A tap does not flip the
 * box: it passes the opposite of the current value to the callback, and the box changes when its
 * owner calls setValue. That call starts the animation whose value, from 0 to 1, blends the
 * outline, the fill and the tick in paintContent; a second animator fades hover and focus. The
 * label is laid out once to find the height and again to paint, so both must use the same width,
 * font and limit of two lines.
 */
#include "desktop_qn/dt_checkbox.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_colour.h"
#include "component_qn/qn_icons.h"
#include "component_qn/qn_scope.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace qn {

namespace {
constexpr double kBox = 18; // the box, drawn at 24 and scaled to fit 18
constexpr double kDrawnAt = 24;
constexpr double kFramePadding = 2;
constexpr double kFrameRadius = 4;
// 18 + 2 * 2 = 22, the side of the square that hover and focus are drawn on and the whole size of
// a box without a label.
constexpr double kFrame = kBox + 2 * kFramePadding;
constexpr int kLabelGap = 8;
constexpr int kMinRowHeight = 28;
constexpr double kCheckStroke = 2.0; // on screen

// Breaks the text at the given width and counts lines until the text ends or maxLines is reached,
// so text that needs five lines with a limit of two is given the height of two. Empty text still
// gets one line.
int wrappedHeight(const QFont &font, const QString &text, double width, int maxLines) {
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    int lines = 0;
    while (lines < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(qMax(1, lines) * metrics.lineSpacing()));
}
} // namespace

DtCheckbox::DtCheckbox(bool value, std::function<void(bool)> onChanged, const QString &label,
                       QWidget *parent)
    : DtInteractive(parent)
    , m_value(value)
    , m_label(label)
    , m_anim(this, tokens::kHoverMs)
    , m_check(this, value ? 1.0 : 0.0) {
    setIsButton(false);
    setSemanticLabel(label);
    setExcludeContentSemantics(true);
    setAccessibleChecked(value);
    setOnChanged(std::move(onChanged));
    // A label's height depends on the width it gets, so a layout must be free
    // to give it the second line: Fixed would pin it to the one-line height.
    QSizePolicy policy(label.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                       label.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    policy.setHeightForWidth(!label.isEmpty());
    setSizePolicy(policy);
}

// The tap handler reads m_value when the tap comes, not when it is set, so it offers the right
// opposite after any number of setValue calls. An empty callback removes the tap as well, which is
// what disables the box.
void DtCheckbox::setOnChanged(std::function<void(bool)> onChanged) {
    m_onChanged = std::move(onChanged);
    if (m_onChanged)
        setOnTap([this] { m_onChanged(!m_value); });
    else
        setOnTap(nullptr);
}

void DtCheckbox::setValue(bool value) {
    // An unchanged value must not start the animation again or touch the accessible state.
    if (value == m_value)
        return;
    m_value = value;
    setAccessibleChecked(value);
    // The box eases over 150 ms even with reduced motion.
    m_check.animateTo(value ? 1.0 : 0.0, tokens::kCheckboxMs);
}

QRectF DtCheckbox::labelRect(int width) const {
    const double x = kFrame + kLabelGap;
    return QRectF(x, 0, qMax(0.0, width - x), height());
}

int DtCheckbox::heightForWidth(int width) const {
    if (m_label.isEmpty())
        return static_cast<int>(kFrame);
    // The width left for the label is held to at least 1, so a very narrow layout still asks for a
    // valid line width.
    const int text =
        wrappedHeight(bodyStyle(this).font, m_label, qMax(1.0, width - kFrame - kLabelGap), 2);
    return qMax(kMinRowHeight, text);
}

QSize DtCheckbox::sizeHint() const {
    if (m_label.isEmpty())
        return {static_cast<int>(kFrame), static_cast<int>(kFrame)};
    const QFontMetricsF metrics(bodyStyle(this).font);
    const int width =
        static_cast<int>(std::ceil(kFrame + kLabelGap + metrics.horizontalAdvance(m_label)));
    return {width, heightForWidth(width)};
}

QSize DtCheckbox::minimumSizeHint() const {
    return {static_cast<int>(kFrame), m_label.isEmpty() ? static_cast<int>(kFrame) : kMinRowHeight};
}

//  frame (2 px padding, radius 4, hover tint, focus ring)
//  +------+
//  | [box] |  8  label (14/400, up to two lines)
//  +------+
void DtCheckbox::paintContent(QPainter &p, DtInteractionStates states) {
    const ThemePalette &palette = themePaletteOf(this);
    // Centred on the row's height: in a row 28 high the 22 px frame starts at y = 3.
    const QRectF frame(0, (height() - kFrame) / 2.0, kFrame, kFrame);
    if (m_anim.hovered() > 0.0) {
        QColor c = hoverTint(palette);
        c.setAlphaF(static_cast<float>(c.alphaF() * m_anim.hovered()));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(frame, kFrameRadius, kFrameRadius);
    }

    const bool disabled = states.testFlag(DtInteractionState::disabled);
    p.save();
    p.setOpacity(disabled ? 0.35 : 1.0);
    p.translate(frame.topLeft() + QPointF(kFramePadding, kFramePadding));
    // From here to restore() coordinates are in the 24-unit drawing, scaled by 18 / 24 = 0.75.
    p.scale(kBox / kDrawnAt, kBox / kDrawnAt);
    const double t = m_check.value();
    // Half of the 1.5 stroke falls outside its path, so an inset of 0.75 keeps the outline within
    // 0 to 24.
    const QRectF box(0.75, 0.75, kDrawnAt - 1.5, kDrawnAt - 1.5);
    p.setPen(QPen(lerpColour(palette.text, palette.accent, t), 1.5));
    QColor fill = palette.accent;
    fill.setAlphaF(static_cast<float>(t));
    p.setBrush(fill);
    p.drawRoundedRect(box, 6, 6);
    if (t > 0.0) {
        // The check drawing's stroke would shrink with the box to less than a
        // pixel, so the mark is stroked here at a weight that reads at 18 px.
        QColor mark = palette.onAccent;
        mark.setAlphaF(static_cast<float>(mark.alphaF() * t));
        QPainterPath path;
        path.moveTo(6.5, 12.5);
        path.lineTo(10.25, 16.25);
        path.lineTo(17.5, 8.25);
        // The width is enlarged to undo the scale: 2.0 * 24 / 18 is about 2.67 units, which the
        // 0.75 scale brings back to 2 px.
        QPen pen(mark, kCheckStroke * kDrawnAt / kBox);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    // Ends the scale and the disabled opacity together, so the focus ring and the label are placed
    // in widget coordinates and the label sets its own opacity.
    p.restore();

    if (m_anim.focused() > 0.0)
        paintFocusRing(p, frame, focusRing(this, kFrameRadius));

    if (!m_label.isEmpty()) {
        QnTextStyle style = bodyStyle(this).withWrapping();
        if (disabled) {
            style = style.withColour(palette.secondaryText);
            p.setOpacity(disabledContentOpacity(palette.secondaryText, palette.text));
        }
        const QRectF area = labelRect(width());
        p.setFont(style.font);
        p.setPen(style.colour);
        // Two lines at most; the second ends in an ellipsis when cut.
        const QFontMetricsF metrics(style.font);
        QTextLayout layout(m_label, style.font);
        layout.beginLayout();
        QList<QTextLine> lines;
        while (lines.size() < 2) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(area.width());
            lines << line;
        }
        layout.endLayout();
        const double total = lines.size() * metrics.lineSpacing();
        // Centres the block of lines in the row; with one 20 px line in a row of 28, the text
        // starts at y = 4.
        double y = area.top() + (area.height() - total) / 2.0;
        for (int i = 0; i < lines.size(); ++i) {
            const QTextLine &line = lines[i];
            QString text = m_label.mid(line.textStart(), line.textLength());
            // The last line laid out is shortened when text remains after it. The elision starts
            // from everything after the line's beginning, not just the part that fitted, because
            // that is what makes elidedText see an overflow and add the ellipsis.
            if (i == lines.size() - 1 && line.textStart() + line.textLength() < m_label.size())
                text =
                    metrics.elidedText(m_label.mid(line.textStart()), Qt::ElideRight, area.width());
            p.drawText(QPointF(area.left(), y + metrics.ascent()), text.trimmed());
            y += metrics.lineSpacing();
        }
    }
}

} // namespace qn
