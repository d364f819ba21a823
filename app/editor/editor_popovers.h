#pragma once

#include <QDate>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/editor/editor_choosers.h"
#include "app/store/journal_records.h"
#include "app/store/local_date_time.h"
#include "app/store/tag_use_cases.h"
#include "desktop_qn/dt_time_value.h"

class QScrollArea;
class QVBoxLayout;
class QLabel;

namespace qn {

class DtButton;
class DtListRow;
class DtTextField;
class DtTimeField;
class DtVirtualList;
class EditorPage;
class EntryEditorController;

using LoadPrompts = std::function<QCoro::Task<std::vector<Prompt>>()>;
using LoadTags = std::function<QCoro::Task<std::vector<Tag>>()>;
using CreatePrompt = std::function<QCoro::Task<SavePromptResult>(QString text)>;
using CreateTag = std::function<QCoro::Task<SaveTagResult>(QString name)>;

// The guiding-question chooser: the user's questions, no question, or a new one. It
// closes its popover with a QString (the question), a null QVariant of type QString
// (no question), or nothing when dismissed.
class QuestionChooser : public QWidget {
    Q_OBJECT
public:
    QuestionChooser(std::optional<QString> currentText, LoadPrompts load, CreatePrompt create,
                    QWidget *parent = nullptr);
    ~QuestionChooser() override;

    bool isCreating() const { return m_creating; }
    std::optional<QString> errorText() const { return m_errorText; }
    DtTextField *newQuestionField() const { return m_field; }
    std::vector<DtListRow *> questionRows() const;
    DtListRow *noneRow() const { return m_noneRow; }
    DtListRow *newRow() const { return m_newRow; }
    // What the popover was closed with: a question, no question (none inside), or
    // nothing yet.
    std::optional<std::optional<QString>> result() const { return m_result; }

    void setCreating(bool creating);
    QCoro::Task<> createQuestion();

private:
    QCoro::Task<> load(LoadPrompts load);
    void rebuild();
    void finish(std::optional<QString> text);

    std::optional<QString> m_current;
    CreatePrompt m_create;
    std::optional<std::vector<Prompt>> m_questions;
    bool m_creating = false;
    std::optional<QString> m_errorText;
    std::optional<std::optional<QString>> m_result;
    QWidget *m_listView;
    QVBoxLayout *m_listRows;
    QScrollArea *m_scroll;
    QWidget *m_formView;
    DtTextField *m_field;
    DtListRow *m_noneRow;
    DtListRow *m_newRow;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The tag chooser: a search field over the tags, toggling rows and a create row. Each
// change of the selection is reported at once. The rows are a virtual list: row widgets
// exist only for the rows in view, however many tags there are.
class EditorTagField : public QWidget {
    Q_OBJECT
public:
    EditorTagField(QSet<std::int64_t> initialTagIds,
                   std::function<void(QSet<std::int64_t>)> onChanged, LoadTags load,
                   CreateTag create, QWidget *parent = nullptr);
    ~EditorTagField() override;

    DtTextField *queryField() const { return m_query; }
    const QSet<std::int64_t> &selected() const { return m_selected; }
    std::optional<QString> errorText() const { return m_errorText; }
    // The rows that have widgets now, in list order, without the create row.
    std::vector<DtListRow *> tagRows() const;
    // The create row, while it is shown.
    DtListRow *createRow() const;
    bool showsNoTags() const;
    DtVirtualList *list() const { return m_list; }
    // The tags the list shows for the query, in list order.
    std::vector<std::int64_t> shownTagIds() const;

    void toggle(std::int64_t tagId);
    QCoro::Task<> createOrSelect();
    QCoro::Task<> createTag();
    // The row Up and Down point at from the field, the create row included; Enter
    // takes it. None until an arrow is pressed, and again after each edit of the query.
    std::optional<int> highlightedIndex() const { return m_highlight; }
    // The highlighted row, while it has a widget.
    DtListRow *highlightedRow() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> load(LoadTags load);
    void moveHighlight(int delta);
    void submit();
    void rebuild();
    void bindRow(DtListRow *row, int index);
    void activateRow(int index);
    const std::vector<QString> &foldedNames();

    std::function<void(QSet<std::int64_t>)> m_onChanged;
    CreateTag m_create;
    std::optional<std::vector<Tag>> m_tags;
    // The tags' folded names, made at the first query that needs them.
    std::vector<QString> m_folded;
    TagMatches m_matches;
    bool m_showsCreate = false;
    QString m_createName;
    QSet<std::int64_t> m_selected;
    std::optional<QString> m_errorText;
    std::optional<int> m_highlight;
    DtTextField *m_query;
    QLabel *m_noTags;
    DtVirtualList *m_list;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The month grid of the picker: weeks from the first weekday, today marked, days after
// today disabled.
class DayTimeCalendar : public QWidget {
    Q_OBJECT
public:
    DayTimeCalendar(DayTimeSelection *selection, Qt::DayOfWeek firstWeekday,
                    QWidget *parent = nullptr);
    std::function<void(QDate)> onDayChosen;
    std::function<void()> onApply;
    std::function<void()> onChanged;
    QSize sizeHint() const override { return {296, 252}; }
    QDate dayAt(QPoint p) const;
    // The shown month as the month calendar titles it, and the weekday initials
    // from the first weekday on, in the app's language.
    QString monthTitle() const;
    QStringList weekdayInitials() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void keyReleaseEvent(QKeyEvent *) override;

private:
    QString localeName() const;
    QDate firstCell() const;
    QRectF cellRect(int index) const;
    QRectF arrowRect(int which) const; // 0 previous month, 1 next
    DayTimeSelection *m_selection;
    Qt::DayOfWeek m_firstWeekday;
};

// The day-and-time picker: closes its popover with a QDateTime holding the local
// wall-clock result, or nothing.
class DayTimePicker : public QWidget {
    Q_OBJECT
public:
    DayTimePicker(LocalDateTime initial, QDate today, Qt::DayOfWeek firstWeekday, bool use24Hour,
                  QWidget *parent = nullptr);
    const DayTimeSelection &selection() const { return m_selection; }
    DayTimeCalendar *calendar() const { return m_calendar; }
    DtTimeField *timeField() const { return m_time; }
    LocalDateTime value() const;
    void apply();
    std::optional<LocalDateTime> result() const { return m_result; }

private:
    DayTimeSelection m_selection;
    DtTimeValue m_timeValue;
    DayTimeCalendar *m_calendar;
    DtTimeField *m_time;
    std::optional<LocalDateTime> m_result;
};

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
