/*
 * Lets the user list, create, change, delete and reorder a journal's guiding questions and tags,
 * through functions held in JournalSettingsParts. loadPromptsAndTags() fills the two lists, and
 * rebuild() replaces the content widget with one built from them. Reordering changes the list on
 * screen before storing it; the other actions leave the lists alone, and the journal watch starts
 * a reload when something changes. The section can be destroyed while one of its coroutines waits,
 * so they copy m_alive beforehand and test it before they touch the section again.
 */
#include "app/features/settings/journal_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "app/features/settings/settings_screen.h"
#include "app/features/settings/settings_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/store/entry_use_cases.h"
#include "component_qn/design_tokens.h"
#include "component_qn/qn_icon.h"
#include "component_qn/qn_progress_bar.h"
#include "component_qn/qn_scope.h"
#include "core/error.h"
#include "core/log.h"
#include "core/service_registry.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_icon_button.h"
#include "desktop_qn/dt_list_row.h"
#include "desktop_qn/dt_reorderable_list.h"
#include "desktop_qn/dt_styled_label.h"
#include "desktop_qn/dt_text_field.h"
#include "desktop_qn/dt_toast.h"
#include "desktop_qn/dt_tooltip.h"
#include "desktop_qn/l10n/desktop_qn_localizations.h"

namespace qn {

namespace {
constexpr int kMaxTextLength = 200;
constexpr int kRowHeight = DtReorderableList::kRowExtent;

// What a log line names of a failure: the error's type.
std::string typeOf(const std::exception &e) {
    return errorTypeName(e);
}

// The argument completes the Portuguese phrase, so it is an infinitive such as "gravar a
// pergunta". The exception's message is left out, which keeps any text it quotes out of the log.
void logFailure(const char *what, const std::exception &e) {
    logText(std::string("diário: falha ao ") + what + " (",
            QString::fromStdString(typeOf(e)) + QStringLiteral(")"));
}

// The text of a question row: body style, two lines at most, the full text as tooltip.
class QuestionText : public QLabel {
public:
    QuestionText(const QString &text, QWidget *parent)
        : QLabel(parent)
        , m_full(text) {
        // By default QLabel guesses the format and would render a question that looks like HTML as
        // rich text.
        setTextFormat(Qt::PlainText);
        // The kit's tooltip escapes the text: a question is never read as markup.
        DtTooltip::attach(this, text);
        // Ignored makes the layout disregard the text's own width, so a long question cannot widen
        // the row; the label gets whatever the stretch leaves.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setWordWrap(true);
        restyle();
    }

protected:
    bool event(QEvent *e) override {
        // Font and colour come from the surrounding scope, so a new parent can change them just as
        // a scope change can.
        if (e->type() == kQnScopeChangedEvent || e->type() == QEvent::ParentChange)
            restyle();
        return QLabel::event(e);
    }
    void resizeEvent(QResizeEvent *e) override {
        QLabel::resizeEvent(e);
        elide();
    }

private:
    void restyle() {
        const QnTextStyle style = bodyStyle(this);
        setFont(style.font);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, style.colour);
        setPalette(p);
        // Comes last because it measures with the font set above.
        elide();
    }
    // Two lines at most; what does not fit ends in an ellipsis.
    void elide() {
        const QFontMetrics m(font());
        // A rectangle of width 0 gives no sensible wrapping, hence at least 1.
        const int w = std::max(1, width());
        QString shown = m_full;
        if (m.boundingRect(QRect(0, 0, w, 10000), Qt::TextWordWrap, m_full).height() >
            2 * m.lineSpacing()) {
            // Binary search for the longest beginning that still fits with the ellipsis. lo is a
            // length known to fit, or 0, and hi is the longest still possible. mid is rounded up
            // because lo = mid would otherwise loop forever: with lo 4 and hi 5, mid is 5, and
            // either lo becomes 5 or hi becomes 4.
            int lo = 0, hi = static_cast<int>(m_full.size());
            while (lo < hi) {
                const int mid = (lo + hi + 1) / 2;
                const QString candidate = m_full.left(mid) + QStringLiteral("…");
                if (m.boundingRect(QRect(0, 0, w, 10000), Qt::TextWordWrap, candidate).height() <=
                    2 * m.lineSpacing())
                    lo = mid;
                else
                    hi = mid - 1;
            }
            shown = m_full.left(lo) + QStringLiteral("…");
        }
        // setText() updates the geometry and can lead to another resize, which comes back here.
        // Skipping an unchanged text lets that settle.
        if (text() != shown)
            setText(shown);
    }
    QString m_full;
};

// A field and its create button side by side.
QWidget *createRow(DtTextField *field, DtButton *button, QWidget *parent) {
    // Adding the field and button to this layout makes the row their parent. Both sit at the top,
    // so their upper edges stay level if one is taller.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(field, 1, Qt::AlignTop);
    layout->addWidget(button, 0, Qt::AlignTop);
    return row;
}

// The key becomes the object name by which rebuild() finds the field again to return the focus, so
// it must begin with "settings-" and stay the same from one build to the next.
DtTextField *newTextField(const QString &key, const QString &hint, QWidget *parent) {
    auto *field = new DtTextField(parent);
    field->setObjectName(key);
    field->setHint(hint);
    field->setSemanticLabel(hint);
    field->setMaxLength(kMaxTextLength);
    return field;
}
} // namespace

