#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "desktop_qn/shortcut_pair.h"

class QKeyEvent;
class QWidget;

namespace qn {

// One key of a shortcut map: an absent action leaves the key unconsumed, so it
// goes on to the focused control.
struct DtShortcutBinding {
    ShortcutActivator activator;
    std::function<void()> action;
};

// Runs the shortcuts of one view tree. While an editable text has the focus,
// keys that text editing owns stay with the text field, also when a command is
// bound to them.
class DtShortcutManager : public QObject {
    Q_OBJECT
public:
    enum class KeyResult { handled, ignored };

    // Watches the key events of scope and the widgets inside it.
    explicit DtShortcutManager(QWidget *scope);
    ~DtShortcutManager() override;

    void setPlatform(bool isApple) { m_isApple = isApple; }
    bool isApple() const { return m_isApple; }
    void setBindings(std::vector<DtShortcutBinding> bindings) { m_bindings = std::move(bindings); }
    const std::vector<DtShortcutBinding> &bindings() const { return m_bindings; }

    // The key press as the focused widget would see it first.
    KeyResult handleShortcutKey(const QKeyEvent *event, QWidget *focus);
    // The first binding whose activator this key press fires, or none.
    const DtShortcutBinding *match(const QKeyEvent *event) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool inScope(const QObject *watched) const;
    QPointer<QWidget> m_scope;
    bool m_isApple = true;
    std::vector<DtShortcutBinding> m_bindings;
};

// Whether the activator fires on this key press. Shifted digits and symbols
// arrive as their own keys ("!" for Shift+1 on most layouts); they count as the
// key below them when the activator holds Shift.
bool activatorFires(const ShortcutActivator &activator, const QKeyEvent *event);

} // namespace qn
