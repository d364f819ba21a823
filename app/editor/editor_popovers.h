#pragma once

#include <QRect>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/editor/editor_tag_field.h"
#include "app/editor/question_chooser.h"

namespace qn {

class EditorPage;
class EntryEditorController;

// The home screen's openers. Each asks the page for its anchor when no rectangle is
// given, saves pending text first (not awaited), and sends one event on a result.
struct EditorPopoverParts {
    CreatePrompt createPrompt;
    CreateTag createTag;
    Qt::DayOfWeek firstWeekday = Qt::Monday;
    bool use24Hour = true;
};
QCoro::Task<> openQuestionChooser(EditorPage *page, EntryEditorController *editor,
                                  std::optional<QRect> rect, EditorPopoverParts services);
QCoro::Task<> openTagChooser(EditorPage *page, EntryEditorController *editor,
                             std::optional<QRect> rect, EditorPopoverParts services);
QCoro::Task<> openDayTimePicker(EditorPage *page, EntryEditorController *editor,
                                std::optional<QRect> rect, EditorPopoverParts services);

} // namespace qn
