/*
 * Gives a driver named commands to inspect and steer the running window: take a picture, wait for
 * readiness, report bounds, menus and focus, run a menu item, close, maximize or quit. The
 * handlers build JSON replies from Qt's own state, from the window and close controllers in the
 * context, and from the host runner, which is asked over a method channel. A log in the data
 * folder is shared by a flush hook and the commands that close, exit or run a menu item, so the
 * order of those steps can be read back from it. The menu commands need the home window to exist,
 * which "ready" lets a driver wait for.
 */
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <qcoro/qcorotimer.h>

#include "app/harness/dev_harness.h"
#include "app/home/home_window.h"
#include "app/shell/window_close_controller.h"
#include "app/shell/window_controller.h"
#include "core/log.h"
#include "desktop_qn/dt_menu_bar.h"
#include "desktop_qn/shortcut_label.h"
#include "engine/method_channel.h"

namespace qn {

// The root may itself be the home window or merely hold it somewhere below, since findChild
// searches the whole tree. Null comes back when there is no callback, no root or no such child, so
// callers must test the result.
HomeWindow *findHomeWindow(const DevHarnessContext &context) {
    QWidget *root = context.rootWindow ? context.rootWindow() : nullptr;
    if (!root)
        return nullptr;
    if (auto *home = qobject_cast<HomeWindow *>(root))
        return home;
    return root->findChild<HomeWindow *>();
}

// Asks the host to run one method and turns the outcome into a bool. A host without a handler
// gives false silently, a refusal gives false and logs its code, and other exceptions pass to the
// caller. The messenger is dereferenced at once, so it must not be null.
QCoro::Task<bool> invokeDevChannel(BinaryMessenger *messenger, QString method) {
    MethodChannel channel(*messenger, QStringLiteral("quillnest/dev"));
    try {
        const EncodableValue reply = co_await channel.invokeMethod(method.toStdString());
        // The reply counts as sent when it holds a bool that is true; a reply of another type
        // yields a null pointer here and so false.
        const bool *sent = reply.as<bool>();
        co_return sent && *sent;
    } catch (const MissingPluginException &) {
        co_return false;
    } catch (const PlatformException &error) {
        logText("prova: o runner recusou ", QString::fromStdString(error.code));
        co_return false;
    }
}

namespace {

// Tries the value's possible types in turn and calls itself for the contents of lists and maps. A
// value that matches none of them, an empty one included, becomes JSON null.
QJsonValue toJson(const EncodableValue &value) {
    if (const auto *b = value.as<bool>())
        return *b;
    if (const auto i = value.asInteger())
        return static_cast<qint64>(*i);
    if (const auto *d = value.as<double>())
        return *d;
    if (const auto *s = value.as<std::string>())
        return QString::fromStdString(*s);
    if (const auto *list = value.as<EncodableList>()) {
        QJsonArray out;
        for (const auto &item : *list)
            out.append(toJson(item));
        return out;
    }
    if (const auto *map = value.as<EncodableMap>()) {
        DevObject out;
        for (const auto &[key, item] : *map) {
            const auto *text = key.as<std::string>();
            // JSON object keys must be strings, so a key of another type is itself converted and
            // its encoded JSON text serves as the name.
            out.insert(text ? QString::fromStdString(*text)
                            : QString::fromUtf8(encodeOrderedJson(toJson(key))),
                       toJson(item));
        }
        return out;
    }
    return QJsonValue::Null;
}

} // namespace

// Returns the host's answer as pairs in the map's own order. A missing handler, a refusal or a
// reply that is not a map all end as an empty list, so the caller can still report what it knows
// locally.
QCoro::Task<std::vector<std::pair<QString, QJsonValue>>>
readHostWindowState(BinaryMessenger *messenger) {
    MethodChannel channel(*messenger, QStringLiteral("quillnest/dev"));
    std::vector<std::pair<QString, QJsonValue>> state;
    try {
        const EncodableValue reply = co_await channel.invokeMethod(std::string("state"));
        if (const auto *map = reply.as<EncodableMap>()) {
            for (const auto &[key, item] : *map) {
                const auto *text = key.as<std::string>();
                state.emplace_back(text ? QString::fromStdString(*text)
                                        : QString::fromUtf8(encodeOrderedJson(toJson(key))),
                                   toJson(item));
            }
        }
    } catch (const MissingPluginException &) {
    } catch (const PlatformException &) {
    }
    co_return state;
}

// Suspends the coroutine without blocking the event loop, so painting and input go on meanwhile.
// The timer lives in the coroutine's frame and therefore lasts until the wait is over.
QCoro::Task<> waitMs(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Waits by time and not by counting real paints: a count of 5 takes at least 150 ms. The active
// window is looked up again in each round because it may change; without one the round just waits,
// and a count of zero or less returns at once.
QCoro::Task<> waitFrames(int count) {
    for (int i = 0; i < count; ++i) {
        if (QWidget *w = QApplication::activeWindow())
            w->update();
        co_await waitMs(30);
    }
}

// Replaces one UTF-16 unit by one underscore, so the length stays the same: "a/b c" becomes
// "a_b_c". Different names can meet in one result, as "a b" and "a/b" do, and the later capture
// then overwrites the earlier file.
QString safeCaptureName(const QString &name) {
    QString out = name;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                          (u >= '0' && u <= '9') || u == '_' || u == '.' || u == '-';
        if (!keep)
            c = u'_';
    }
    return out;
}

void FlushersLog::append(const QString &event) {
    // Written at once and flushed; a failure never stops the command.
    QFile file(m_path);
    // Append mode creates the file but not its folder; if the folder is absent the open fails and
    // the event is dropped.
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u' ' +
        event + u'\n';
    file.write(line.toUtf8());
    file.flush();
}

namespace {

// Unknown bounds are reported as null, which a driver can tell apart from a window of zero size.
QJsonValue boundsJson(const WindowController &window) {
    const auto bounds = window.readWindowBounds();
    if (!bounds)
        return QJsonValue::Null;
    return DevObject{{"x", bounds->left},
                     {"y", bounds->top},
                     {"width", bounds->width()},
                     {"height", bounds->height()},
                     {"maximized", bounds->maximized}};
}

bool isMainWindowVisible(const WindowController &window) {
    const NativeWindow *native = window.nativeWindow();
    return native && native->isVisible();
}

// Maps Qt's application state to the names a driver reads. The switch covers the four states and
// has no default, so "detached" is reached by a value outside them.
QString lifecycleName() {
    switch (QGuiApplication::applicationState()) {
    case Qt::ApplicationActive:
        return QStringLiteral("resumed");
    case Qt::ApplicationInactive:
        return QStringLiteral("inactive");
    case Qt::ApplicationHidden:
        return QStringLiteral("hidden");
    case Qt::ApplicationSuspended:
        return QStringLiteral("paused");
    }
    return QStringLiteral("detached");
}

// A group is not reported itself: submenus keep their place, separators go.
QJsonArray menuReports(const std::vector<DtMenuEntry> &entries) {
    QJsonArray out;
    for (const DtMenuEntry &entry : entries) {
        if (const DtMenuItem *item = entry.item()) {
            // An item is enabled when it has an action to run, the same test the "menu" command
            // makes before running it.
            DevObject report{{"label", item->label}, {"enabled", static_cast<bool>(item->action)}};
            if (item->shortcut)
                report.insert("shortcut", shortcutLabel(*item->shortcut));
            out.append(report);
        } else if (const DtSubmenu *sub = entry.submenu()) {
            out.append(DevObject{{"label", sub->label}, {"items", menuReports(sub->children)}});
        } else if (const auto *provided = std::get_if<DtProvidedMenuItem>(&entry)) {
            // Keep the order: the names carry no tag of their own, so their position alone ties
            // them to the provided types.
            static const std::array<const char *, 10> names = {
                "about",      "quit",    "fullScreen", "services", "hide",
                "hideOthers", "showAll", "minimize",   "zoom",     "bringAllToFront"};
            out.append(DevObject{{"provided", enumName(names, provided->type)}});
        }
    }
    return out;
}

} // namespace

// Top-level menus get the same label and items shape as nested submenus, so a reader can walk the
// whole report with one recursion.
QJsonArray menusReport(const DtMenuBarMenus &menus) {
    QJsonArray out;
    for (const DtSubmenu &menu : menus)
        out.append(DevObject{{"label", menu.label}, {"items", menuReports(menu.children)}});
    return out;
}

// Follows the labels of the path through the menus: the item of the last label, or
// none. The top level holds the menus themselves.
const DtMenuEntry *findMenuItem(const DtMenuBarMenus &menus, const QString &path,
                                std::vector<DtMenuEntry> &topLevel) {
    // The menus are copied into the caller's vector, and the returned pointer leads into those
    // copies. The vector must stay alive and unchanged while the pointer is in use; the menus
    // passed in need not.
    topLevel.clear();
    for (const DtSubmenu &menu : menus)
        topLevel.emplace_back(menu);
    const std::vector<DtMenuEntry> *level = &topLevel;
    static const std::vector<DtMenuEntry> none;
    const DtMenuEntry *found = nullptr;
    // For "File/Export" the first round finds File among the menus and the second finds Export
    // among its children. The first entry with a matching label wins, and a path may end on a
    // submenu. A label that itself contains a slash cannot be reached.
    for (const QString &label : path.split(u'/')) {
        found = nullptr;
        for (const DtMenuEntry &entry : *level) {
            const QString *own = entry.item()      ? &entry.item()->label
                                 : entry.submenu() ? &entry.submenu()->label
                                                   : nullptr;
            if (own && *own == label) {
                found = &entry;
                break;
            }
        }
        if (!found)
            return nullptr;
        // Below a plain item there is nothing to search, so the next label meets an empty level
        // and the whole path fails.
        level = found->submenu() ? &found->submenu()->children : &none;
    }
    return found;
}

namespace {

// Recognizes three kinds of Qt text widgets and asks whether they are read-only. A null widget
// fails the casts and gives false, so callers may pass the focus widget unchecked.
bool isEditable(const QWidget *w) {
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(w))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    return false;
}

QString editableText(const QWidget *w) {
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return line->text();
    if (const auto *text = qobject_cast<const QTextEdit *>(w))
        return text->toPlainText();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return plain->toPlainText();
    return {};
}

} // namespace

