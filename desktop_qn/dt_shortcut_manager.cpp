#include "desktop_qn/dt_shortcut_manager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "desktop_qn/dt_text_editing.h"

namespace qn {

namespace {
// The symbols that Shift makes of the keys the shortcut table names.
Qt::Key unshiftedKey(int key) {
    switch (key) {
    case Qt::Key_Exclam:
        return Qt::Key_1;
    case Qt::Key_At:
        return Qt::Key_2;
    case Qt::Key_QuoteDbl:
        return Qt::Key_2;
    case Qt::Key_NumberSign:
        return Qt::Key_3;
    case Qt::Key_section:
        return Qt::Key_3;
    case Qt::Key_Dollar:
        return Qt::Key_4;
    case Qt::Key_Percent:
        return Qt::Key_5;
    case Qt::Key_ParenRight:
        return Qt::Key_0;
    case Qt::Key_Equal:
        return Qt::Key_0;
    case Qt::Key_Bar:
        return Qt::Key_Backslash;
    case Qt::Key_BraceLeft:
        return Qt::Key_BracketLeft;
    case Qt::Key_BraceRight:
        return Qt::Key_BracketRight;
    case Qt::Key_Backtab:
        return Qt::Key_Tab;
    default:
        return static_cast<Qt::Key>(key);
    }
}
} // namespace

bool activatorFires(const ShortcutActivator &activator, const QKeyEvent *event) {
    // The override that comes before a key press asks about that same press.
    if (event->type() == QEvent::ShortcutOverride) {
        const QKeyEvent press(QEvent::KeyPress, event->key(), event->modifiers(), event->text(),
                              event->isAutoRepeat());
        return activatorFires(activator, &press);
    }
    if (activator.matches(event))
        return true;
    if (!activator.shift || !(event->modifiers() & Qt::ShiftModifier))
        return false;
    const Qt::Key base = unshiftedKey(event->key());
    if (base == event->key() || base != activator.key)
        return false;
    // Shift+0 gives "=" on German layouts, but "=" is its own key elsewhere;
    // only a held Shift makes it the zero.
    QKeyEvent as(QEvent::KeyPress, base, event->modifiers(), event->text(), event->isAutoRepeat());
    return activator.matches(&as);
}

DtShortcutManager::DtShortcutManager(QWidget *scope)
    : QObject(scope)
    , m_scope(scope) {
    qApp->installEventFilter(this);
}

DtShortcutManager::~DtShortcutManager() {
    if (qApp)
        qApp->removeEventFilter(this);
}

const DtShortcutBinding *DtShortcutManager::match(const QKeyEvent *event) const {
    for (const auto &binding : m_bindings)
        if (activatorFires(binding.activator, event))
            return &binding;
    return nullptr;
}

DtShortcutManager::KeyResult DtShortcutManager::handleShortcutKey(const QKeyEvent *event,
                                                                  QWidget *focus) {
    if (isEditableFocusNode(focus)) {
        for (const auto &binding : m_bindings)
            if (isOwnedByTextEditing(binding.activator, m_isApple) &&
                activatorFires(binding.activator, event))
                return KeyResult::ignored;
    }
    const DtShortcutBinding *binding = match(event);
    if (!binding || !binding->action)
        return KeyResult::ignored;
    // Copied first: the action may rebuild the view that set the bindings.
    const auto action = binding->action;
    action();
    return KeyResult::handled;
}

bool DtShortcutManager::inScope(const QObject *watched) const {
    if (!m_scope || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<const QWidget *>(watched);
    return widget == m_scope || m_scope->isAncestorOf(widget);
}

bool DtShortcutManager::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    // Each key event is seen once, where it starts: at the focused widget.
    QWidget *focus = QApplication::focusWidget();
    if (focus ? watched != focus : watched != m_scope)
        return false;
    if (!inScope(watched) || !m_scope->isVisible())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::ShortcutOverride) {
        // Claim the key for the key press (and so for us or the text field),
        // before any application-wide shortcut of the toolkit can take it.
        if (isEditableFocusNode(focus)) {
            for (const auto &binding : m_bindings)
                if (isOwnedByTextEditing(binding.activator, m_isApple) &&
                    activatorFires(binding.activator, key)) {
                    key->accept();
                    return true;
                }
        }
        const DtShortcutBinding *binding = match(key);
        if (binding && binding->action) {
            key->accept();
            return true;
        }
        return false;
    }
    return handleShortcutKey(key, focus) == KeyResult::handled;
}

} // namespace qn
