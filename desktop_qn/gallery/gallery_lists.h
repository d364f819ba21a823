#pragma once

class QVBoxLayout;
class QWidget;

namespace qn {

// The gallery's sections of rows, lists and inputs: rows and sidebar pieces,
// grid navigation, inline editing, select, time field, reorderable list,
// scrollbar with its label and the settings frame.
void addListsSections(QVBoxLayout *column, QWidget *page);

} // namespace qn
