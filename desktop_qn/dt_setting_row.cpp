/*
 * Lays out a title, an optional description and a control by hand, without a QLayout. layoutFor()
 * computes all the rectangles for a given width, and the height query, the placing of the control
 * and the painting each call it, so they agree without any cached state. The control is a child
 * widget that has to be moved explicitly, while the texts are drawn in paintEvent().
 */
#include "desktop_qn/dt_setting_row.h"

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "desktop_qn/dt_wrapped_text.h"

#include <QPainter>

namespace qn {

DtSettingRow::DtSettingRow(const QString &title, const QString &description, QWidget *control,
                           QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_description(description)
    , m_control(control) {
    if (control)
        control->setParent(this);
    setAccessibleName(description.isEmpty() ? title : title + QLatin1Char('\n') + description);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// At width 500 with a 120 × 32 control, a 20 px title and a 16 px description, the text is 500 -
// 120 - 16 = 364 wide. descH is 18 with its gap, so the height is 38 + 8 = 46, the title starts at
// y = 4, the description at 26 and the control at (380, 7).
DtSettingRow::Layout DtSettingRow::layoutFor(int width) const {
    constexpr int kPadY = 4;
    Layout l;
    const QnTextStyle title = bodyStyle(this);
    const QnTextStyle caption = captionStyle(this);
    const QSize control = m_control ? m_control->sizeHint() : QSize();
    if (width >= kBesideFrom) {
        // A wide control gets at most half of the row, so the text keeps the rest.
        const int controlWidth = qMin(control.width(), width / 2);
        const double textWidth = qMax(0, width - controlWidth - (m_control ? 16 : 0));
        const int titleH = wrappedTextHeight(title.font, m_title, textWidth);
        const int descH = m_description.isEmpty()
                              ? 0
                              : 2 + wrappedTextHeight(caption.font, m_description, textWidth);
        const int content = qMax(titleH + descH, control.height());
        l.height = qMax(36, content + 2 * kPadY);
        const double textTop = (l.height - titleH - descH) / 2.0;
        l.title = QRectF(0, textTop, textWidth, titleH);
        l.description = QRectF(0, textTop + titleH + 2, textWidth, descH - 2);
        l.control = QRect(width - controlWidth, (l.height - control.height()) / 2, controlWidth,
                          control.height());
    } else {
        const int titleH = wrappedTextHeight(title.font, m_title, width);
        const int descH =
            m_description.isEmpty() ? 0 : 2 + wrappedTextHeight(caption.font, m_description, width);
        l.title = QRectF(0, kPadY, width, titleH);
        l.description = QRectF(0, kPadY + titleH + 2, width, descH - 2);
        // With the same texts and control at width 300, the control starts at 4 + 20 + 18 + 8 = 50
        // and the row is 50 + 32 + 4 = 86 high.
        const int controlTop = kPadY + titleH + descH + (m_control ? 8 : 0);
        l.control = QRect(0, controlTop, qMin(control.width(), width), control.height());
        l.height = qMax(36, controlTop + control.height() + kPadY);
    }
    return l;
}

int DtSettingRow::heightForWidth(int width) const {
    return layoutFor(width).height;
}

QSize DtSettingRow::sizeHint() const {
    return {kBesideFrom, heightForWidth(kBesideFrom)};
}

QSize DtSettingRow::minimumSizeHint() const {
    return {120, 36};
}

void DtSettingRow::resizeEvent(QResizeEvent *) {
    if (m_control)
        m_control->setGeometry(layoutFor(width()).control);
}

bool DtSettingRow::event(QEvent *event) {
    // A scope change can alter the text styles without changing the row's size, so the control is
    // placed here rather than waiting for a resize event.
    if (event->type() == kQnScopeChangedEvent) {
        updateGeometry();
        if (m_control)
            m_control->setGeometry(layoutFor(width()).control);
    }
    return QWidget::event(event);
}

void DtSettingRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const Layout l = layoutFor(width());
    drawWrapped(p, l.title, m_title, bodyStyle(this));
    if (!m_description.isEmpty())
        drawWrapped(p, l.description, m_description, captionStyle(this));
}

} // namespace qn