// The registry is used during this call alone. Afterwards the shared_ptr captured in each lambda
// keeps its use case alive as long as the parts, or a copy of them, exist.
JournalSettingsParts journalSettingsServicesFrom(ServiceRegistry &r) {
    JournalSettingsParts s;
    std::shared_ptr<ListPrompts> prompts = r.makeService<ListPrompts>();
    s.listPrompts = [prompts]() -> QCoro::Task<std::vector<Prompt>> {
        return prompts->listPrompts();
    };
    std::shared_ptr<ListTags> tags = r.makeService<ListTags>();
    s.listTags = [tags]() -> QCoro::Task<TagList> { return tags->listTagsWithCounts({true}); };
    std::shared_ptr<SavePrompt> savePrompt = r.makeService<SavePrompt>();
    s.savePrompt = [savePrompt](SavePromptRequest request) -> QCoro::Task<SavePromptResult> {
        return savePrompt->savePrompt(request);
    };
    std::shared_ptr<SaveTag> saveTag = r.makeService<SaveTag>();
    s.saveTag = [saveTag](SaveTagRequest request) -> QCoro::Task<SaveTagResult> {
        return saveTag->saveTag(request);
    };
    std::shared_ptr<DeletePrompt> deletePrompt = r.makeService<DeletePrompt>();
    s.deletePrompt = [deletePrompt](std::int64_t id) -> QCoro::Task<bool> {
        return deletePrompt->deletePrompt(id);
    };
    std::shared_ptr<DeleteTag> deleteTag = r.makeService<DeleteTag>();
    s.deleteTag = [deleteTag](std::int64_t id) -> QCoro::Task<bool> {
        return deleteTag->deleteTag(id);
    };
    std::shared_ptr<ReorderPrompts> reorder = r.makeService<ReorderPrompts>();
    s.reorderPrompts = [reorder](std::vector<std::int64_t> ids) -> QCoro::Task<> {
        return reorder->reorderPrompts(ids);
    };
    std::shared_ptr<WatchJournalChanges> watch = r.makeService<WatchJournalChanges>();
    s.watchJournal = [watch](std::function<void()> onChange) {
        // This object has no parent; the function given to Subscription is what deletes it.
        auto *context = new QObject();
        // The set that comes with a change is ignored, so whatever changed leads to the same call.
        watch->subscribe(context,
                         [onChange = std::move(onChange)](const QSet<QString> &) { onChange(); });
        return Subscription([context] { delete context; });
    };
    return s;
}

JournalSettingsSection::JournalSettingsSection(SettingsScreen &screen,
                                               JournalSettingsParts services, QWidget *parent)
    : SettingsSectionView(parent)
    , m_screen(screen)
    , m_services(std::move(services)) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // The watch is optional. Without it the lists are read on construction and after a reorder
    // that failed.
    if (m_services.watchJournal) {
        // Becomes null when the section is destroyed, so a change reported late does nothing.
        QPointer<JournalSettingsSection> self(this);
        try {
            m_watch = m_services.watchJournal([self] {
                if (self)
                    self->loadPromptsAndTags();
            });
        } catch (const std::exception &e) {
            // A watch that cannot be set up costs the live updates, not the section: the lists are
            // still loaded below.
            logFailure("observar o banco", e);
        }
    }
    // Neither list is there yet, so this shows the progress bar. The load then starts at the call,
    // as QCoro tasks do, and replaces the bar when it finishes; nobody awaits it.
    rebuild();
    loadPromptsAndTags();
}

