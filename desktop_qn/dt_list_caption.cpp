/*
 * Measures and paints a wrapped caption with the same margins, so that the height it reports fits
 * what it draws.
 */
#include "desktop_qn/dt_list_caption.h"

#include "component_qn/design_tokens.h"
#include "desktop_qn/dt_wrapped_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qn {

DtListCaption::DtListCaption(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text) {
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int DtListCaption::heightForWidth(int width) const {
    // The margins, 8 at each side, 2 above and 4 below, must match paintEvent(). A width of 116
    // wraps at 100, and text 30 high gives 36.
    return 2 + wrappedTextHeight(captionStyle(this).font, m_text, width - 16) + 4;
}

QSize DtListCaption::sizeHint() const {
    const QFontMetricsF metrics(captionStyle(this).font);
    const int w = static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))) + 16;
    return {w, heightForWidth(w)};
}

void DtListCaption::paintEvent(QPaintEvent *) {
    QPainter p(this);
    drawWrapped(p, QRectF(8, 2, width() - 16, height() - 6), m_text, captionStyle(this));
}

} // namespace qn
