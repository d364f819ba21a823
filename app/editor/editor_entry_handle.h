#pragma once

#include "app/editor/entry_actions.h"

namespace qn {

class EntryEditorController;

// The open editor as the entry actions (delete, copy) see it.
class EditorEntryHandle final : public EntryEditorHandle {
public:
    explicit EditorEntryHandle(EntryEditorController &editor)
        : m_editor(editor) {}

    EntryEditorStatus status() const override;
    std::optional<std::int64_t> entryId() const override;
    std::optional<EntryDraft> draft() const override;
    QString currentTitle() const override;
    QString currentText() const override;
    void requestDelete() override;
    QCoro::Task<bool> requestDeleteAndWait() override;

private:
    EntryEditorController &m_editor;
};

} // namespace qn