// Coroutines still waiting hold copies of the pointer, not of the flag, so they see this change
// after the object is gone.
JournalSettingsSection::~JournalSettingsSection() {
    *m_alive = false;
}

void JournalSettingsSection::showJournalToast(const QString &text, bool error) {
    showToast(this, text, error ? DtToastKind::error : DtToastKind::info);
}

QCoro::Task<> JournalSettingsSection::loadPromptsAndTags() {
    // Each load takes a new number, so a slow older one cannot overwrite a newer one. If load 1
    // still waits when a change starts load 2, load 1 wakes with 1 against an m_generation of 2
    // and drops what it read.
    const int generation = ++m_generation;
    const auto alive = m_alive;
    try {
        // Both results go into locals first, so a failure on the tags does not leave new questions
        // beside old tags.
        std::vector<Prompt> questions = co_await m_services.listPrompts();
        TagList tags = co_await m_services.listTags();
        // The flag has to be tested first, since m_generation belongs to an object that may no
        // longer exist.
        if (!*alive || generation != m_generation)
            co_return;
        m_questions = std::move(questions);
        m_tags = std::move(tags);
        m_loadFailed = false;
    } catch (const std::exception &e) {
        logFailure("ler as perguntas e as etiquetas", e);
        if (!*alive || generation != m_generation)
            co_return;
        // The lists from an earlier load are kept, but rebuild() looks at this flag before them.
        // The next load that succeeds clears it.
        m_loadFailed = true;
    }
    rebuild();
}

void JournalSettingsSection::rebuild() {
    // The typing in the two fields and where the focus was live through the rebuild.
    QWidget *focused = focusWidget();
    QString focusedName;
    // The focus may sit on an unnamed inner widget, such as a field's editor, so the search climbs
    // to the nearest ancestor with a settings name. Without one the name stays empty and no focus
    // is restored by name.
    for (QWidget *w = focused; w && w != this; w = w->parentWidget())
        if (w->objectName().startsWith(QStringLiteral("settings-"))) {
            focusedName = w->objectName();
            break;
        }
    // Read before the old content goes, because the list is part of it.
    const std::optional<int> selected = m_list ? m_list->selectedIndex() : std::nullopt;
    const bool listFocused = m_list && focused && m_list->isAncestorOf(focused);
    if (m_content) {
        // Dropping a question calls rebuild() from inside the list's own handler, so deleting the
        // content at once would destroy the widget that is still running. Hiding it takes it off
        // the screen until the event loop deletes it.
        m_content->hide();
        m_content->deleteLater();
    }
    // These three point into the discarded content. Only buildLoaded() sets them again, so they
    // stay null in the failed and loading states and must be tested before use.
    m_list = nullptr;
    m_questionField = nullptr;
    m_tagField = nullptr;
    const auto t = m_screen.texts();
    if (m_loadFailed) {
        auto *failed = settingsCaption(t->couldntReadQuestionsAnd(), this);
        failed->setObjectName(QStringLiteral("settings-journal-failed"));
        m_content = failed;
    } else if (!m_questions || !m_tags) {
        auto *loading = new QWidget(this);
        loading->setFixedHeight(160);
        auto *l = new QVBoxLayout(loading);
        auto *bar = new QnProgressBar(std::nullopt, QString(), loading);
        bar->setFixedWidth(48);
        l->addWidget(bar, 0, Qt::AlignCenter);
        m_content = loading;
    } else {
        m_content = buildLoaded();
    }
    m_column->addWidget(m_content);
    // The index is restored if it still exists: with 4 questions left, a former selection of 4 is
    // dropped, since the last index is 3.
    if (m_list && selected && *selected < m_list->itemCount())
        m_list->selectIndex(*selected);
    // The row that had the focus is gone, so the new list takes it as a whole.
    if (listFocused && m_list) {
        m_list->setFocus(Qt::OtherFocusReason);
    } else if (!focusedName.isEmpty()) {
        // Fields are tried first because their focus belongs on the inner editor. A name that no
        // longer exists, such as the button of a deleted tag, leaves the focus unset.
        if (auto *again = m_content->findChild<DtTextField *>(focusedName))
            again->editor()->setFocus(Qt::OtherFocusReason);
        else if (auto *w = m_content->findChild<QWidget *>(focusedName))
            w->setFocus(Qt::OtherFocusReason);
    }
}

