#pragma once

#include <QTextEdit>
#include <functional>
#include <optional>

#include "app/editor/editor_text_sync.h"

namespace qn {

// One of the editor's two text fields: plain text only, as tall as its lines (the page
// around it scrolls), it reports typing (never a selection change or the same text), and
// takes replacement text without breaking an input-method composition or the undo history.
class EditorTextField : public QTextEdit {
    Q_OBJECT
public:
    EditorTextField(bool singleParagraph, int minLines, QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }
    TextSelection selection() const;
    void setSelection(TextSelection selection);
    bool isComposing() const { return m_composing; }

    // Installs a new text with its selection. While a composition runs, the text waits
    // for it to end; the committed characters are then put into the new text at the
    // place their insertion maps to. A text that is another document (another entry, or
    // none) starts a fresh undo history and ends a running composition: undoing or
    // committing there would write the old entry's text into the new one.
    enum class History { keep, restart };
    void replaceText(const QString &text, TextSelection selection, History history = History::keep);
    // Typing: called with the new text whenever it differs from the last one reported
    // or installed.
    void setOnTyped(std::function<void(const QString &)> onTyped) {
        m_onTyped = std::move(onTyped);
    }
    // A paste (keys, context menu or the Edit menu) goes here instead: the clipboard may
    // hold photos for the entry. textPaste pastes the clipboard's text as usual.
    void setOnPaste(std::function<void(std::function<void()> textPaste)> onPaste) {
        m_onPaste = std::move(onPaste);
    }
    // Enter in a single-paragraph field.
    void setOnEnter(std::function<void()> onEnter) { m_onEnter = std::move(onEnter); }
    void setHint(const QString &hint) { setPlaceholderText(hint); }
    // Percent of the font's line height, for every paragraph.
    void setLineHeight(int percent);

    // Undo steps as in other editors: a run of typing is one step; a pause ends it at the
    // next word boundary, and a new line, a paste, a switch between typing and deleting or
    // a move of the caret start the next one.
    static constexpr int kUndoPauseMs = 1000;
    // The clock the pauses are measured on (milliseconds); a steady clock by default.
    void setTypingClock(std::function<std::int64_t()> elapsedMs) {
        m_typingClock = std::move(elapsedMs);
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void keyPressEvent(QKeyEvent *) override;
    void inputMethodEvent(QInputMethodEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void insertFromMimeData(const QMimeData *source) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    enum class KeyEdit { none, typing, deleting, newLine, other };
    KeyEdit keyEditOf(const QKeyEvent *e) const;
    bool continuesUndoStep(KeyEdit edit, const QKeyEvent *e);
    void editByKey(QKeyEvent *e, KeyEdit edit);
    void insertNewLine();
    void install(const QString &text, TextSelection selection);
    void onContentsChanged();
    void applyPending();
    void pasteText();

    bool m_singleParagraph;
    int m_minLines;
    int m_lineHeight = 100;
    bool m_composing = false;
    bool m_installing = false;
    bool m_dropping = false;
    bool m_pastingText = false;
    QString m_last;
    struct Pending {
        QString base; // the text when the replacement arrived
        QString text;
        TextSelection selection;
    };
    std::optional<Pending> m_pending;
    std::function<void(const QString &)> m_onTyped;
    std::function<void()> m_onEnter;
    std::function<void(std::function<void()>)> m_onPaste;
    std::function<std::int64_t()> m_typingClock;
    // The undo step that typing may still add to: open while the last change of the
    // document was a key's edit of this kind, ending with the caret at caret.
    struct UndoStep {
        bool open = false;
        KeyEdit edit = KeyEdit::none;
        int caret = 0;
        int undoSteps = 0;
        std::int64_t lastEditMs = 0;
        bool paused = false;
    };
    UndoStep m_step;
    bool m_inKeyEdit = false;
    bool m_keyEdited = false;
};

} // namespace qn
