#pragma once

#include <QJsonObject>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace qn {

class EntryEditorController;
class HomeWindow;

// The key names "key" accepts, and the modifiers of "mods" (unknown names skipped).
std::optional<Qt::Key> namedKey(const QString &name);
std::vector<std::pair<Qt::Key, Qt::KeyboardModifier>> modifierKeys(const QString &mods);
// The text a press of the key gives with the modifiers held; empty for none.
QString keyText(Qt::Key key, Qt::KeyboardModifiers mods);

// Presses and releases the key with the modifiers held, through the focus widget's
// ordinary key path. None for a key name not known; else whether the press was taken.
std::optional<bool> pressKey(const QString &keyName, const QString &mods,
                             QWidget *window = nullptr);
// Replaces the whole text of the focused field as typing would; none without one.
std::optional<int> typeIntoFocusedField(const QString &text);

// The visible widgets under root, depth first, each before its children.
std::vector<QWidget *> findElements(QWidget *root, const std::function<bool(QWidget *)> &test);
// Views carry their key as their object name. The empty key or text names no view.
QWidget *findElementByKey(QWidget *root, const QString &key);
QWidget *findElementByText(QWidget *root, const QString &text);
// Where a click reaches the view: its centre, or the centre of a part its parents do not
// clip away; none when none of it is shown.
std::optional<QPoint> clickPoint(QWidget *view);
// Hover, then one or two presses at a point of root, handed to its window.
void synthesizeClick(QWidget *root, QPoint at, Qt::MouseButton button, bool twice);

QJsonObject semanticsReport(QWidget *root, const std::optional<QString> &contains, int limit);
QJsonObject stateReport(HomeWindow *home, const EntryEditorController *editor);

} // namespace qn
