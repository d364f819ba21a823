/*
 * Decides which keys a text field keeps from commands, and carries out undo, redo, cut, copy,
 * paste and select all on the field that should receive them. A role first finds its field through
 * roleField, then roleStep turns field and role into a callable, which is empty when the role has
 * nothing to act on. Asking whether a role can act and applying it share those two steps, so an
 * enabled menu entry and its effect follow the same conditions. Nothing is stored between calls;
 * the answer depends on focus, selection, undo state and clipboard at that moment.
 */
#include "desktop_qn/dt_text_editing.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <array>
#include <functional>

namespace qn {

ShortcutPair textEditingRoleShortcut(DtTextEditingRole role) {
    switch (role) {
    case DtTextEditingRole::undo:
        return primaryPair(Qt::Key_Z);
    case DtTextEditingRole::redo:
        return primaryPair(Qt::Key_Z, true);
    case DtTextEditingRole::cut:
        return primaryPair(Qt::Key_X);
    case DtTextEditingRole::copy:
        return primaryPair(Qt::Key_C);
    case DtTextEditingRole::paste:
        return primaryPair(Qt::Key_V);
    case DtTextEditingRole::selectAll:
        return primaryPair(Qt::Key_A);
    }
    // Reached just for a value outside the enum, which gets an empty pair.
    return {};
}

// Tests run from keys owned under any modifiers to keys owned under particular ones. Shift is not
// examined at all, so Shift+Z with the main modifier is owned just as Z is.
bool isOwnedByTextEditing(const ShortcutActivator &a, bool isApple) {
    switch (a.key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Escape:
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Page keys scroll or move the caret unless control or meta is held: Shift+PageDown stays
        // with the field, Ctrl+PageDown is free for a command on either platform.
        return !a.control && !a.meta;
    default:
        break;
    }
    const bool mainHeld = isApple ? a.meta : a.control;
    // Alt turns the combination into a different shortcut, so Ctrl+Alt+C is left to commands while
    // Ctrl+C is kept.
    if (mainHeld && !a.alt) {
        switch (a.key) {
        case Qt::Key_Z:
        case Qt::Key_X:
        case Qt::Key_C:
        case Qt::Key_V:
        case Qt::Key_A:
            return true;
        default:
            break;
        }
    }
    // Control+Y is the second redo key away from Apple platforms. There, Meta+Y is not owned,
    // while Control+Y is caught by the list below.
    if (!isApple && a.control && !a.alt && a.key == Qt::Key_Y)
        return true;
    if (isApple && a.control && !a.meta && !a.alt) {
        // The Emacs-style line keys of macOS text fields.
        static constexpr std::array kEmacsKeys{Qt::Key_A, Qt::Key_E, Qt::Key_K, Qt::Key_H,
                                               Qt::Key_D, Qt::Key_F, Qt::Key_B, Qt::Key_N,
                                               Qt::Key_P, Qt::Key_T, Qt::Key_O, Qt::Key_Y};
        for (Qt::Key k : kEmacsKeys)
            if (a.key == k)
                return true;
    }
    return false;
}

namespace {
// Read-only fields count as not editable, so roles and key ownership pass them by even though
// their text could be selected.
bool isEditableItself(QWidget *w) {
    if (auto *line = qobject_cast<QLineEdit *>(w))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<QTextEdit *>(w))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->isEditable();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
        return !spin->isReadOnly();
    return false;
}
} // namespace