// Needs m_questions and m_tags to hold values, which rebuild() has checked; they are dereferenced
// here without a test.
QWidget *JournalSettingsSection::buildLoaded() {
    const auto t = m_screen.texts();
    const auto desktop = lookupDesktopQnLocalizations(m_screen.locale());
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<JournalSettingsSection> self(this);

    column->addWidget(settingsHeading(t->guidingQuestions(), box));
    column->addSpacing(4);
    column->addWidget(settingsCaption(t->questionsForDaysYou(), box));
    column->addSpacing(12);
    m_questionField =
        newTextField(QStringLiteral("settings-prompts-new-field"), t->newQuestionLikeWhat(), box);
    // The typed text and the error live in the section, so the new field continues where the old
    // one stopped. They are set before the change handler is installed, since that handler would
    // take the text for typing and clear the error.
    m_questionField->setText(m_newQuestion);
    m_questionField->setErrorText(m_questionError);
    m_questionField->setOnChanged([self](const QString &text) {
        if (!self)
            return;
        self->m_newQuestion = text;
        if (self->m_questionError) {
            self->m_questionError.reset();
            self->m_questionField->setErrorText(std::nullopt);
        }
    });
    m_questionField->setOnSubmitted([self](const QString &) {
        if (self)
            self->addPromptFromField();
    });
    auto *createQuestion = new DtButton(DtButtonKind::secondary, t->createQuestion(), box);
    createQuestion->setObjectName(QStringLiteral("settings-prompts-new"));
    createQuestion->setIcon(QnIcons::plus);
    createQuestion->setOnPressed([self] {
        if (self)
            self->addPromptFromField();
    });
    column->addWidget(createRow(m_questionField, createQuestion, box));
    column->addSpacing(12);

    const std::vector<Prompt> &questions = *m_questions;
    if (!questions.empty()) {
        column->addWidget(settingsCaption(t->dragToReorderOr(), box));
        column->addSpacing(4);
        DtReorderableList::Options options;
        // Answers with an empty widget when the section is gone, so the list gets a widget in
        // either case.
        options.itemBuilder = [self](int index, bool dragging) -> QWidget * {
            return self ? self->buildQuestionRow(index, dragging) : new QWidget;
        };
        options.onReorder = [self](int from, int to) {
            if (self)
                self->reorderPromptsFromSettings(from, to);
        };
        // The question is looked up by index at the moment of the call, so the index is checked
        // against the list as it is then. onDelete and itemLabel do the same.
        options.onActivate = [self](int index) {
            if (self && self->m_questions && index < static_cast<int>(self->m_questions->size()))
                self->editPromptDialog((*self->m_questions)[static_cast<std::size_t>(index)]);
        };
        options.onDelete = [self](int index) {
            if (self && self->m_questions && index < static_cast<int>(self->m_questions->size()))
                self->confirmDeletePrompt((*self->m_questions)[static_cast<std::size_t>(index)]);
        };
        options.itemLabel = [self](int index) {
            if (!self || !self->m_questions || index >= static_cast<int>(self->m_questions->size()))
                return QString();
            return (*self->m_questions)[static_cast<std::size_t>(index)].text;
        };
        options.semanticLabel = t->guidingQuestions();
        options.texts = {desktop->moveUp(), desktop->moveDown(), desktop->moveToStart(),
                         desktop->moveToEnd()};
        m_list = new DtReorderableList(static_cast<int>(questions.size()), std::move(options), box);
        m_list->setObjectName(QStringLiteral("settings-prompts-list"));
        // Tall enough for all rows, so the list has nothing to scroll by itself: three questions
        // give 3 * kRowHeight.
        m_list->setFixedHeight(static_cast<int>(questions.size()) * kRowHeight);
        column->addWidget(m_list);
    } else {
        column->addSpacing(8);
        auto *empty = settingsCaption(t->noQuestionsYet(), box);
        empty->setObjectName(QStringLiteral("settings-prompts-empty"));
        column->addWidget(empty);
        column->addSpacing(8);
    }

    column->addSpacing(32);
    column->addWidget(settingsHeading(t->tags(), box));
    column->addSpacing(4);
    column->addWidget(settingsCaption(t->tagsOfYourEntries(), box));
    column->addSpacing(12);
    m_tagField = newTextField(QStringLiteral("settings-tags-new-field"), t->newTag(), box);
    m_tagField->setText(m_newTag);
    m_tagField->setErrorText(m_tagError);
    m_tagField->setOnChanged([self](const QString &text) {
        if (!self)
            return;
        self->m_newTag = text;
        if (self->m_tagError) {
            self->m_tagError.reset();
            self->m_tagField->setErrorText(std::nullopt);
        }
    });
    m_tagField->setOnSubmitted([self](const QString &) {
        if (self)
            self->addTagFromField();
    });
    auto *createTag = new DtButton(DtButtonKind::secondary, t->createTag(), box);
    createTag->setObjectName(QStringLiteral("settings-tags-new"));
    createTag->setIcon(QnIcons::plus);
    createTag->setOnPressed([self] {
        if (self)
            self->addTagFromField();
    });
    column->addWidget(createRow(m_tagField, createTag, box));
    column->addSpacing(12);

    const TagList &tags = *m_tags;
    if (tags.tags.empty()) {
        column->addSpacing(8);
        auto *empty = settingsCaption(t->noTagsYetCreate(), box);
        empty->setObjectName(QStringLiteral("settings-tags-empty"));
        column->addWidget(empty);
        column->addSpacing(8);
    }
    for (const Tag &tag : tags.tags) {
        // A tag missing from the counts is shown with 0 entries.
        const auto count = tags.counts.find(tag.id);
        auto *row = new DtListRow(tag.name, box);
        row->setObjectName(QStringLiteral("settings-tag-") + QString::number(tag.id));
        row->setLeadingIcon(QnIcons::tags);
        row->setSubtitle(t->entries(count == tags.counts.end() ? 0 : count->second));
        row->setFocusable(false);
        auto *rename = new DtIconButton(QnIcons::editPen, t->renameTagNamed(tag.name), 28, row);
        rename->setIconSize(16);
        rename->setObjectName(QStringLiteral("settings-tag-rename-") + QString::number(tag.id));
        // The handlers hold their own copy of the tag, because a reload replaces m_tags while this
        // row may still exist.
        rename->setOnPressed([self, tag] {
            if (self)
                self->renameTagDialog(tag);
        });
        auto *remove = new DtIconButton(QnIcons::trashCan, t->delete_(), 28, row);
        remove->setIconSize(16);
        remove->setObjectName(QStringLiteral("settings-tag-delete-") + QString::number(tag.id));
        remove->setOnPressed([self, tag] {
            if (self)
                self->confirmDeleteTag(tag);
        });
        row->setTrailing({rename, remove});
        // Offers the two buttons' actions a second time, in the row's menu.
        row->setMenuEntries({
            DtMenuItem{.label = t->rename(),
                       .action =
                           [self, tag] {
                               if (self)
                                   self->renameTagDialog(tag);
                           }},
            DtMenuItem{.label = t->delete_(),
                       .action =
                           [self, tag] {
                               if (self)
                                   self->confirmDeleteTag(tag);
                           }},
        });
        column->addWidget(row);
    }
    return box;
}

