/*
 * Measures wrapped text by laying it out line by line, and paints it through QPainter's own
 * wrapping.
 */
#include "desktop_qn/dt_wrapped_text.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace qn {

int wrappedTextHeight(const QFont &font, const QString &text, double width) {
    if (text.isEmpty())
        return 0;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A zero or negative width still becomes 1 px, so each line can take at least some text
        // and the loop ends.
        line.setLineWidth(qMax(1.0, width));
        height += line.height();
    }
    layout.endLayout();
    // Rounds up, so a height of 33.2 gives 34 and the last line keeps its full height.
    return static_cast<int>(std::ceil(height));
}

void drawWrapped(QPainter &p, const QRectF &rect, const QString &text, const QnTextStyle &style) {
    p.setFont(style.font);
    p.setPen(style.colour);
    p.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere | Qt::TextWordWrap, text);
}

} // namespace qn
