/*
 * Builds a label whose font and colour are read from the parent's scope once, at creation.
 */
#include "app/editor/popover_parts.h"

#include <QLabel>

#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"

namespace qn {

QLabel *secondaryLabel(QWidget *parent) {
    auto *l = new QLabel(parent);
    // Text with angle brackets shows as typed instead of being taken for rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    const QnTextStyle s = bodyStyle(parent).withColour(themePaletteOf(parent).secondaryText);
    l->setFont(s.font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, s.colour);
    l->setPalette(pal);
    return l;
}

} // namespace qn