// Describes the keyboard focus and still answers when there is no focus widget or no home window.
// The menu bar host's own view of text editing is preferred, so the value agrees with "menuState";
// the widget test is the fallback.
QJsonObject focusReport(const HomeWindow *home) {
    QWidget *focus = QApplication::focusWidget();
    DevObject report{{"label", QJsonValue::Null}};
    report.insert("scope", focus != nullptr && focus->isWindow());
    report.insert("textFieldFocused", home && home->menuBarHost()
                                          ? home->menuBarHost()->textEditingFocus()
                                          : isEditable(focus));
    QJsonValue semantics = QJsonValue::Null;
    // The nearest accessible name wins, starting with the focused widget itself: an unnamed field
    // inside a panel named "Search" reports "Search".
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        if (!w->accessibleName().isEmpty()) {
            semantics = w->accessibleName();
            break;
        }
    }
    report.insert("semantics", semantics);
    QJsonValue text = QJsonValue::Null;
    if (focus) {
        if (isEditable(focus)) {
            text = editableText(focus);
        } else {
            // Focus may rest on a container around the real field, so its first editable
            // descendant supplies the text. An empty field gives an empty string, while null means
            // that no editable widget was found.
            for (QWidget *child : focus->findChildren<QWidget *>()) {
                if (isEditable(child)) {
                    text = editableText(child);
                    break;
                }
            }
        }
    }
    report.insert("text", text);
    return report;
}

