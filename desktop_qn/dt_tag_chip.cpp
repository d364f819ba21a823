/*
 * Draws a tag pill by hand and places a separate button at its right end. The chip takes no focus
 * itself; the button answers taps and also Delete and Backspace, and all of these run the same
 * callback. The chip does not remove itself, which is up to that callback. Size hint, resize and
 * paint share the same constants, so the name ends before the button begins.
 */
#include "desktop_qn/dt_tag_chip.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_tooltip.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

namespace qn {

namespace {
constexpr int kHeight = 28;
constexpr int kLabelPaddingLeft = 12;
constexpr int kLabelPaddingRight = 2;
constexpr int kGap = 4;
constexpr int kEndMargin = 4;
constexpr int kRemove = 20;
} // namespace

DtChipRemoveButton::DtChipRemoveButton(const QString &tooltip, std::function<void()> onRemove,
                                       QWidget *parent)
    : DtInteractive(parent)
    , m_onRemove(std::move(onRemove))
    , m_anim(this, tokens::kHoverMs) {
    setSemanticLabel(tooltip);
    setExcludeContentSemantics(true);
    // Uses the member, since the parameter has already been moved from.
    setOnTap(m_onRemove);
    DtTooltip::attach(this, tooltip);
}

void DtChipRemoveButton::keyPressEvent(QKeyEvent *event) {
    // Without a callback the keys go on to the base class like any other.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && m_onRemove) {
        event->accept();
        // Runs a copy, because the callback may delete the chip and this button with it, and the
        // member would then be destroyed while it is running. For the same reason nothing touches
        // the button after the call.
        auto remove = m_onRemove;
        remove();
        return;
    }
    DtInteractive::keyPressEvent(event);
}

void DtChipRemoveButton::paintContent(QPainter &p, DtInteractionStates) {
    const ThemePalette &palette = themePaletteOf(this);
    const QRectF circle = QRectF(rect());
    const double press = m_anim.pressed();
    // Hover gives way as the press grows: at pressed 0.25 a full hover keeps a weight of 0.75.
    const double hover = m_anim.hovered() * (1.0 - press);
    p.setPen(Qt::NoPen);
    for (auto [colour, weight] :
         {std::pair{hoverTint(palette), hover}, std::pair{pressedTint(palette), press}}) {
        if (weight <= 0.0)
            continue;
        QColor c = colour;
        c.setAlphaF(static_cast<float>(colour.alphaF() * weight));
        p.setBrush(c);
        p.drawEllipse(circle);
    }
    // The palette has no disabled colour for it: a disabled button fades.
    p.setOpacity(hasOnTap() ? 1.0 : tokens::kDisabledContentOpacity);
    paintQnIcon(p, circle.center() - QPointF(8, 8), 16, QnIcons::close, palette.iconColour(),
                componentSettingsOf(this));
    // Restored before the focus ring, which would otherwise fade with the icon.
    p.setOpacity(1.0);
    if (m_anim.focused() > 0.0)
        paintFocusRing(p, circle, focusRing(this, 10));
}

DtTagChip::DtTagChip(const QString &tagName, QnIcons icon, std::function<void()> onRemove,
                     const QString &removeTooltip, QWidget *parent)
    : QWidget(parent)
    , m_name(tagName)
    , m_icon(icon)
    , m_remove(new DtChipRemoveButton(removeTooltip, std::move(onRemove), this)) {
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(tagName);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize DtTagChip::sizeHint() const {
    const QFontMetricsF metrics(buttonLabelStyle(this).font);
    // With a 16 px icon and a name 40.3 px wide this is 12 + 16 + 4 + 40.3 + 2 = 74.3. Rounded up
    // to 75, plus 20 and 4 for the button and its margin, the chip is 99 wide.
    const double label = kLabelPaddingLeft + tokens::kIconSize + kGap +
                         metrics.horizontalAdvance(m_name) + kLabelPaddingRight;
    return {static_cast<int>(std::ceil(label)) + kRemove + kEndMargin, kHeight};
}

QSize DtTagChip::minimumSizeHint() const {
    // The same sum without the name, which may be squeezed out completely while icon and button
    // still fit.
    return {kLabelPaddingLeft + tokens::kIconSize + kGap + kLabelPaddingRight + kRemove +
                kEndMargin,
            kHeight};
}

void DtTagChip::resizeEvent(QResizeEvent *) {
    // Placed from the right edge: in a chip 99 wide and 28 high the button goes to x = 75, y = 4.
    m_remove->setGeometry(width() - kEndMargin - kRemove, (height() - kRemove) / 2, kRemove,
                          kRemove);
}

bool DtTagChip::event(QEvent *event) {
    if (event->type() == kQnScopeChangedEvent) {
        // Another scope can bring another font, which changes the size hint, so the layout has to
        // ask for it again; the repaint picks up the colours.
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

//  ( 12 | tags 16 | 4 | name (13/500) | 2 | (x) 20 | 4 )   28 high, radius 14
void DtTagChip::paintEvent(QPaintEvent *) {
    const ThemePalette &palette = themePaletteOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 px border on whole pixels and inside the widget; the corner
    // radius shrinks by the same amount.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(hoverTint(palette));
    p.setPen(QPen(palette.highContrast ? palette.text : palette.controlBorder(), 1.0));
    p.drawRoundedRect(box, tokens::kChipRadius - 0.5, tokens::kChipRadius - 0.5);
    double x = kLabelPaddingLeft;
    paintQnIcon(p, QPointF(x, (height() - tokens::kIconSize) / 2.0), tokens::kIconSize, m_icon,
                palette.secondaryText, componentSettingsOf(this));
    x += tokens::kIconSize + kGap;
    // In a chip 99 wide the name runs from 32 to 99 - 4 - 20 - 2 = 73, which gives 41 px to a name
    // of 40.3.
    const double right = width() - kEndMargin - kRemove - kLabelPaddingRight;
    paintStyledText(p, QRectF(x, 0, qMax(0.0, right - x), height()), m_name,
                    buttonLabelStyle(this));
}

} // namespace qn