//   [≡] 8 [?] 8 The question's text, two lines at most …      [✎] [🗑]
QWidget *JournalSettingsSection::buildQuestionRow(int index, bool dragging) {
    // Created without a parent and handed to the list that asked for it. An index past the end
    // gives an empty row instead of reading outside the vector.
    auto *row = new QWidget;
    if (!m_questions || index >= static_cast<int>(m_questions->size()))
        return row;
    // The copy ties the buttons to this question, whatever index it has by the time they are
    // pressed.
    const Prompt prompt = (*m_questions)[static_cast<std::size_t>(index)];
    const auto t = m_screen.texts();
    row->setObjectName(QStringLiteral("settings-prompt-") + QString::number(prompt.id));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 0, 4, 0);
    layout->setSpacing(8);
    const QColor iconColour = themePaletteOf(this).icon;
    layout->addWidget(new QnIcon(QnIcons::reorderBars, 16, iconColour, row));
    layout->addWidget(new QnIcon(QnIcons::questionBubble, 16, iconColour, row));
    layout->addWidget(new QuestionText(prompt.text, row), 1);
    // A row that is being dragged shows no buttons, and its text gets their room.
    if (!dragging) {
        QPointer<JournalSettingsSection> self(this);
        auto *edit = new DtIconButton(QnIcons::editPen, t->editQuestion(), 28, row);
        edit->setIconSize(16);
        edit->setObjectName(QStringLiteral("settings-prompt-edit-") + QString::number(prompt.id));
        edit->setOnPressed([self, prompt] {
            if (self)
                self->editPromptDialog(prompt);
        });
        auto *remove = new DtIconButton(QnIcons::trashCan, t->deleteQuestion(), 28, row);
        remove->setIconSize(16);
        remove->setObjectName(QStringLiteral("settings-prompt-delete-") +
                              QString::number(prompt.id));
        remove->setOnPressed([self, prompt] {
            if (self)
                self->confirmDeletePrompt(prompt);
        });
        layout->addWidget(edit);
        layout->addWidget(remove);
    }
    return row;
}