// Adds the flush hook and the commands. The context is copied into the handlers, but the
// controllers, window and messenger it points to are not owned and must outlive them.
void registerWindowDevExtensions(DevExtensions &ext, const DevHarnessContext &ctx) {
    auto log =
        std::make_shared<FlushersLog>(ctx.config.dataFolder + QStringLiteral("/flushers.log"));
    WindowController *window = ctx.window;
    ctx.closeController->addFlushHook([log, window]() -> QCoro::Task<bool> {
        // The captures are passed on as parameters to an inner lambda that captures nothing.
        // Parameters are copied into the coroutine's frame, whereas captures stay in the closure
        // and would dangle if it were destroyed while the coroutine is suspended. The commands
        // below follow the same pattern.
        return [](auto log, auto window) -> QCoro::Task<bool> {
            // Records whether the window was still visible when the flush ran. The hook yields
            // true even if the line could not be written.
            log->append(QStringLiteral("gravou (visível=%1)")
                            .arg(isMainWindowVisible(*window) ? QStringLiteral("true")
                                                              : QStringLiteral("false")));
            co_return true;
        }(log, window);
    });

    ext.registerCommand("capture", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            QWidget *root = ctx.rootWindow ? ctx.rootWindow() : nullptr;
            if (!root)
                co_return DevReply::error(QStringLiteral("no window to capture"));
            // Renders the widget tree into a pixmap instead of copying the screen. The size in the
            // reply is in device pixels, so a window 800 wide at scale 2 reports 1600.
            const QPixmap picture = root->grab();
            const QString folder = ctx.config.dataFolder + QStringLiteral("/captures");
            // The result is not checked here because a folder that could not be made shows up as a
            // failed save below.
            QDir().mkpath(folder);
            const QString path = folder + u'/' +
                                 safeCaptureName(args.text("name", QStringLiteral("captura"))) +
                                 QStringLiteral(".png");
            if (!picture.save(path, "PNG"))
                co_return DevReply::error(QStringLiteral("cannot write ") + path);
            co_return DevReply::json({{"width", picture.width()}, {"height", picture.height()}});
        }(ctx, std::move(args));
    });

    // The channel answers while the journal is still being prepared: a driver waits here
    // for the home window before it uses the menus or the views.
    ext.registerCommand("ready", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx) -> QCoro::Task<DevReply> {
            if (!ctx.preparation)
                co_return DevReply::error(QStringLiteral("no preparation to wait for"));
            const QString status = co_await ctx.preparation();
            // The home window is looked up after the wait, since it may not exist before. The
            // status and the window flag are separate: preparation can end without a home window.
            co_return DevReply::json(
                {{"status", status}, {"window", findHomeWindow(ctx) != nullptr}});
        }(ctx);
    });

    ext.registerCommand("window", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx) -> QCoro::Task<DevReply> {
            DevObject report;
            report.insert("bounds", boundsJson(*ctx.window));
            report.insert("visible", isMainWindowVisible(*ctx.window));
            QWidget *root = ctx.rootWindow ? ctx.rootWindow() : nullptr;
            report.insert("title", root ? root->windowTitle() : QString());
            report.insert("view", root ? QJsonArray{root->width(), root->height()}
                                       : QJsonValue(QJsonValue::Null));
            report.insert("lifecycle", lifecycleName());
            const auto host = co_await readHostWindowState(ctx.messenger);
            // Host entries go in beside the local ones, not nested, so both share one set of
            // names. With no answer from the host the local part is still sent.
            for (const auto &[key, value] : host)
                report.insert(key, value);
            co_return DevReply::json(report);
        }(ctx);
    });

    ext.registerCommand("close", [ctx, log](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx, auto log) -> QCoro::Task<DevReply> {
            // Logged before closing starts, so a flush line written during the close comes after
            // it. Visibility is read once the close has finished.
            log->append(QStringLiteral("comando: close"));
            co_await ctx.window->closeMainWindow();
            co_return DevReply::json({{"visible", isMainWindowVisible(*ctx.window)}});
        }(ctx, log);
    });

    // Works as a toggle: a maximized window is restored through the root widget, another is
    // maximized through the native window. The pause gives the window system time to apply the new
    // geometry before the bounds are read. Without a native window it replies at once.
    ext.registerCommand("maximize", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx) -> QCoro::Task<DevReply> {
            if (NativeWindow *native = ctx.window->nativeWindow()) {
                if (native->isMaximized()) {
                    if (QWidget *root = ctx.rootWindow ? ctx.rootWindow() : nullptr)
                        root->showNormal();
                } else {
                    native->maximize();
                }
                co_await waitMs(300);
            }
            co_return DevReply::json({{"bounds", boundsJson(*ctx.window)}});
        }(ctx);
    });

    ext.registerCommand("quit", [ctx, log](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx, auto log) -> QCoro::Task<DevReply> {
            log->append(QStringLiteral("comando: quit"));
            // Goes straight to the close controller, while "requestExit" goes through the host.
            // The reply says that this call returned and carries no result from it.
            co_await ctx.closeController->quitApp();
            co_return DevReply::json({{"quit", true}});
        }(ctx, log);
    });

    ext.registerCommand("requestExit", [ctx, log](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx, auto log) -> QCoro::Task<DevReply> {
            log->append(QStringLiteral("comando: requestExit"));
            const bool sent =
                co_await invokeDevChannel(ctx.messenger, QStringLiteral("requestExit"));
            co_return DevReply::json({{"sent", sent}});
        }(ctx, log);
    });

    ext.registerCommand("reopen", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx) -> QCoro::Task<DevReply> {
            const bool sent = co_await invokeDevChannel(ctx.messenger, QStringLiteral("reopen"));
            // The pause comes even when the host did not accept, and visibility is read after it,
            // so the two values in the reply can be judged separately.
            co_await waitMs(500);
            co_return DevReply::json(
                {{"sent", sent}, {"visible", isMainWindowVisible(*ctx.window)}});
        }(ctx);
    });

    ext.registerCommand("menuState", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx) -> QCoro::Task<DevReply> {
            HomeWindow *home = findHomeWindow(ctx);
            if (!home || !home->menuBarHost())
                co_return DevReply::error(QStringLiteral("no menu bar"));
            DtMenuBarHost *menus = home->menuBarHost();
            co_return DevReply::json({{"textFieldFocused", menus->textEditingFocus()},
                                      {"menus", menusReport(menus->shownMenus())}});
        }(ctx);
    });

    ext.registerCommand("menu", [ctx, log](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, auto log, DevArgs args) -> QCoro::Task<DevReply> {
            HomeWindow *home = findHomeWindow(ctx);
            if (!home || !home->menuBarHost())
                co_return DevReply::error(QStringLiteral("no menu bar"));
            // Must outlive the use of the entry found, which points into it.
            std::vector<DtMenuEntry> topLevel;
            const DtMenuEntry *found = findMenuItem(home->menuBarHost()->shownMenus(),
                                                    args.text("path", QString()), topLevel);
            if (!found)
                co_return DevReply::error(QStringLiteral("no such menu item"));
            const DtMenuItem *item = found->item();
            // A path that leads to a submenu or to an item without an action is a normal reply
            // with "ran" false; an unknown path is an error.
            if (!item || !item->action)
                co_return DevReply::json({{"ran", false}, {"enabled", false}});
            log->append(QStringLiteral("comando: menu"));
            // A copy: the action may rebuild the menus it came from.
            const std::function<void()> action = item->action;
            // Runs synchronously, so "ran" means the action returned; work it started in the
            // background may still be going on.
            action();
            co_return DevReply::json({{"ran", true}});
        }(ctx, log, std::move(args));
    });

    ext.registerCommand("focus", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx) -> QCoro::Task<DevReply> {
            co_return DevReply::json(focusReport(findHomeWindow(ctx)));
        }(ctx);
    });
}

} // namespace qn
