/*
 * Opens the editor's three popovers as coroutines that outlive the click that started them. Each
 * one settles on an anchor, gives up unless the editor is ready, starts a flush, then suspends
 * until the popover closes. The question and day-time openers turn the value they get back into
 * one event. The tag opener ignores that value, because its field reports changes while it is
 * still open.
 */
#include "app/editor/editor_popovers.h"

#include <QPointer>

#include "app/editor/day_time_picker.h"
#include "app/editor/editor_page.h"
#include "app/editor/entry_editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "desktop_qn/dt_popover.h"

namespace qn {

namespace {

// Maps the top-left corner alone and keeps the size: a 100x30 rectangle at (10, 20) in a window
// whose origin is at (500, 300) on screen becomes 100x30 at (510, 320).
QRect toScreen(const EditorPage *page, QRect windowRect) {
    return QRect(page->window()->mapToGlobal(windowRect.topLeft()), windowRect.size());
}

} // namespace

namespace {

bool isReady(const EntryEditorController &editor) {
    return editor.state().status == EntryEditorStatus::ready;
}

} // namespace

QCoro::Task<> openQuestionChooser(EditorPage *page, EntryEditorController *editor,
                                  std::optional<QRect> rect, EditorPopoverParts services) {
    // The page may be destroyed while the popover is open, so after the await this guard is tested
    // instead of the raw pointer.
    QPointer<EditorPage> guard(page);
    // Without a question on show the day-time anchor stands in; if that is missing too, nothing
    // opens.
    if (!rect && page)
        rect = page->questionAnchorRect() ? page->questionAnchorRect() : page->dayTimeAnchorRect();
    if (!page || !isReady(*editor) || !rect)
        co_return;
    auto flushing = editor->flushEditor();
    // Copied before the suspension, so the chooser gets the question as it stood at opening.
    const std::optional<QString> current =
        editor->state().draft ? editor->state().draft->promptText : std::nullopt;
    const auto app = appLocalizationsOf(page);
    EntryEditorController *e = editor;
    const std::optional<QVariant> chosen = co_await showDtPopover(
        page, toScreen(page, *rect),
        [current, e, create = services.createPrompt](QWidget *context) -> QWidget * {
            return new QuestionChooser(
                current, [e] { return e->loadEditorQuestions(); }, create, context);
        },
        {.semanticLabel = app ? app->guidingQuestionEllipsis() : QString(),
         .width = 360,
         .maxHeight = 480});
    // No value means the popover was dismissed, which must leave the question as it is.
    if (!chosen || !guard || editor->isEditorClosed())
        co_return;
    // An empty list is a real answer, not a dismissal: it sends PromptChanged with nullopt and so
    // clears the question, while a list holding "Q" sends "Q".
    const QStringList list = chosen->toStringList();
    editor->add(
        PromptChanged{list.isEmpty() ? std::nullopt : std::optional<QString>(list.front())});
}

QCoro::Task<> openTagChooser(EditorPage *page, EntryEditorController *editor,
                             std::optional<QRect> rect, EditorPopoverParts services) {
    if (!rect && page)
        rect = page->tagsAnchorRect() ? page->tagsAnchorRect() : page->dayTimeAnchorRect();
    if (!page || !isReady(*editor) || !rect)
        co_return;
    auto flushing = editor->flushEditor();
    const QSet<std::int64_t> initial =
        editor->state().draft ? editor->state().draft->tagIds : QSet<std::int64_t>{};
    const auto app = appLocalizationsOf(page);
    EntryEditorController *e = editor;
    co_await showDtPopover(
        page, toScreen(page, *rect),
        [initial, e, create = services.createTag](QWidget *context) -> QWidget * {
            return new EditorTagField(
                initial,
                [e](QSet<std::int64_t> ids) {
                    // This runs on a change inside the popover, by which time the editor may have
                    // closed.
                    if (!e->isEditorClosed())
                        e->add(TagsChanged{std::move(ids)});
                },
                [e] { return e->loadEditorTags(); }, create, context);
        },
        {.semanticLabel = app ? app->tagsEllipsis() : QString(), .width = 300, .maxHeight = 480});
}

QCoro::Task<> openDayTimePicker(EditorPage *page, EntryEditorController *editor,
                                std::optional<QRect> rect, EditorPopoverParts services) {
    QPointer<EditorPage> guard(page);
    if (!rect && page)
        rect = page->dayTimeAnchorRect();
    // The picker starts from the draft's time, so a draft is required here, where the other
    // openers do without one.
    if (!page || !isReady(*editor) || !editor->state().draft || !rect)
        co_return;
    auto flushing = editor->flushEditor();
    const LocalDateTime initial = editor->state().draft->entryAt;
    const QDate today = editor->state().today.date();
    const auto app = appLocalizationsOf(page);
    const std::optional<QVariant> chosen =
        co_await showDtPopover(page, toScreen(page, *rect),
                               [initial, today, services](QWidget *context) -> QWidget * {
                                   return new DayTimePicker(initial, today, services.firstWeekday,
                                                            services.use24Hour, context);
                               },
                               {.semanticLabel = app ? app->entryDayAndTime() : QString(),
                                .width = 320,
                                .maxHeight = 560});
    if (!chosen || !chosen->isValid() || !guard || editor->isEditorClosed())
        co_return;
    // Only the date and the clock time are taken over; the zone of the QDateTime plays no part in
    // the entry's time.
    const QDateTime at = chosen->toDateTime();
    editor->add(DayTimeChanged{LocalDateTime(at.date(), at.time())});
}

} // namespace qn
