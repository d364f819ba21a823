#pragma once

#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/features/settings/settings_section_parts.h"
#include "app/store/journal_queries.h"
#include "app/store/journal_records.h"
#include "app/store/tag_use_cases.h"
#include "core/broadcast.h"
#include "desktop_qn/dt_reorderable_list.h"
#include "desktop_qn/dt_text_field.h"

class QVBoxLayout;

namespace qn {

class ServiceRegistry;

// The use cases the journal section writes through, one transaction each.
struct JournalSettingsParts {
    std::function<QCoro::Task<std::vector<Prompt>>()> listPrompts;
    // With the number of entries of each tag.
    std::function<QCoro::Task<TagList>()> listTags;
    std::function<QCoro::Task<SavePromptResult>(SavePromptRequest)> savePrompt;
    std::function<QCoro::Task<SaveTagResult>(SaveTagRequest)> saveTag;
    std::function<QCoro::Task<bool>(std::int64_t)> deletePrompt;
    std::function<QCoro::Task<bool>(std::int64_t)> deleteTag;
    std::function<QCoro::Task<>(std::vector<std::int64_t>)> reorderPrompts;
    // Calls back on every change of the journal tables until the subscription goes.
    std::function<Subscription(std::function<void()>)> watchJournal;
};
JournalSettingsParts journalSettingsServicesFrom(ServiceRegistry &registry);

// The guiding questions and the tags: every change is written at once, and the
// section reads itself again on every change of the journal.
class JournalSettingsSection : public SettingsSectionView {
    Q_OBJECT
public:
    JournalSettingsSection(SettingsScreen &screen, JournalSettingsParts services,
                           QWidget *parent = nullptr);
    ~JournalSettingsSection() override;

    const std::optional<std::vector<Prompt>> &questions() const { return m_questions; }
    const std::optional<TagList> &tags() const { return m_tags; }
    bool loadFailed() const { return m_loadFailed; }
    std::optional<QString> questionError() const { return m_questionError; }
    std::optional<QString> tagError() const { return m_tagError; }
    DtReorderableList *questionList() const { return m_list; }
    DtTextField *questionField() const { return m_questionField; }
    DtTextField *tagField() const { return m_tagField; }

    QCoro::Task<> loadPromptsAndTags();
    QCoro::Task<> addPromptFromField();
    QCoro::Task<> addTagFromField();
    QCoro::Task<> editPromptDialog(Prompt prompt);
    QCoro::Task<> renameTagDialog(Tag tag);
    QCoro::Task<> confirmDeletePrompt(Prompt prompt);
    QCoro::Task<> confirmDeleteTag(Tag tag);
    // Moves one question and writes every position in one go.
    QCoro::Task<> reorderPromptsFromSettings(int from, int to);

private:
    // The result, or none after a failure (logged and told already).
    QCoro::Task<std::optional<SavePromptResult>>
    savePromptFromSettings(QString text, std::optional<std::int64_t> id);
    QCoro::Task<std::optional<SaveTagResult>> saveTagFromSettings(QString name,
                                                                  std::optional<std::int64_t> id);
    void showJournalToast(const QString &text, bool error = false);
    void rebuild();
    QWidget *buildLoaded();
    QWidget *buildQuestionRow(int index, bool dragging);

    SettingsScreen &m_screen;
    JournalSettingsParts m_services;
    std::optional<std::vector<Prompt>> m_questions;
    std::optional<TagList> m_tags;
    bool m_loadFailed = false;
    int m_generation = 0;
    Subscription m_watch;
    QString m_newQuestion;
    QString m_newTag;
    std::optional<QString> m_questionError;
    std::optional<QString> m_tagError;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
    QPointer<DtReorderableList> m_list;
    QPointer<DtTextField> m_questionField;
    QPointer<DtTextField> m_tagField;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The journal section; empty services take the registry's.
SettingsSectionParts journalSettingsSection(std::optional<JournalSettingsParts> services = {});

} // namespace qn
