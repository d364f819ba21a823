#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace qn {

class DtDialog;

// The question a quit asks when the latest text could not be written: why, and
// whether to quit without it. Keep Editing is the default and holds the focus, so
// Enter never throws the text away. True only when the user quits without saving.
QCoro::Task<bool> askQuitWithoutSaving(QWidget *context);
DtDialog *buildQuitWithoutSavingDialog(QWidget *context);

} // namespace qn
