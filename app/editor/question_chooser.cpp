/*
 * Keeps two views in one widget, a list of questions and a form for a new one, and hides one while
 * the other is up. The constructor builds both, draws a placeholder and starts the asynchronous
 * read, which fills the list when it ends. A tap on a question or on the none row, or a successful
 * create, leads to finish(), which records the result and closes the popover. Both coroutines hold
 * a copy of the m_alive pointer, because the widget can go away while they wait.
 */
#include "app/editor/question_chooser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/editor/popover_parts.h"
#include "app/l10n/app_localizations.h"
#include "app/store/text_fold.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_scope.h"
#include "core/error.h"
#include "core/log.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_list_row.h"
#include "desktop_qn/dt_popover.h"
#include "desktop_qn/dt_text_field.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {

namespace {

// takeAt() hands the item over, and deleting an item does not delete its widget, so both are
// released here. Stretch items have no widget. deleteLater() puts off the widget's end to the
// event loop, so one that is still handling an event survives it.
void clearLayout(QVBoxLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

} // namespace

QuestionChooser::QuestionChooser(std::optional<QString> currentText, LoadPrompts load,
                                 CreatePrompt create, QWidget *parent)
    : QWidget(parent)
    , m_current(std::move(currentText))
    , m_create(std::move(create)) {
    // Texts and styles come from the parent's scope when there is a parent. Without a catalogue
    // the app's own texts stay empty.
    const auto app = appLocalizationsOf(parent ? parent : this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);

    m_listView = new QWidget(this);
    auto *list = new QVBoxLayout(m_listView);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    auto *rowsHolder = new QWidget(m_listView);
    m_listRows = new QVBoxLayout(rowsHolder);
    m_listRows->setContentsMargins(0, 0, 0, 0);
    m_listRows->setSpacing(0);
    m_scroll = new ContentScrollArea(m_listView);
    m_scroll->setWidget(rowsHolder);
    list->addWidget(m_scroll);
    auto *divider = new QWidget(m_listView);
    divider->setFixedHeight(1);
    // A plain child QWidget paints its Window colour only with this set; the line would not show
    // otherwise.
    divider->setAutoFillBackground(true);
    {
        QPalette pal = divider->palette();
        pal.setColor(QPalette::Window, themePaletteOf(parent ? parent : this).separator());
        divider->setPalette(pal);
    }
    list->addWidget(divider);
    m_noneRow = new DtListRow(app ? app->noQuestion() : QString(), m_listView);
    m_noneRow->setObjectName(QStringLiteral("prompt-none"));
    m_noneRow->setOnTap([this] { finish(std::nullopt); });
    list->addWidget(m_noneRow);
    m_newRow = new DtListRow(app ? app->newQuestion() : QString(), m_listView);
    m_newRow->setObjectName(QStringLiteral("prompt-new"));
    m_newRow->setLeadingIcon(QnIcons::plus);
    m_newRow->setOnTap([this] { setCreating(true); });
    list->addWidget(m_newRow);
    outer->addWidget(m_listView);

    m_formView = new QWidget(this);
    auto *form = new QVBoxLayout(m_formView);
    form->setContentsMargins(4, 4, 4, 4);
    auto *heading = new QLabel(app ? app->newGuidingQuestion() : QString(), m_formView);
    {
        const QnTextStyle st = bodyStrongStyle(parent ? parent : this);
        heading->setFont(st.font);
        QPalette pal = heading->palette();
        pal.setColor(QPalette::WindowText, st.colour);
        heading->setPalette(pal);
    }
    form->addWidget(heading);
    m_field = new DtTextField(m_formView, 3);
    m_field->setObjectName(QStringLiteral("prompt-new-field"));
    m_field->setHint(app ? app->questionToAnswerIn() : QString());
    m_field->setMaxLength(kPromptMaxGraphemes);
    m_field->setTextInputAction(DtTextField::TextInputAction::done);
    m_field->setOnSubmitted([this](const QString &) { createQuestion(); });
    form->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new DtButton(DtButtonKind::secondary,
                                desktopQnLocalizationsOf(this)->cancelLabel(), m_formView);
    cancel->setOnPressed([this] { setCreating(false); });
    auto *createButton =
        new DtButton(DtButtonKind::primary, app ? app->createLabel() : QString(), m_formView);
    createButton->setIsDefault(true);
    createButton->setOnPressed([this] { createQuestion(); });
    buttons->addWidget(cancel);
    buttons->addWidget(createButton);
    form->addLayout(buttons);
    outer->addWidget(m_formView);
    m_formView->hide();
    rebuild();
    // Comes last because a QCoro task runs at once up to its first suspension and may already
    // reach rebuild(), which needs m_listRows and m_scroll. The parameter hides the method's name,
    // hence this->.
    this->load(std::move(load));
}

QuestionChooser::~QuestionChooser() {
    *m_alive = false;
}

// Takes the function by value so that it lives in the coroutine's frame while its task is pending.
QCoro::Task<> QuestionChooser::load(LoadPrompts load) {
    const std::shared_ptr<bool> alive = m_alive;
    std::vector<Prompt> questions;
    try {
        questions = co_await load();
    } catch (const std::exception &e) {
        logError("editor: falha ao ler as perguntas: ", e);
    }
    // Checked before a member is touched again: the local pointer outlives the widget, whose
    // destructor sets the flag to false.
    if (!*alive)
        co_return;
    // Also set after a failed read, with an empty vector, so the placeholder gives way to the
    // empty-list text.
    m_questions = std::move(questions);
    rebuild();
}

// Draws one of three states: no value means still loading and leaves a 32 pixel gap, an empty
// vector shows a hint, and otherwise there is one row per question.
void QuestionChooser::rebuild() {
    clearLayout(m_listRows);
    const auto app = appLocalizationsOf(this);
    if (!m_questions) {
        auto *space = new QWidget;
        space->setFixedHeight(32);
        m_listRows->addWidget(space);
    } else if (m_questions->empty()) {
        QLabel *none = secondaryLabel(this);
        none->setText(app ? app->youDontHaveGuiding() : QString());
        none->setContentsMargins(12, 12, 12, 12);
        m_listRows->addWidget(none);
    } else {
        for (const Prompt &q : *m_questions) {
            auto *row = new DtListRow(q.text);
            row->setObjectName(QStringLiteral("prompt-row-%1").arg(q.id));
            // Matched by text, since the chooser is given the current question's text and not its
            // id.
            row->setSelected(m_current && q.text == *m_current);
            // The constructor creates m_scroll as a ContentScrollArea, so the cast holds.
            // keepInView() scrolls on a later turn of the event loop, after the row has joined the
            // layout below.
            if (row->isSelected())
                static_cast<ContentScrollArea *>(m_scroll)->keepInView(row);
            const QString text = q.text;
            row->setOnTap([this, text] { finish(text); });
            m_listRows->addWidget(row);
        }
    }
    m_listRows->addStretch(1);
}

// Reads the rows back from the layout, so the answer follows the last rebuild(). The hint, the gap
// and the stretch fail the cast and are skipped.
std::vector<DtListRow *> QuestionChooser::questionRows() const {
    std::vector<DtListRow *> rows;
    for (int i = 0; i < m_listRows->count(); ++i)
        if (auto *r = qobject_cast<DtListRow *>(m_listRows->itemAt(i)->widget()))
            rows.push_back(r);
    return rows;
}

void QuestionChooser::setCreating(bool creating) {
    m_creating = creating;
    m_listView->setVisible(!creating);
    m_formView->setVisible(creating);
    // The form is already shown here; a hidden field would not take the keyboard at once.
    if (creating)
        m_field->editor()->setFocus(Qt::OtherFocusReason);
    updateGeometry();
}

void QuestionChooser::finish(std::optional<QString> text) {
    // The outer optional is set even when text has no value, which lets result() tell "no
    // question" from "not closed yet".
    m_result = text;
    // The popover's answer is a string list: one entry for a question, no entries for none.
    closeDtPopover(this, text ? QVariant(QStringList{*text}) : QVariant(QStringList{}));
}

// Ends either in finish() or in an error on the field, with the form left open for another try.
QCoro::Task<> QuestionChooser::createQuestion() {
    const std::shared_ptr<bool> alive = m_alive;
    const auto app = appLocalizationsOf(this);
    const QString text = m_field->text();
    std::optional<SavePromptResult> result;
    try {
        result = co_await m_create(text);
    } catch (const std::exception &e) {
        logError("editor: falha ao criar a pergunta: ", e);
    }
    if (!*alive)
        co_return;
    // No value here means that the call threw.
    if (!result) {
        m_errorText = app ? app->couldntCreateQuestion() : QString();
    } else {
        switch (result->status) {
        case SavePromptStatus::saved:
            // The stored text wins over the typed one, as saving may have altered it. Returning at
            // once keeps the closing widget from being touched again.
            finish(result->prompt ? result->prompt->text : text);
            co_return;
        case SavePromptStatus::textRequired:
            m_errorText = app ? app->questionNeedsSomeText() : QString();
            break;
        case SavePromptStatus::textTaken:
            m_errorText = app ? app->thisQuestionAlreadyExists() : QString();
            break;
        case SavePromptStatus::notFound:
            m_errorText = app ? app->couldntCreateQuestion() : QString();
            break;
        }
    }
    m_field->setErrorText(m_errorText);
}

} // namespace qn