// Without an id the request creates a question, with one it changes that question. An empty result
// means that an exception was caught, logged and, if the section still exists, shown as a toast. A
// refusal such as textTaken is a normal result, which the caller has to handle.
QCoro::Task<std::optional<SavePromptResult>>
JournalSettingsSection::savePromptFromSettings(QString text, std::optional<std::int64_t> id) {
    const auto alive = m_alive;
    try {
        SavePromptResult result = co_await m_services.savePrompt(SavePromptRequest{text, id});
        co_return result;
    } catch (const std::exception &e) {
        logFailure("gravar a pergunta", e);
        // Logging needs nothing from the section, but the toast and m_screen do, hence the test
        // between them.
        if (*alive)
            showJournalToast(m_screen.texts()->couldntSaveTry(), true);
    }
    co_return std::nullopt;
}

// Follows the same contract as savePromptFromSettings(): an empty result stands for an exception
// already dealt with, and nameTaken or nameRequired come back as results.
QCoro::Task<std::optional<SaveTagResult>>
JournalSettingsSection::saveTagFromSettings(QString name, std::optional<std::int64_t> id) {
    const auto alive = m_alive;
    try {
        SaveTagResult result = co_await m_services.saveTag(SaveTagRequest{name, id});
        co_return result;
    } catch (const std::exception &e) {
        logFailure("gravar a etiqueta", e);
        if (*alive)
            showJournalToast(m_screen.texts()->couldntSaveTry(), true);
    }
    co_return std::nullopt;
}

QCoro::Task<> JournalSettingsSection::addPromptFromField() {
    const auto alive = m_alive;
    // The user can go on typing during the save, so the text sent is kept for comparison: if "Why"
    // was sent and the field now holds "Why not", it is not cleared.
    const QString submitted = m_newQuestion;
    const std::optional<SavePromptResult> result =
        co_await savePromptFromSettings(submitted, std::nullopt);
    // After an exception the toast has been shown, and the typed text stays for another try.
    if (!*alive || !result)
        co_return;
    const auto t = m_screen.texts();
    switch (result->status) {
    case SavePromptStatus::saved:
        // What was typed while the save ran stays.
        if (m_newQuestion == submitted) {
            m_newQuestion.clear();
            // The field can be null here if a reload failed during the save and rebuild() put the
            // failure text in its place.
            if (m_questionField)
                m_questionField->setText(QString());
        }
        m_questionError.reset();
        showToast(this, t->questionCreated(), DtToastKind::success);
        break;
    case SavePromptStatus::textRequired:
        m_questionError = t->questionNeedsSomeText();
        break;
    case SavePromptStatus::textTaken:
        m_questionError = t->thisQuestionAlreadyExists();
        break;
    // A creation sends no id that could be missing, so there is nothing to say.
    case SavePromptStatus::notFound:
        break;
    }
    // Runs for each status: it shows the error just set, or removes an old one after a save. Since
    // m_questionError is a member, the message also survives a rebuild.
    if (m_questionField)
        m_questionField->setErrorText(m_questionError);
}

