#pragma once

#include "component_qn/design_tokens.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace qn {

// Text wrapped at word boundaries, or anywhere where a word is wider than the
// line: its height at a width, and drawing it from the top left of a box.
int wrappedTextHeight(const QFont &font, const QString &text, double width);
void drawWrapped(QPainter &p, const QRectF &rect, const QString &text, const QnTextStyle &style);

} // namespace qn
