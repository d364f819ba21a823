#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/store/journal_records.h"
#include "app/store/tag_use_cases.h"

class QScrollArea;
class QVBoxLayout;

namespace qn {

class DtListRow;
class DtTextField;

using LoadPrompts = std::function<QCoro::Task<std::vector<Prompt>>()>;
using CreatePrompt = std::function<QCoro::Task<SavePromptResult>(QString text)>;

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

} // namespace qn
