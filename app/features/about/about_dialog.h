#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace qn {

class DtDialog;

// The about dialog's version line: the catalogue's version message with the version and
// build number this program was built with.
QString aboutVersionLine(QWidget *context);
// The about dialog with the application's texts, not yet shown.
DtDialog *buildAboutDialog(QWidget *context);
// Shows the about dialog and completes when it is closed.
QCoro::Task<> showAboutDialog(QWidget *context);

} // namespace qn
