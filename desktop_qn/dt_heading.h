#pragma once

class QWidget;

namespace qn {

// Marks a widget's accessibility node as a heading named by its accessible
// name (or a label's text).
void dtMarkAsHeading(QWidget *widget);
bool dtIsHeading(const QWidget *widget);

} // namespace qn
