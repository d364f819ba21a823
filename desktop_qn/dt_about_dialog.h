#pragma once

#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace qn {

class DtDialog;

// What the about dialog shows; every text is given by the caller.
struct DtAboutDialogTexts {
    // The logo view (hidden from assistive technology); the dialog owns it.
    QWidget *logo = nullptr;
    QString name;
    std::optional<QString> tagline;
    QString version;
    std::vector<QString> detailLines;
    QString closing;
};

// The about dialog: one centred column (logo, name as a heading, tagline, version,
// detail lines, closing text) that scrolls in a low window, and a Close button at the
// end. 400 wide where the window allows; Enter (outside a text field) and Escape close it.
DtDialog *buildDtAboutDialog(QWidget *context, DtAboutDialogTexts texts);

} // namespace qn
