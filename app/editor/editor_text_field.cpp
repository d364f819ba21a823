#include "app/editor/editor_text_field.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QUrl>

namespace qn {
namespace {

// Files from the file manager and pictures are photos for the entry, wherever on the
// editor they land: the field lets such a drag go on to the window's drop zone. Plain
// text, and links to the web, are text.
bool carriesPhotos(const QMimeData *mime) {
    if (!mime)
        return false;
    if (mime->hasImage())
        return true;
    if (!mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
}

} // namespace

EditorTextField::EditorTextField(bool singleParagraph, int minLines, QWidget *parent)
    : QTextEdit(parent)
    , m_singleParagraph(singleParagraph)
    , m_minLines(minLines) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTabChangesFocus(true);
    setAcceptRichText(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_typingClock = [started] { return started->elapsed(); };
    connect(document(), &QTextDocument::contentsChanged, this, &EditorTextField::onContentsChanged);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

TextSelection EditorTextField::selection() const {
    const QTextCursor c = textCursor();
    return {c.anchor(), c.position()};
}

void EditorTextField::setSelection(TextSelection selection) {
    QTextCursor c(document());
    const int length = int(toPlainText().size());
    c.setPosition(std::clamp(selection.base, 0, length));
    c.setPosition(std::clamp(selection.extent, 0, length), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void EditorTextField::replaceText(const QString &text, TextSelection selection, History history) {
    if (history == History::restart) {
        m_pending.reset();
        if (m_composing) {
            // Whatever the composition commits belongs to the text being replaced.
            m_composing = false;
            m_installing = true;
            if (hasFocus())
                QGuiApplication::inputMethod()->reset();
            QInputMethodEvent end;
            QTextEdit::inputMethodEvent(&end);
            m_installing = false;
        }
        install(text, selection);
        document()->clearUndoRedoStacks();
        return;
    }
    if (m_composing) {
        m_pending = Pending{m_pending ? m_pending->base : toPlainText(), text, selection};
        return;
    }
    m_pending.reset();
    install(text, selection);
}

void EditorTextField::install(const QString &text, TextSelection selection) {
    m_last = text;
    if (text != toPlainText()) {
        m_installing = true;
        // One edit block over the whole text: the replacement is one undo step and the
        // history of what was typed before stays.
        QTextCursor c(document());
        c.beginEditBlock();
        c.select(QTextCursor::Document);
        c.insertText(text);
        if (m_lineHeight != 100) {
            QTextBlockFormat fmt;
            fmt.setLineHeight(m_lineHeight, QTextBlockFormat::ProportionalHeight);
            c.select(QTextCursor::Document);
            c.mergeBlockFormat(fmt);
        }
        c.endEditBlock();
        m_installing = false;
    }
    setSelection(selection);
}

void EditorTextField::setLineHeight(int percent) {
    m_lineHeight = percent;
    m_installing = true;
    QTextBlockFormat fmt;
    fmt.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
    QTextCursor c(document());
    c.joinPreviousEditBlock();
    c.select(QTextCursor::Document);
    c.mergeBlockFormat(fmt);
    c.endEditBlock();
    m_installing = false;
    updateGeometry();
}

void EditorTextField::onContentsChanged() {
    // Whatever else changed the text (a paste, an undo, a text put in) ends the typing step.
    if (m_inKeyEdit)
        m_keyEdited = true;
    else
        m_step.open = false;
    if (m_installing)
        return;
    const QString now = toPlainText();
    if (now == m_last)
        return;
    m_last = now;
    if (m_onTyped)
        m_onTyped(now);
}

void EditorTextField::inputMethodEvent(QInputMethodEvent *e) {
    m_composing = !e->preeditString().isEmpty();
    QTextEdit::inputMethodEvent(e);
    if (!m_composing && m_pending)
        applyPending();
}

void EditorTextField::applyPending() {
    const Pending pending = *m_pending;
    m_pending.reset();
    const QString typed = toPlainText();
    // What the composition committed, as an insertion into the text it started from.
    const int m = int(std::min(pending.base.size(), typed.size()));
    int p = 0;
    while (p < m && pending.base[p] == typed[p])
        ++p;
    int s = 0;
    while (s < m - p && pending.base[pending.base.size() - 1 - s] == typed[typed.size() - 1 - s])
        ++s;
    const QString inserted = typed.mid(p, typed.size() - s - p);
    const int at =
        mapSelectionToNewText(pending.base, TextSelection::collapsed(p), pending.text).base;
    install(pending.text, pending.selection);
    if (!inserted.isEmpty()) {
        // The committed characters are the user's typing on top of the new text.
        QTextCursor c(document());
        c.setPosition(at);
        c.insertText(inserted);
        setTextCursor(c);
    }
}

void EditorTextField::keyPressEvent(QKeyEvent *e) {
    if (m_onPaste && e->matches(QKeySequence::Paste) && !isReadOnly()) {
        // Also with a clipboard that the toolkit sees as empty: its photos may come
        // through the clipboard service.
        QPointer<EditorTextField> self(this);
        m_onPaste([self] {
            if (self)
                self->pasteText();
        });
        e->accept();
        return;
    }
    if (m_singleParagraph && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        if (m_onEnter)
            m_onEnter();
        e->accept();
        return;
    }
    const KeyEdit edit = isReadOnly() ? KeyEdit::none : keyEditOf(e);
    if (edit == KeyEdit::none) {
        QTextEdit::keyPressEvent(e);
        return;
    }
    editByKey(e, edit);
}

EditorTextField::KeyEdit EditorTextField::keyEditOf(const QKeyEvent *e) const {
    if (e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo))
        return KeyEdit::none;
    if (!m_singleParagraph && (e->matches(QKeySequence::InsertParagraphSeparator) ||
                               e->matches(QKeySequence::InsertLineSeparator)))
        return KeyEdit::newLine;
    if (e->matches(QKeySequence::Cut))
        return KeyEdit::other;
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete ||
        e->matches(QKeySequence::DeleteStartOfWord) || e->matches(QKeySequence::DeleteEndOfWord) ||
        e->matches(QKeySequence::DeleteEndOfLine) || e->matches(QKeySequence::DeleteCompleteLine))
        return KeyEdit::deleting;
    const QString text = e->text();
    if (!text.isEmpty() && text.at(0).isPrint())
        return KeyEdit::typing;
    return KeyEdit::none;
}

namespace {

bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_');
}

} // namespace

bool EditorTextField::continuesUndoStep(KeyEdit edit, const QKeyEvent *e) {
    if (!m_step.open || edit == KeyEdit::newLine || edit == KeyEdit::other)
        return false;
    // The line typed after a new line goes with it.
    const bool sameKind =
        edit == m_step.edit || (edit == KeyEdit::typing && m_step.edit == KeyEdit::newLine);
    if (!sameKind)
        return false;
    const QTextCursor caret = textCursor();
    if (caret.hasSelection() || caret.position() != m_step.caret)
        return false;
    if (document()->availableUndoSteps() != m_step.undoSteps ||
        document()->availableRedoSteps() != 0)
        return false;
    if (m_typingClock() - m_step.lastEditMs >= kUndoPauseMs)
        m_step.paused = true;
    if (!m_step.paused)
        return true;
    if (edit == KeyEdit::deleting)
        return false;
    // After a pause the word being typed is finished in the same step; the next word, space
    // or mark starts a new one.
    const QString line = caret.block().text();
    const int at = caret.positionInBlock();
    const bool afterWord = at > 0 && at <= line.size() && isWordCharacter(line.at(at - 1));
    return isWordCharacter(e->text().at(0)) == afterWord;
}

void EditorTextField::editByKey(QKeyEvent *e, KeyEdit edit) {
    const bool join = continuesUndoStep(edit, e);
    // Every key's edit is an edit block of its own or joins the one before, so the
    // document never merges a run of typing into one step by itself.
    QTextCursor step(document());
    if (join)
        step.joinPreviousEditBlock();
    else
        step.beginEditBlock();
    m_inKeyEdit = true;
    m_keyEdited = false;
    if (edit == KeyEdit::newLine)
        insertNewLine();
    else
        QTextEdit::keyPressEvent(e);
    step.endEditBlock();
    m_inKeyEdit = false;
    if (!m_keyEdited)
        return;
    if (!join)
        m_step.paused = false;
    m_step.open = edit != KeyEdit::other;
    m_step.edit = edit;
    m_step.caret = textCursor().position();
    m_step.undoSteps = document()->availableUndoSteps();
    m_step.lastEditMs = m_typingClock();
}

void EditorTextField::insertNewLine() {
    // The new paragraph takes the format of the one it splits, line height included. The
    // toolkit's own Enter, on an empty paragraph with a format of its own, only resets
    // that format and inserts nothing: the first blank line would go missing.
    QTextCursor c = textCursor();
    c.insertBlock();
    setTextCursor(c);
    ensureCursorVisible();
}

void EditorTextField::insertFromMimeData(const QMimeData *source) {
    if (m_onPaste && !m_dropping && !m_pastingText) {
        QPointer<EditorTextField> self(this);
        m_onPaste([self] {
            if (self)
                self->pasteText();
        });
        return;
    }
    // A paste or a drop is an undo step of its own, never merged into the typing before it.
    QTextCursor step(document());
    step.beginEditBlock();
    if (!m_singleParagraph || !source->hasText()) {
        QTextEdit::insertFromMimeData(source);
    } else {
        // The title is one paragraph: pasted line breaks become spaces.
        QString text = source->text();
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        textCursor().insertText(text);
    }
    step.endEditBlock();
}

bool EditorTextField::canInsertFromMimeData(const QMimeData *source) const {
    // A paste of photos is offered; a drag over the field takes what it always took.
    if (m_onPaste && !m_dropping && (source->hasImage() || source->hasUrls()))
        return true;
    return QTextEdit::canInsertFromMimeData(source);
}

void EditorTextField::dragEnterEvent(QDragEnterEvent *e) {
    if (carriesPhotos(e->mimeData())) {
        e->ignore();
        return;
    }
    m_dropping = true;
    QTextEdit::dragEnterEvent(e);
    m_dropping = false;
}

void EditorTextField::dragMoveEvent(QDragMoveEvent *e) {
    if (carriesPhotos(e->mimeData())) {
        e->ignore();
        return;
    }
    m_dropping = true;
    QTextEdit::dragMoveEvent(e);
    m_dropping = false;
}

void EditorTextField::dropEvent(QDropEvent *e) {
    // An ignored drop goes on to the parents, up to the window's drop zone.
    if (carriesPhotos(e->mimeData())) {
        e->ignore();
        return;
    }
    // A drop of text inserts it; only pastes look for photos.
    m_dropping = true;
    QTextEdit::dropEvent(e);
    m_dropping = false;
}

void EditorTextField::pasteText() {
    m_pastingText = true;
    paste();
    m_pastingText = false;
}

void EditorTextField::resizeEvent(QResizeEvent *e) {
    QTextEdit::resizeEvent(e);
    updateGeometry();
}

QSize EditorTextField::sizeHint() const {
    // The lines as laid out at the field's width, line height included; never fewer than
    // the field's least number of lines.
    const double lineHeight = QFontMetricsF(font()).lineSpacing() * m_lineHeight / 100.0;
    const double content = std::max(document()->size().height(), m_minLines * lineHeight);
    const QMargins m = contentsMargins();
    return {200, int(std::ceil(content)) + m.top() + m.bottom() + 4};
}

} // namespace qn