QCoro::Task<> JournalSettingsSection::addTagFromField() {
    const auto alive = m_alive;
    const QString submitted = m_newTag;
    const std::optional<SaveTagResult> result =
        co_await saveTagFromSettings(submitted, std::nullopt);
    if (!*alive || !result)
        co_return;
    const auto t = m_screen.texts();
    switch (result->status) {
    case SaveTagStatus::saved:
        // The same comparison as in addPromptFromField(): a name typed further during the save is
        // kept.
        if (m_newTag == submitted) {
            m_newTag.clear();
            if (m_tagField)
                m_tagField->setText(QString());
        }
        m_tagError.reset();
        showToast(this, t->tagCreated(), DtToastKind::success);
        break;
    case SaveTagStatus::nameRequired:
        m_tagError = t->tagNeedsName();
        break;
    case SaveTagStatus::nameTaken:
        m_tagError = t->thereAlreadyTagWith();
        break;
    case SaveTagStatus::notFound:
        break;
    }
    if (m_tagField)
        m_tagField->setErrorText(m_tagError);
}

// The question is taken by value, because the row whose button called this may be deleted while
// the dialog is open.
QCoro::Task<> JournalSettingsSection::editPromptDialog(Prompt prompt) {
    const auto alive = m_alive;
    const auto t = m_screen.texts();
    QPointer<JournalSettingsSection> self(this);
    DtTextInputDialog dialog;
    dialog.title = t->editQuestion();
    dialog.initialValue = prompt.text;
    dialog.fieldLabel = t->questionText();
    dialog.maxLength = kMaxTextLength;
    // A save that fails keeps the dialog open with the text and says so.
    dialog.validate = [self, id = prompt.id](QString text) -> QCoro::Task<std::optional<QString>> {
        // The outer lambda merely passes its captures on as parameters. Those are copied into the
        // coroutine's frame, while captures would vanish with the lambda object if it were
        // destroyed during the wait.
        return [](auto self, auto id, QString text) -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            // Fetched before the wait, so that nothing of self is touched after it; the section
            // may be gone by then.
            const auto texts = self->m_screen.texts();
            const std::optional<SavePromptResult> result =
                co_await self->savePromptFromSettings(text, id);
            if (!result)
                co_return texts->couldntSaveTry();
            switch (result->status) {
            case SavePromptStatus::saved:
                co_return std::nullopt;
            case SavePromptStatus::textRequired:
                co_return texts->questionNeedsSomeText();
            case SavePromptStatus::textTaken:
                co_return texts->thisQuestionAlreadyExists();
            // The question no longer exists, for instance because it was deleted meanwhile. That
            // has no message of its own and gets the general one below.
            case SavePromptStatus::notFound:
                break;
            }
            co_return texts->couldntSaveTry();
        }(self, id, std::move(text));
    };
    // The saving is done inside validate, so a value here calls for the toast and no further
    // write.
    const std::optional<QString> value = co_await showTextInputDialog(this, std::move(dialog));
    if (*alive && value)
        showToast(this, t->questionUpdated(), DtToastKind::success);
}

QCoro::Task<> JournalSettingsSection::renameTagDialog(Tag tag) {
    const auto alive = m_alive;
    const auto t = m_screen.texts();
    QPointer<JournalSettingsSection> self(this);
    DtTextInputDialog dialog;
    dialog.title = t->newNameForTag(tag.name);
    dialog.initialValue = tag.name;
    dialog.fieldLabel = t->renameTag();
    // Works like the validation in editPromptDialog(): it saves the name itself, and an empty
    // answer means no error. A refused name comes back as the text to show in the dialog.
    dialog.validate = [self, id = tag.id](QString name) -> QCoro::Task<std::optional<QString>> {
        return [](auto self, auto id, QString name) -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            const auto texts = self->m_screen.texts();
            const std::optional<SaveTagResult> result =
                co_await self->saveTagFromSettings(name, id);
            if (!result)
                co_return texts->couldntSaveTry();
            switch (result->status) {
            case SaveTagStatus::saved:
                co_return std::nullopt;
            case SaveTagStatus::nameRequired:
                co_return texts->tagNeedsName();
            case SaveTagStatus::nameTaken:
                co_return texts->thereAlreadyTagWith();
            // A tag that is gone gets the general message below.
            case SaveTagStatus::notFound:
                break;
            }
            co_return texts->couldntSaveTry();
        }(self, id, std::move(name));
    };
    const std::optional<QString> value = co_await showTextInputDialog(this, std::move(dialog));
    if (*alive && value)
        showToast(this, t->tagRenamed(), DtToastKind::success);
}