QWidget *editableTextOf(QWidget *widget) {
    // Climbing from the widget finds the field when focus or a click lands on an inner part, such
    // as a text edit's viewport. The window itself is still tested before the loop stops; going on
    // would cross from a dialog into the window that owns it.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (isEditableItself(w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

bool isEditableFocusNode(QWidget *widget) {
    return editableTextOf(widget) != nullptr;
}

namespace {
bool clipboardHasText() {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard && !clipboard->text().isEmpty();
}

// What the role does on the field now, or nothing when it cannot act (no
// selection to cut, nothing to undo, an empty clipboard).
template <class Edit> std::function<void()> plainOrRichStep(Edit *e, DtTextEditingRole role) {
    // The returned lambdas hold a bare pointer to the field, so a step must be run or dropped
    // while the field is alive. Both callers do so within the same call.
    const bool hasSelection = e->textCursor().hasSelection();
    switch (role) {
    case DtTextEditingRole::undo:
        if (!e->document()->isUndoAvailable())
            return {};
        return [e] { e->undo(); };
    case DtTextEditingRole::redo:
        if (!e->document()->isRedoAvailable())
            return {};
        return [e] { e->redo(); };
    // Cut changes the text and so also needs a writable field, whereas copy needs just a
    // selection.
    case DtTextEditingRole::cut:
        if (!hasSelection || e->isReadOnly())
            return {};
        return [e] { e->cut(); };
    case DtTextEditingRole::copy:
        if (!hasSelection)
            return {};
        return [e] { e->copy(); };
    case DtTextEditingRole::paste:
        if (!e->canPaste())
            return {};
        return [e] { e->paste(); };
    case DtTextEditingRole::selectAll:
        if (e->document()->isEmpty())
            return {};
        return [e] { e->selectAll(); };
    }
    return {};
}

std::function<void()> lineStep(QLineEdit *e, DtTextEditingRole role) {
    // A password field never hands its text out.
    const bool handsOut = e->hasSelectedText() && e->echoMode() == QLineEdit::Normal;
    switch (role) {
    case DtTextEditingRole::undo:
        if (!e->isUndoAvailable())
            return {};
        return [e] { e->undo(); };
    case DtTextEditingRole::redo:
        if (!e->isRedoAvailable())
            return {};
        return [e] { e->redo(); };
    case DtTextEditingRole::cut:
        if (!handsOut || e->isReadOnly())
            return {};
        return [e] { e->cut(); };
    case DtTextEditingRole::copy:
        if (!handsOut)
            return {};
        return [e] { e->copy(); };
    case DtTextEditingRole::paste:
        if (!clipboardHasText() || e->isReadOnly())
            return {};
        return [e] { e->paste(); };
    case DtTextEditingRole::selectAll:
        if (e->text().isEmpty())
            return {};
        return [e] { e->selectAll(); };
    }
    return {};
}

// The field a role acts on: the target when it is editable text, else the
// focused widget's; a field no longer on screen (a closed editor) is none.
QWidget *roleField(QWidget *target) {
    QWidget *node = editableTextOf(target);
    // A target that is editable but hidden is passed over as well, and the focused widget gets its
    // turn. The check after this applies to whichever field was found, so a disabled target ends
    // the search without trying the focus.
    if (!node || !node->isVisible())
        node = editableTextOf(QApplication::focusWidget());
    if (!node || !node->isVisible() || !node->isEnabled())
        return nullptr;
    // Combo boxes and spin boxes are editable as a whole, but selection and undo belong to the
    // line edit inside them, and roleStep handles just the text classes. If no inner editor is
    // found the result is null, which callers treat as no field.
    if (auto *combo = qobject_cast<QComboBox *>(node))
        node = combo->lineEdit();
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(node))
        node = spin->findChild<QLineEdit *>();
    return node;
}

std::function<void()> roleStep(QWidget *node, DtTextEditingRole role) {
    if (auto *line = qobject_cast<QLineEdit *>(node))
        return lineStep(line, role);
    if (auto *plain = qobject_cast<QPlainTextEdit *>(node))
        return plainOrRichStep(plain, role);
    if (auto *rich = qobject_cast<QTextEdit *>(node))
        return plainOrRichStep(rich, role);
    return {};
}
} // namespace

bool applyTextEditingRole(DtTextEditingRole role, QWidget *target) {
    QWidget *node = roleField(target);
    // The step is settled before the focus is touched, so a role that cannot act returns false and
    // leaves the focus where it was.
    const std::function<void()> step = node ? roleStep(node, role) : nullptr;
    if (!step)
        return false;
    // The field takes the focus back first, so the change shows where the user looks.
    if (QApplication::focusWidget() != node)
        node->setFocus(Qt::ShortcutFocusReason);
    step();
    return true;
}

bool canApplyTextEditingRole(DtTextEditingRole role, QWidget *target) {
    QWidget *node = roleField(target);
    // The step is built and thrown away unrun, which makes this query free of side effects on the
    // field, the clipboard and the focus.
    return node && static_cast<bool>(roleStep(node, role));
}

} // namespace qn
