#pragma once

class QWidget;

namespace qn {

// The content of a view moved under a pointer that stayed still (a wheel or key step,
// rows put in above): the window is told the pointer is where it was, as a move of the
// pointer would tell it, so that the hover, the cursor's shape and the row under the
// pointer are the ones now there before the next frame is drawn. Nothing is told while
// the pointer is outside the viewport or over another window, a button is held or a
// popup has the pointer. The cost is one look-up of the widget under the pointer, and a
// surface whose hover does not change is not drawn again.
void dtRecheckPointer(QWidget *viewport);

} // namespace qn