QCoro::Task<> JournalSettingsSection::confirmDeletePrompt(Prompt prompt) {
    const auto alive = m_alive;
    const auto t = m_screen.texts();
    const bool confirmed = co_await askKeepOrContinue(
        this, {t->deleteThisQuestion(), t->entriesThatAlreadyAnswered(), t->delete_()});
    // If the section was closed while the question was open, nothing is deleted, whatever the
    // answer was.
    if (!*alive || !confirmed)
        co_return;
    try {
        // The list is not changed here; the row goes when the watch triggers a reload.
        co_await m_services.deletePrompt(prompt.id);
        if (*alive)
            showJournalToast(t->questionDeleted());
    } catch (const std::exception &e) {
        logFailure("excluir a pergunta", e);
        if (*alive)
            showJournalToast(t->couldntSaveTry(), true);
    }
}

// Runs the same steps as confirmDeletePrompt(). The tag is a copy, so its name and id stay valid
// during the waits, and the texts are fetched before them.
QCoro::Task<> JournalSettingsSection::confirmDeleteTag(Tag tag) {
    const auto alive = m_alive;
    const auto t = m_screen.texts();
    const bool confirmed = co_await askKeepOrContinue(
        this, {t->deleteTagQuestion(tag.name), t->entriesStayInYour(), t->deleteTagLabel()});
    if (!*alive || !confirmed)
        co_return;
    try {
        co_await m_services.deleteTag(tag.id);
        if (*alive)
            showJournalToast(t->tagDeleted());
    } catch (const std::exception &e) {
        logFailure("excluir a etiqueta", e);
        if (*alive)
            showJournalToast(t->couldntSaveTry(), true);
    }
}

QCoro::Task<> JournalSettingsSection::reorderPromptsFromSettings(int from, int to) {
    // The target needs no test here because it is clamped below; the source must be a real index.
    if (!m_questions || from == to || from < 0 || from >= static_cast<int>(m_questions->size()))
        co_return;
    std::vector<Prompt> moved = *m_questions;
    const Prompt prompt = moved[static_cast<std::size_t>(from)];
    moved.erase(moved.begin() + from);
    // The target counts in the list without the moved question. Moving A from 0 to 2 in A B C D
    // leaves B C D and gives B C A D. Clamping to size(), not size() - 1, allows the place after
    // the last one.
    const int at = std::clamp(to, 0, static_cast<int>(moved.size()));
    moved.insert(moved.begin() + at, prompt);
    // The new order is shown before it is stored, so the question stays where it was dropped
    // during the write.
    m_questions = moved;
    rebuild();
    // rebuild() has restored the old index, which may now belong to another question; the
    // selection should follow the moved one.
    if (m_list)
        m_list->selectIndex(at);
    // The whole order is sent, not just the move, so the ids must cover the full list.
    std::vector<std::int64_t> ids;
    for (const Prompt &p : moved)
        ids.push_back(p.id);
    const auto alive = m_alive;
    try {
        co_await m_services.reorderPrompts(ids);
    } catch (const std::exception &e) {
        logFailure("ordenar as perguntas", e);
        if (!*alive)
            co_return;
        showJournalToast(m_screen.texts()->couldntSaveTry(), true);
        // The stored order comes back.
        loadPromptsAndTags();
    }
}

SettingsSectionParts journalSettingsSection(std::optional<JournalSettingsParts> services) {
    SettingsSectionParts parts;
    // The services are captured by value, so each section built gets its own copy. If given, they
    // take precedence over the registry.
    parts.buildBody = [services](SettingsScreen &screen) -> SettingsSectionView * {
        if (services)
            return new JournalSettingsSection(screen, *services);
        // Without a journal there is nothing to show.
        ServiceRegistry &registry = ServiceRegistry::instance();
        // This one check stands for the whole group: the other use cases are requested without a
        // test, so they have to be registered along with ListPrompts.
        if (!registry.isRegistered<ListPrompts>())
            return nullptr;
        return new JournalSettingsSection(screen, journalSettingsServicesFrom(registry));
    };
    return parts;
}

} // namespace qn
