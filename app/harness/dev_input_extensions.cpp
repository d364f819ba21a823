/*
 * Drives the running window with synthetic keys, text and clicks, and reports its state and
 * accessibility tree as JSON. The free functions do the work on widgets;
 * registerInputDevExtensions wraps them as named commands that read their arguments, act, mostly
 * wait some frames and then reply. Handlers run by an event or an await can destroy widgets, so
 * the code holds them in QPointers and checks again after each such step. Clicks go through a
 * lookup by key or text, scrolling into view, and a visible point mapped to the root's
 * coordinates.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QWindow>
#include <QtTest/qtestkeyboard.h>
#include <QtTest/qtestmouse.h>
#include <QtTest/qtestspontaneevent.h>
#include <algorithm>
#include <cmath>

#include "app/features/backup/backup_service.h"
#include "app/harness/dev_harness.h"
#include "app/harness/dev_input.h"
#include "app/home/calendar_controller.h"
#include "app/home/home_layout.h"
#include "app/home/home_screen.h"
#include "app/home/home_window.h"
#include "app/home/sidebar_tags_controller.h"
#include "app/home/timeline_controller.h"
#include "app/home/timeline_list_view.h"
#include "app/store/day_keys.h"
#include "app/store/qn_mood.h"
#include "component_qn/qn_icons.h"
#include "engine/font_match_cache.h"

namespace qn {

// The names are matched exactly, case included, and a name missing here makes pressKey answer
// none. "enter" stands for Key_Return, the main key, not the keypad's Key_Enter.
const std::vector<std::pair<QString, Qt::Key>> &namedKeys() {
    static const std::vector<std::pair<QString, Qt::Key>> keys = {
        {"arrowUp", Qt::Key_Up},
        {"arrowDown", Qt::Key_Down},
        {"arrowLeft", Qt::Key_Left},
        {"arrowRight", Qt::Key_Right},
        {"pageUp", Qt::Key_PageUp},
        {"pageDown", Qt::Key_PageDown},
        {"home", Qt::Key_Home},
        {"end", Qt::Key_End},
        {"enter", Qt::Key_Return},
        {"escape", Qt::Key_Escape},
        {"tab", Qt::Key_Tab},
        {"backspace", Qt::Key_Backspace},
        {"delete", Qt::Key_Delete},
        {"digit0", Qt::Key_0},
        {"digit1", Qt::Key_1},
        {"digit2", Qt::Key_2},
        {"digit3", Qt::Key_3},
        {"digit4", Qt::Key_4},
        {"digit5", Qt::Key_5},
        {"keyA", Qt::Key_A},
        {"keyC", Qt::Key_C},
        {"keyF", Qt::Key_F},
        {"keyI", Qt::Key_I},
        {"keyL", Qt::Key_L},
        {"keyN", Qt::Key_N},
        {"keyQ", Qt::Key_Q},
        {"keyT", Qt::Key_T},
        {"keyV", Qt::Key_V},
        {"keyW", Qt::Key_W},
        {"keyX", Qt::Key_X},
        {"keyZ", Qt::Key_Z},
        {"bracketLeft", Qt::Key_BracketLeft},
        {"bracketRight", Qt::Key_BracketRight},
        {"backslash", Qt::Key_Backslash},
        {"slash", Qt::Key_Slash},
        {"comma", Qt::Key_Comma},
        {"equal", Qt::Key_Equal},
        {"minus", Qt::Key_Minus}};
    return keys;
}

std::optional<Qt::Key> namedKey(const QString &name) {
    for (const auto &[n, key] : namedKeys())
        if (n == name)
            return key;
    return std::nullopt;
}

// The order of the names is kept, since pressKey presses the modifiers in it: "shift, control"
// gives Shift, then Control. Spaces around a name are dropped, and an empty string splits into one
// empty piece that matches nothing.
std::vector<std::pair<Qt::Key, Qt::KeyboardModifier>> modifierKeys(const QString &mods) {
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifier>> out;
    for (const QString &piece : mods.split(u',')) {
        const QString name = piece.trimmed();
        if (name == QLatin1String("meta"))
            out.emplace_back(Qt::Key_Meta, Qt::MetaModifier);
        else if (name == QLatin1String("shift"))
            out.emplace_back(Qt::Key_Shift, Qt::ShiftModifier);
        else if (name == QLatin1String("alt"))
            out.emplace_back(Qt::Key_Alt, Qt::AltModifier);
        else if (name == QLatin1String("control"))
            out.emplace_back(Qt::Key_Control, Qt::ControlModifier);
    }
    return out;
}

QString keyText(Qt::Key key, Qt::KeyboardModifiers mods) {
    // The character a keyboard's key gives, as the window system reports it: none with
    // Control, Alt or Meta held, and none for a shifted symbol, whose character depends
    // on the layout.
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    const bool shift = mods & Qt::ShiftModifier;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Qt's letter codes are consecutive, so Key_C lies 2 after Key_A and gives "c", or "C"
        // with Shift.
        const QChar letter(u'a' + (key - Qt::Key_A));
        return shift ? QString(letter.toUpper()) : QString(letter);
    }
    if (shift)
        return {};
    switch (key) {
    case Qt::Key_0:
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
    case Qt::Key_5:
    case Qt::Key_BracketLeft:
    case Qt::Key_BracketRight:
    case Qt::Key_Backslash:
    case Qt::Key_Slash:
    case Qt::Key_Equal:
    case Qt::Key_Minus:
        // These keys' codes are their Latin-1 characters.
        return QString(QChar(static_cast<char16_t>(key)));
    default:
        return {};
    }
}

namespace {

// Delivered as the window system's key is: the shortcut override first (the toolkit's
// shortcuts, the shortcut manager and the fields' ownership of editing keys decide
// there), then a spontaneous press to the widget, handed up its parents while ignored.
bool deliverKey(QWidget *target, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers mods) {
    const ulong now = static_cast<ulong>(QDateTime::currentMSecsSinceEpoch());
    const QString text = keyText(key, mods);
    // When a shortcut takes the key at this stage, no KeyPress follows and the key counts as
    // handled. Releases skip the stage, as shortcuts are decided on the press.
    if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(target, now, key, mods, text))
        return true;
    QKeyEvent event(type, key, mods, text);
    event.setTimestamp(now);
    // A QKeyEvent made by hand counts as sent by the application; this marks it as coming from the
    // window system, and it has to be set before delivery.
    QSpontaneKeyEvent::setSpontaneous(&event);
    const bool delivered = qApp->notify(target, &event);
    // Both are needed: a widget can receive the key and still ignore it, and an ignored key was
    // not taken.
    return delivered && event.isAccepted();
}

} // namespace

// The sequence is modifiers down, key down, key up, modifiers up, and only the key's own press
// decides the result. False means that nothing took the press or that there was no widget to send
// it to; none is kept for an unknown key name, which is rejected before any event is sent.
std::optional<bool> pressKey(const QString &keyName, const QString &mods, QWidget *window) {
    const auto key = namedKey(keyName);
    if (!key)
        return std::nullopt;
    // Keys go to the active window, as a desktop sends them. Without a window manager
    // (a bare X server) nothing is ever activated, so the window is made active first.
    if (!QApplication::activeWindow() && window) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        // The activation has to be processed before the focus widget is read below, because
        // activating a window can give one of its widgets the focus.
        QCoreApplication::processEvents();
    }
    // The target is the focus widget, else the active window, else the window handed in.
    QWidget *target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        target = window;
    if (!target)
        return false;
    // Every delivery runs handlers that may delete the widget. The guard is then null and the
    // presses still to come are skipped instead of reaching freed memory.
    QPointer<QWidget> guard(target);
    Qt::KeyboardModifiers held;
    const auto modifiers = modifierKeys(mods);
    // Each modifier's press already carries its own flag: for "control,shift" the first press
    // holds Control, the second Control and Shift, and so does the key itself.
    for (const auto &[modKey, flag] : modifiers) {
        held |= flag;
        if (guard)
            deliverKey(guard, QEvent::KeyPress, modKey, held);
    }
    const bool handled = guard && deliverKey(guard, QEvent::KeyPress, *key, held);
    // The press may have moved the focus (a dialog, a new field): the release goes where
    // the window system would send it now.
    QWidget *now = QApplication::focusWidget() ? QApplication::focusWidget() : guard.data();
    if (now)
        deliverKey(now, QEvent::KeyRelease, *key, held);
    for (const auto &[modKey, flag] : modifiers) {
        // The flag goes before the release is sent, so for "control,shift" the release of Control
        // carries only Shift and the release of Shift carries nothing. The focus is read anew for
        // each one, since the release before may have moved it.
        held &= ~Qt::KeyboardModifiers(flag);
        if (QWidget *w = QApplication::focusWidget())
            deliverKey(w, QEvent::KeyRelease, modKey, held);
    }
    return handled;
}

// Searches from the focus widget upwards for the first editable field, because the focus may sit
// on a child inside the field. Read-only fields are passed over and the search goes on with their
// parents. The empty text clears the field and answers 0, which is different from none.
std::optional<int> typeIntoFocusedField(const QString &text) {
    QWidget *focus = QApplication::focusWidget();
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        if (auto *line = qobject_cast<QLineEdit *>(w); line && !line->isReadOnly()) {
            // As the keyboard does it: textEdited and textChanged both run.
            line->selectAll();
            if (text.isEmpty())
                line->del();
            else
                line->insert(text);
            line->setCursorPosition(line->text().size());
            // This is the length of the text asked for, in UTF-16 units; a maximum length or a
            // validator can leave less in the field.
            return static_cast<int>(text.size());
        }
        // The two editor classes have no common editing base, so the match yields a cursor and a
        // widget, and the replacement below is written once for both.
        QTextCursor cursor;
        QWidget *edit = nullptr;
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w); plain && !plain->isReadOnly()) {
            cursor = plain->textCursor();
            edit = plain;
        } else if (auto *rich = qobject_cast<QTextEdit *>(w); rich && !rich->isReadOnly()) {
            cursor = rich->textCursor();
            edit = rich;
        }
        if (edit) {
            // Inserting over a selection replaces it, so selecting the whole document first
            // replaces the whole text.
            cursor.select(QTextCursor::Document);
            cursor.insertText(text);
            cursor.movePosition(QTextCursor::End);
            // textCursor() returned a copy: the edit reached the document, but the visible cursor
            // moves only when the copy is set back. The cast in the else branch holds because edit
            // was set from one of these two classes.
            if (auto *plain = qobject_cast<QPlainTextEdit *>(edit))
                plain->setTextCursor(cursor);
            else
                static_cast<QTextEdit *>(edit)->setTextCursor(cursor);
            return static_cast<int>(text.size());
        }
    }
    return std::nullopt;
}

namespace {

// The first matching kind decides, even when its text is empty: a button showing only an icon
// gives the empty text and its accessible name is not asked for. A button's text keeps the "&" of
// its mnemonic, so a search has to include it.
QString shownText(QWidget *w) {
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w))
        return a->text(QAccessible::Name);
    return {};
}

// A hidden widget ends the walk for its whole subtree, while a visible one that fails the test is
// still descended into. Child windows such as dialogs are left out, as they are separate top-level
// windows with coordinates of their own.
void collect(QWidget *w, const std::function<bool(QWidget *)> &test, std::vector<QWidget *> &out) {
    if (!w->isVisible())
        return;
    if (test(w))
        out.push_back(w);
    for (QObject *child : w->children())
        if (auto *cw = qobject_cast<QWidget *>(child); cw && !cw->isWindow())
            collect(cw, test, out);
}

int g_pointer = 0;

} // namespace

namespace {
// Scrolls every scrolled page that holds the view until the view shows; true when
// something moved.
bool scrollIntoView(QWidget *view) {
    // The walk goes from the innermost page outwards, so a view inside nested pages is first
    // brought into the inner one and then shown by the outer one.
    bool moved = false;
    for (QWidget *w = view->parentWidget(); w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w))
            if (scroll->widget() && scroll->widget()->isAncestorOf(view)) {
                // ensureWidgetVisible does not say whether it scrolled, so the bars are compared
                // before and after. The call stands outside the condition, so that outer pages are
                // scrolled even when an inner one has already moved.
                const int before = scroll->verticalScrollBar()->value();
                const int beforeX = scroll->horizontalScrollBar()->value();
                scroll->ensureWidgetVisible(view, 0, 0);
                moved = moved || before != scroll->verticalScrollBar()->value() ||
                        beforeX != scroll->horizontalScrollBar()->value();
            }
    return moved;
}
} // namespace

std::optional<QPoint> clickPoint(QWidget *view) {
    // A view still growing into place (a popover being revealed) is partly clipped by its
    // parents: a press at its centre would reach whatever lies behind.
    const QRegion shown = view->visibleRegion();
    // The region and the point are in the view's own coordinates; the caller has to map them to
    // the root before clicking.
    const QPoint centre = view->rect().center();
    if (shown.contains(centre))
        return centre;
    if (shown.isEmpty())
        return std::nullopt;
    // The region's first rectangle is enough. A view of 100 x 40 with only its top 10 rows showing
    // has its centre at (49, 19), outside the region, so the click goes to (49, 4).
    return shown.begin()->center();
}

// The result is in the order collect visits, which the lookups below rely on when they take the
// first match. No root gives an empty list.
std::vector<QWidget *> findElements(QWidget *root, const std::function<bool(QWidget *)> &test) {
    std::vector<QWidget *> out;
    if (root)
        collect(root, test, out);
    return out;
}

QWidget *findElementByKey(QWidget *root, const QString &key) {
    // A view without a name carries no key: an empty one names no view.
    if (key.isEmpty())
        return nullptr;
    // Names need not be unique: among several visible views with this name the first in
    // depth-first order wins, so an outer view comes before one inside it.
    const auto found = findElements(root, [&key](QWidget *w) { return w->objectName() == key; });
    return found.empty() ? nullptr : found.front();
}

QWidget *findElementByText(QWidget *root, const QString &text) {
    // A view that shows no text is no match for the empty text.
    if (text.isEmpty())
        return nullptr;
    // The whole text must be equal, case included; a part of it does not match. A container whose
    // accessible name equals the text is found before the label inside it.
    const auto found = findElements(root, [&text](QWidget *w) { return shownText(w) == text; });
    return found.empty() ? nullptr : found.front();
}

// The point is in root's coordinates, and root has to own a native window, as a top-level widget
// does once it is created. Without one the call returns having sent nothing, and the caller gets
// no sign of it.
void synthesizeClick(QWidget *root, QPoint at, Qt::MouseButton button, bool twice) {
    QWindow *window = root->windowHandle();
    if (!window)
        return;
    // The mask keeps 30 bits of the clock, so the value fits an int and the offsets added below,
    // at most 180, cannot overflow it.
    const int t0 = static_cast<int>(QDateTime::currentMSecsSinceEpoch() & 0x3fffffff);
    const QPointF local(at);
    const QPointF global = window->mapToGlobal(at);
    // Through the window system's own entry: the widget under the point gets it,
    // with focus, grabs, popups and double-click detection as for a real mouse.
    qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove,
                        Qt::NoModifier, t0);
    for (int k = 0; k < (twice ? 2 : 1); ++k) {
        ++g_pointer;
        // The first press comes at t0 + 20 with its release at t0 + 60, the second at t0 + 140 and
        // t0 + 180. Presses 120 ms apart at the same point are what Qt weighs against its
        // double-click interval.
        const int down = t0 + 20 + k * 120;
        qt_handleMouseEvent(window, local, global, button, button, QEvent::MouseButtonPress,
                            Qt::NoModifier, down);
        // The first button argument is the state after the event: the button is down after a press
        // and none is down after a release.
        qt_handleMouseEvent(window, local, global, Qt::NoButton, button, QEvent::MouseButtonRelease,
                            Qt::NoModifier, down + 40);
    }
}

namespace {

// Walks the accessibility tree depth first and appends matching nodes to the array, which is moved
// through the recursion so that it need not be copied at each level. An invisible node ends the
// walk for everything below it. A node that does not match is still descended into, so the depths
// in the report can jump, say from 2 to 5.
QJsonArray semanticsOf(QAccessibleInterface *node, int depth,
                       const std::optional<QString> &contains, int &count, int limit,
                       QJsonArray nodes) {
    if (!node || !node->isValid())
        return nodes;
    if (!node->state().invisible) {
        QString label = node->text(QAccessible::Name);
        // This comes before the filter, so a text that spans a line break is found by writing a
        // space in its place.
        label.replace(u'\n', u' ');
        const QString value = node->text(QAccessible::Value);
        const bool shown = !label.isEmpty() || !value.isEmpty();
        // The filter looks at the label only: a node with a value but no label appears just when
        // no filter, or an empty one, is given.
        if (shown && (!contains || label.contains(*contains))) {
            ++count;
            // Past the limit the walk goes on and only counts, so that the reader can tell how
            // many matches were left out.
            if (nodes.size() < limit) {
                DevObject o{{"depth", depth}, {"label", label}};
                if (!value.isEmpty())
                    o.insert("value", value);
                const QString hint = node->text(QAccessible::Description);
                if (!hint.isEmpty())
                    o.insert("hint", hint);
                const QAccessible::Role role = node->role();
                if (role == QAccessible::Button || role == QAccessible::PushButton)
                    o.insert("button", true);
                if (role == QAccessible::Heading)
                    o.insert("header", true);
                if (node->state().selected)
                    o.insert("selected", true);
                if (role == QAccessible::EditableText || node->state().editable)
                    o.insert("textField", true);
                nodes.append(o);
            }
        }
        for (int i = 0; i < node->childCount(); ++i)
            nodes =
                semanticsOf(node->child(i), depth + 1, contains, count, limit, std::move(nodes));
    }
    return nodes;
}

} // namespace

// With 12 matches and a limit of 5 the report has count 12 and 5 nodes. A negative limit is taken
// as 0, which counts without listing, and no root gives count 0 with an empty list.
QJsonObject semanticsReport(QWidget *root, const std::optional<QString> &contains, int limit) {
    int count = 0;
    QJsonArray nodes;
    if (root)
        nodes = semanticsOf(QAccessible::queryAccessibleInterface(root), 0, contains, count,
                            std::max(0, limit), QJsonArray{});
    return DevObject{{"count", count}, {"nodes", nodes}};
}

namespace {

// Of the search text only the length is reported. The mood, the tag and the open index are null
// when unset, so the keys stay the same in every report.
QJsonObject timelineReport(const TimelineState &t, const std::optional<std::int64_t> &openId) {
    const EntryFilter &f = t.filter;
    return DevObject{
        {"status", enumName(t.status)},
        {"loaded", static_cast<qint64>(t.entries->size())},
        {"rows", static_cast<qint64>(t.rows->size())},
        {"hasMore", t.hasMore},
        {"total", static_cast<qint64>(t.dayIndex.total)},
        {"filterActive", isFilterActive(f)},
        {"queryLength", static_cast<qint64>(f.text.size())},
        {"mood", f.mood ? QJsonValue(moodStoredValue(*f.mood)) : QJsonValue(QJsonValue::Null)},
        {"tagId",
         f.tagId ? QJsonValue(static_cast<qint64>(*f.tagId)) : QJsonValue(QJsonValue::Null)},
        {"withPhotos", f.withPhotos},
        {"openIndex", openId ? QJsonValue(t.indexOfEntry(*openId)) : QJsonValue(QJsonValue::Null)}};
}

QJsonObject calendarReport(const CalendarState &c) {
    // Null before the calendar has a month or a day.
    const auto key = [](const QDate &d) {
        return d.isValid() ? QJsonValue(dayKeyOf(d)) : QJsonValue(QJsonValue::Null);
    };
    // The month is reported as the key of its first day, whatever day the state holds. An invalid
    // month has year and month 0, so the date built from it is invalid too and becomes null.
    return DevObject{{"month", key(QDate(c.month.year(), c.month.month(), 1))},
                     {"selectedDay", key(c.selectedDay)},
                     {"daysWithEntries", static_cast<qint64>(c.moodsByDay.size())},
                     {"dayEntries", static_cast<qint64>(c.dayEntries->size())}};
}

} // namespace

// Without a home window the report is just "window": false; with one that key is absent and the
// others are there. Parts that do not exist at the moment are null, so a reader can tell them from
// empty ones.
QJsonObject stateReport(HomeWindow *home, const EntryEditorController *editor) {
    if (!home)
        return DevObject{{"window", false}};
    const HomeLayout &layout = home->layout();
    DevObject report;
    report.insert("section", enumName(layout.section()));
    report.insert("openEntryId", layout.openEntryId()
                                     ? QJsonValue(static_cast<qint64>(*layout.openEntryId()))
                                     : QJsonValue(QJsonValue::Null));
    // Whether the list shows depends on the width as well as on the layout's own state, so the
    // window's current content width is handed in.
    report.insert("listVisible", layout.listShowing(home->contentWidth()));
    report.insert("listPeek", layout.listPeek());
    report.insert("listWidth", layout.listWidth());
    // The footer's count; null until it is read.
    report.insert("entryCount", home->entryCount()
                                    ? QJsonValue(static_cast<qint64>(*home->entryCount()))
                                    : QJsonValue(QJsonValue::Null));
    // Fontconfig's matches so far: answered from what was kept, or worked out; and the font
    // database's list of every font, when it was served from the one made ahead, and when
    // that one was made in parts; and the kit's fonts read ahead of their registration.
    const FontMatchCounts fonts = fontMatchCounts();
    report.insert("fontMatches", DevObject{{"served", fonts.served},
                                           {"matched", fonts.matched},
                                           {"listsServed", fonts.listsServed},
                                           {"listsInParts", fonts.listsInParts},
                                           {"facesServedAhead", fonts.facesServedAhead}});
    // The icon images the first look-ups took from the ones rendered ahead.
    report.insert("iconImagesServedAhead", qnIconImagesServedAhead());
    // The panes' controllers live with the home screen; another screen has none.
    auto *screen = qobject_cast<HomeScreen *>(home->screen());
    report.insert("timeline", screen ? QJsonValue(timelineReport(screen->timeline().state(),
                                                                 layout.openEntryId()))
                                     : QJsonValue(QJsonValue::Null));
    report.insert("calendar", screen ? QJsonValue(calendarReport(screen->calendar().state()))
                                     : QJsonValue(QJsonValue::Null));
    report.insert("editor", editor ? QJsonValue(editorReport(*editor, &layout))
                                   : QJsonValue(QJsonValue::Null));
    report.insert(
        "tags", screen ? QJsonValue(static_cast<qint64>(screen->sidebarTags().state().tags->size()))
                       : QJsonValue(QJsonValue::Null));
    report.insert("focus", QJsonValue::Null);
    return report;
}

// The context is captured by value, so the commands stay valid after the caller's copy is gone;
// the objects it points to must outlive them.
void registerInputDevExtensions(DevExtensions &ext, const DevHarnessContext &ctx) {
    ext.registerCommand("seed", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        // The inner lambda captures nothing and takes its data as parameters, because a coroutine
        // copies its parameters into its own frame but reaches captures through the lambda object.
        // If that object went during an await, a captured ctx would dangle. The commands below
        // that need ctx follow the same pattern.
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            const QString zip = args.text("zip", QString());
            // The suffix check respects case, so "a.ZIP" is refused just as a missing file or a
            // folder is.
            if (!zip.endsWith(QStringLiteral(".zip")) || !QFileInfo(zip).isFile())
                co_return DevReply::error(QStringLiteral("seed needs an existing .zip file"));
            if (!ctx.backup || !ctx.countEntries)
                co_return DevReply::error(QStringLiteral("no backup import in this build"));
            // The time reported as "ms" covers the preview, the import and the count together.
            QElapsedTimer stopwatch;
            stopwatch.start();
            // Straight through the use cases: no dialog, progress, busy flag or lock check.
            const BackupService::PreviewResult opened = co_await ctx.backup->previewBackup(zip);
            // Nothing has been imported at this point; the import takes the preview made here.
            if (!opened.preview)
                co_return DevReply::error(QStringLiteral("the archive was refused"));
            const ImportCounts counts = co_await ctx.backup->importPreviewed(zip, *opened.preview);
            // Counted after the import, so the total includes the entries just created.
            const std::int64_t total = co_await ctx.countEntries();
            co_return DevReply::json({{"created", counts.newEntries},
                                      {"updated", counts.updatedEntries},
                                      {"photos", counts.photosAdded},
                                      {"tags", counts.newTags},
                                      {"prompts", counts.newPrompts},
                                      {"missingPhotos", counts.photosLeftOut},
                                      {"total", static_cast<qint64>(total)},
                                      {"ms", static_cast<qint64>(stopwatch.elapsed())}});
        }(ctx, std::move(args));
    });

    ext.registerCommand("key", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            const auto handled = pressKey(args.text("key", QString()), args.text("mods", QString()),
                                          ctx.rootWindow ? ctx.rootWindow() : nullptr);
            // Only an unknown name is an error. A press that nothing took is an ordinary reply
            // with "handled" false.
            if (!handled)
                co_return DevReply::error(QStringLiteral("unknown key"));
            // The frames let the effect of the key be laid out and painted before the reply, so a
            // command sent next finds the new state.
            co_await waitFrames(3);
            co_return DevReply::json({{"handled", *handled}, {"focus", QJsonValue::Null}});
        }(ctx, std::move(args));
    });

    // This handler needs no context and captures nothing, so it can be a coroutine itself without
    // the inner lambda.
    ext.registerCommand("type", [](DevArgs args) -> QCoro::Task<DevReply> {
        const auto typed = typeIntoFocusedField(args.text("text", QString()));
        if (!typed)
            co_return DevReply::error(QStringLiteral("no text field has the focus"));
        co_await waitFrames(3);
        co_return DevReply::json({{"typed", *typed}});
    });

    ext.registerCommand("click", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            QWidget *root = ctx.rootWindow ? ctx.rootWindow() : nullptr;
            if (!root)
                co_return DevReply::error(QStringLiteral("no window"));
            const auto key = args.text("key");
            // A key, when given, wins over the text, and there is no fall back to the text if the
            // key finds nothing. The pointer is guarded because the view can be destroyed during
            // the waits below.
            QPointer<QWidget> target = key ? findElementByKey(root, *key)
                                           : findElementByText(root, args.text("text", QString()));
            // A view of no size has no point to click, so it is answered like one that was not
            // found.
            if (!target || target->size().isEmpty())
                co_return DevReply::error(QStringLiteral("no such view"));
            // A view below the fold of a scrolled page is scrolled to first, as a person
            // would (the settings' Delete account).
            if (scrollIntoView(target))
                co_await waitFrames(2);
            // Scrolling and the frames after it run application code that may have rebuilt the
            // page; the point is worked out only after this check, from the view's place after
            // scrolling.
            if (!target)
                co_return DevReply::error(QStringLiteral("the view went"));
            const auto point = clickPoint(target);
            if (!point)
                co_return DevReply::error(QStringLiteral("the view is hidden"));
            // synthesizeClick expects root's coordinates, and the reply reports the same point.
            const QPoint at = target->mapTo(root, *point);
            // Any button value other than "secondary", or none at all, means the left button.
            synthesizeClick(root, at,
                            args.text("button") == QStringLiteral("secondary") ? Qt::RightButton
                                                                               : Qt::LeftButton,
                            args.truth("double"));
            co_await waitMs(300);
            co_await waitFrames(3);
            co_return DevReply::json({{"at", QJsonArray{at.x(), at.y()}}});
        }(ctx, std::move(args));
    });

    ext.registerCommand("scroll", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            HomeWindow *home = findHomeWindow(ctx);
            auto *screen = home ? qobject_cast<HomeScreen *>(home->screen()) : nullptr;
            TimelineListView *timeline = screen ? screen->timelineView() : nullptr;
            // The bar belongs to the list and goes with it, which can happen during the wait
            // below, so it is guarded and checked again before the reply.
            QPointer<QScrollBar> bar =
                timeline && timeline->list() ? timeline->list()->verticalScrollBar() : nullptr;
            if (!bar)
                co_return DevReply::error(QStringLiteral("no timeline list"));
            const QString to = args.text("to", QStringLiteral("end"));
            // Anything but "top" and "end" is read as a number of pixels. Text that is no number
            // converts to 0 and so scrolls to the top.
            double asked = to == QStringLiteral("top")   ? 0.0
                           : to == QStringLiteral("end") ? double(bar->maximum())
                                                         : to.toDouble();
            if (!std::isfinite(asked))
                asked = 0.0;
            // With a maximum of 900, "1500" gives 900, "-20" gives 0 and "450.7" ends at 450,
            // since the cast drops the fraction.
            const double offset = std::clamp(asked, 0.0, double(bar->maximum()));
            bar->setValue(static_cast<int>(offset));
            co_await waitFrames(3);
            if (!bar)
                co_return DevReply::error(QStringLiteral("the timeline list went"));
            // Both values are read after the wait, so they can differ from the ones used above if
            // the list changed its length meanwhile.
            co_return DevReply::json({{"pixels", bar->value()}, {"max", bar->maximum()}});
        }(ctx, std::move(args));
    });

    ext.registerCommand("state", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx) -> QCoro::Task<DevReply> {
            // Read at once, without asking for a frame, so the report shows the state as it is
            // when the command arrives.
            co_return DevReply::json(stateReport(findHomeWindow(ctx), findEditor(ctx)));
        }(ctx);
    });

    registerBenchCommand(ext, ctx);

    ext.registerCommand("semantics", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            // The tree is kept alive for the walk only, as an assistive tool would hold it.
            const bool wasActive = QAccessible::isActive();
            // Set before the frames are awaited, so that the widgets have time to react to
            // accessibility being on before the tree is read.
            QAccessible::setActive(true);
            co_await waitFrames(4);
            const auto limit = args.number("limit").value_or(400);
            // The root window is asked for after the wait, so the walk starts from the window of
            // that moment. Without a "limit" at most 400 nodes are listed.
            const QJsonObject report =
                semanticsReport(ctx.rootWindow ? ctx.rootWindow() : nullptr, args.text("contains"),
                                static_cast<int>(limit));
            // The earlier setting is put back, not simply switched off, so a session where
            // accessibility was already active keeps it.
            QAccessible::setActive(wasActive);
            co_return DevReply::json(report);
        }(ctx, std::move(args));
    });
}

} // namespace qn
