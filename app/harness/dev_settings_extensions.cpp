/*
 * Registers the developer commands for the settings dialog, open dialogs, toolkit errors and
 * backup, and keeps the recorder behind the error command. Handlers find live widgets under the
 * root window at the time of the call, act through the widgets' own methods, wait some time or
 * frames, and reply in JSON. The recorder is a process-wide message handler that collects texts
 * under a mutex and passes every message on to the handler before it. It is installed once, at
 * registration, so messages from before that are not collected. Widgets can go away while a
 * handler is suspended, so pointers held across a wait need care.
 */
#include <QApplication>
#include <QJsonArray>
#include <QMutex>
#include <QTimeZone>

#include "app/dev/test_authenticator.h"
#include "app/dev/test_file_dialogs.h"
#include "app/features/backup/backup_service.h"
#include "app/features/lock/app_lock_controller.h"
#include "app/features/settings/journal_section.h"
#include "app/features/settings/settings_screen.h"
#include "app/harness/dev_harness.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/app_preferences_controller.h"
#include "component_qn/qn_scope.h"
#include "core/service_registry.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_dialog.h"
#include "desktop_qn/dt_overlay_host.h"
#include "desktop_qn/dt_progress_dialog.h"
#include "desktop_qn/dt_select.h"
#include "desktop_qn/dt_settings_dialog.h"
#include "desktop_qn/dt_settings_layout.h"
#include "l10n_runtime/localization_scope.h"

namespace qn {

namespace {

// What the toolkit reported as going wrong since the recorder was installed.
struct FrameworkErrors {
    // Guards texts, since Qt can call a message handler from whichever thread logs. The handler
    // and takeFrameworkErrors both take it.
    QMutex lock;
    QStringList texts;
    // Set once at installation and read by the handler without the lock.
    QtMessageHandler previous = nullptr;
};

// A function-local static gives the handler, a plain function without a context argument, one
// shared state that is built on first use.
FrameworkErrors &frameworkErrors() {
    static FrameworkErrors errors;
    return errors;
}

// Every warning and error of the toolkit counts; a layout that does not fit keeps its
// text, anything else its kind with the text.
void recordFrameworkError(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    FrameworkErrors &errors = frameworkErrors();
    // Debug and info messages are not collected, but they still reach the previous handler below.
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        // Indexed by the numeric value of QtMsgType, so the order must follow that enum: debug 0,
        // warning 1, critical 2, fatal 3, info 4. A warning "x" is stored as "QtWarningMsg: x".
        static const char *kinds[] = {"QtDebugMsg", "QtWarningMsg", "QtCriticalMsg", "QtFatalMsg",
                                      "QtInfoMsg"};
        // The lock ends with this block, before the previous handler runs. QMutex is not
        // recursive, so a message logged from there while it was held would deadlock.
        QMutexLocker locked(&errors.lock);
        errors.texts.append(text.contains(QStringLiteral("overflowed"))
                                ? text
                                : QString::fromLatin1(kinds[type]) + QStringLiteral(": ") + text);
    }
    if (errors.previous)
        errors.previous(type, context, text);
}

// Asks for the window anew on each call and gives null when the context has no way to supply one,
// so callers have to allow for null.
QWidget *rootOf(const DevHarnessContext &ctx) {
    return ctx.rootWindow ? ctx.rootWindow() : nullptr;
}

template <class E, class F>
QJsonValue textForm(const std::optional<E> &value, F name, const char *prefix) {
    // An unset value becomes null, not a default. With the prefix "TimeFormat." and a name
    // function that returns "h24", a set value becomes "TimeFormat.h24".
    if (!value)
        return QJsonValue::Null;
    return QString::fromLatin1(prefix) + name(*value);
}

// The widgets of a kind under the window, in tree order, each before its children.
template <class W> std::vector<W *> inTreeOrder(QWidget *root) {
    std::vector<W *> out;
    // A std::function captured by reference, so that the lambda can call itself. The root is
    // tested too and comes first if it matches; a null root gives an empty list.
    std::function<void(QWidget *)> walk = [&](QWidget *w) {
        if (auto *hit = qobject_cast<W *>(w))
            out.push_back(hit);
        // Children also include layouts, actions and other plain objects, which the cast leaves
        // out. The list follows stacking order, as raise() moves a widget to its end.
        for (QObject *child : w->children())
            if (auto *cw = qobject_cast<QWidget *>(child))
                walk(cw);
    };
    if (root)
        walk(root);
    return out;
}

// Finds the field by object name at any depth; root must not be null. A field that is missing,
// hidden or without a valid value gives null, so fields of a section that is not on view do not
// report stale choices.
QJsonValue selectValue(QWidget *root, const QString &key) {
    auto *select = root->findChild<DtSelectField *>(key);
    if (!select || !select->isVisible())
        return QJsonValue::Null;
    const QVariant value = select->property("qnValue");
    return value.isValid() ? QJsonValue(value.toString()) : QJsonValue::Null;
}

// Takes a snapshot without changing anything. Both the screen and the root must exist. Parts that
// are not available are sent as null instead of being dropped, so the reply keeps the same
// top-level keys.
DevReply settingsReply(SettingsScreen &screen, QWidget *root) {
    DevObject reply;
    reply.insert(QStringLiteral("open"), screen.isOpen());
    reply.insert(QStringLiteral("title"), screen.texts()->settingsLabel());
    reply.insert(QStringLiteral("selected"), settingsSectionName(screen.currentSection()));
    QJsonArray sections;
    for (const DtSettingsSection &s : screen.settingsLayout()->sections())
        sections.append(
            DevObject{{QStringLiteral("id"), s.id},
                      {QStringLiteral("label"), s.title},
                      {QStringLiteral("enabled"), s.enabled},
                      {QStringLiteral("hint"),
                       s.disabledReason ? QJsonValue(*s.disabledReason) : QJsonValue::Null}}
                .object());
    reply.insert(QStringLiteral("sections"), sections);
    DtButton *update = screen.updateButton();
    // Three outcomes: null when the button is absent or hidden, otherwise true or false for
    // whether it has a tap handler.
    reply.insert(QStringLiteral("update"),
                 update && update->isVisible() ? QJsonValue(update->hasOnTap()) : QJsonValue::Null);
    reply.insert(QStringLiteral("discardAsked"), screen.leaveConfirmationShowing());
    // The draft is what the visible fields show now, while "app" further down comes from the
    // preferences controller's state. The two can differ while a change is unsaved.
    reply.insert(
        QStringLiteral("draft"),
        DevObject{{QStringLiteral("theme"), selectValue(root, "settings-theme")},
                  {QStringLiteral("language"), selectValue(root, "settings-language")},
                  {QStringLiteral("font"), selectValue(root, "settings-font")},
                  {QStringLiteral("timeFormat"), selectValue(root, "settings-time-format")},
                  {QStringLiteral("weekFirstDay"), selectValue(root, "settings-week-first-day")}}
            .object());
    // Filled only when the journal section is the current body and both its questions and its tags
    // are there; until then the key is null.
    if (auto *journal = qobject_cast<JournalSettingsSection *>(screen.body());
        journal && journal->questions() && journal->tags()) {
        QJsonArray prompts, lengths, tags;
        for (const Prompt &p : *journal->questions()) {
            prompts.append(static_cast<qint64>(p.id));
            // Each length has the same index as its prompt's id. The text itself is not sent.
            lengths.append(static_cast<qint64>(p.text.size()));
        }
        for (const Tag &t : journal->tags()->tags)
            tags.append(static_cast<qint64>(t.id));
        reply.insert(QStringLiteral("journal"),
                     DevObject{{QStringLiteral("prompts"), prompts},
                               {QStringLiteral("promptLengths"), lengths},
                               {QStringLiteral("tags"), tags}}
                         .object());
    } else {
        reply.insert(QStringLiteral("journal"), QJsonValue::Null);
    }
    if (AppPreferencesController *preferences = screen.preferences()) {
        const AppState &s = preferences->state();
        reply.insert(
            QStringLiteral("app"),
            DevObject{
                {QStringLiteral("theme"),
                 textForm(s.themeModeSetting, qnThemeModeName, "QnThemeMode.")},
                {QStringLiteral("light"),
                 textForm(s.lightVariant, qnThemeVariantName, "QnThemeVariant.")},
                {QStringLiteral("dark"),
                 textForm(s.darkVariant, qnThemeVariantName, "QnThemeVariant.")},
                {QStringLiteral("language"),
                 textForm(s.language, appLanguageName, "AppLanguages.")},
                {QStringLiteral("font"), textForm(s.fontFamily, qnFontFamilyName, "QnFontFamily.")},
                {QStringLiteral("timeFormat"),
                 textForm(
                     s.timeFormat, [](TimeFormat f) { return enumName(f); }, "TimeFormat.")},
                {QStringLiteral("weekFirstDay"), enumText(s.weekFirstDay)},
                {QStringLiteral("homeView"), enumText(s.homeView)},
            }
                .object());
    } else {
        reply.insert(QStringLiteral("app"), QJsonValue::Null);
    }
    // The font the components around the screen really use, which has a value even when the "font"
    // setting above is null.
    reply.insert(QStringLiteral("fontInUse"),
                 QStringLiteral("QnFontFamily.") +
                     qnFontFamilyName(componentSettingsOf(&screen).fontFamily));
    // Looked up from the screen, so it is the locale in force at that place in the widget tree;
    // null without a scope.
    const auto scope = LocalizationScope::of(&screen);
    reply.insert(QStringLiteral("locale"),
                 scope ? QJsonValue(localeIdName(scope->locale())) : QJsonValue::Null);
    return DevReply::json(reply.object());
}

} // namespace

void installFrameworkErrorRecorder() {
    FrameworkErrors &errors = frameworkErrors();
    static bool installed = false;
    // A second installation would get recordFrameworkError back as the previous handler, and the
    // recorder would then call itself without end. The exchange lets only the first call through.
    if (std::exchange(installed, true))
        return;
    errors.previous = qInstallMessageHandler(recordFrameworkError);
}

// Copies and, if asked, clears under a single lock, so a message that arrives meanwhile is either
// in the copy or kept for the next call, never lost.
QStringList takeFrameworkErrors(bool clear) {
    FrameworkErrors &errors = frameworkErrors();
    QMutexLocker locked(&errors.lock);
    const QStringList copy = errors.texts;
    if (clear)
        errors.texts.clear();
    return copy;
}

void registerSettingsDevExtensions(DevExtensions &ext, const DevHarnessContext &ctx) {
    installFrameworkErrorRecorder();

    // Each handler copies the context and passes it by value to an inner coroutine, whose frame
    // then owns it across the waits. A capture would live only as long as the lambda object.
    ext.registerCommand("settings", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            co_await waitFrames(4);
            QWidget *root = rootOf(ctx);
            SettingsScreen *screen = shownSettingsScreen(root);
            if (const auto select = args.text("select"); select && screen) {
                // The waits below let the event loop run, and the dialog may be destroyed in that
                // time. The QPointer then turns null, and the check after this block reports it
                // instead of using a dead pointer.
                QPointer<SettingsScreen> guarded(screen);
                // Through the dialog's own selection, so unsaved changes are asked about.
                screen->selectSettingsSection(*select);
                co_await waitMs(300);
                co_await waitFrames(4);
                screen = guarded;
            }
            // Covers both a screen that was never shown and one that closed during the waits.
            if (!screen)
                throw DevCommandError(QStringLiteral("the settings are not shown"));
            co_return settingsReply(*screen, root);
        }(ctx, std::move(args));
    });

    ext.registerCommand("choose", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            const auto key = args.text("key");
            const auto value = args.text("value");
            QWidget *root = rootOf(ctx);
            if (!key || !value || !root)
                throw DevCommandError(QStringLiteral("choose needs key and value"));
            // The key is the field's object name, such as "settings-theme".
            auto *select = root->findChild<DtSelectField *>(*key);
            if (!select)
                throw DevCommandError(QStringLiteral("no select field ") + *key);
            const QStringList values = select->property("qnOptionValues").toStringList();
            int index = -1;
            for (int i = 0; i < values.size(); ++i) {
                const QString &text = values[i];
                // Compares only the part after the last dot: an option "QnThemeMode.dark" is
                // matched by "dark". Without a dot lastIndexOf gives -1, so mid(0) compares the
                // whole text. Case matters, and the first match wins.
                if (text.mid(text.lastIndexOf(u'.') + 1) == *value) {
                    index = i;
                    break;
                }
            }
            // The index is tested first, so chooseIndex never sees -1. A refusal by the field
            // gives the same error as an unknown option.
            if (index < 0 || !select->chooseIndex(index))
                throw DevCommandError(QStringLiteral("no option ") + *value);
            co_await waitFrames(4);
            // Replies with the full option value, prefix included, and not with the short form
            // that was asked for.
            co_return DevReply::json({{QStringLiteral("chosen"), values[index]}});
        }(ctx, std::move(args));
    });

    ext.registerCommand("pop", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx) -> QCoro::Task<DevReply> {
            QWidget *root = rootOf(ctx);
            // The dialog on top: the last one in the tree.
            QWidget *top = nullptr;
            // The walk has no early exit: each open, visible dialog replaces the one before, so
            // the last in tree order remains. A null root gives an empty list and so the error
            // below.
            for (QWidget *w : inTreeOrder<QWidget>(root))
                if ((qobject_cast<DtSettingsDialog *>(w) || qobject_cast<DtDialog *>(w)) &&
                    w->isVisible())
                    if (DtOverlayLayer *layer = DtOverlayHost::layerOf(w); layer && layer->isOpen())
                        top = w;
            if (!top)
                throw DevCommandError(QStringLiteral("no dialog is shown"));
            // Goes through the overlay layer, not the widget, and then allows 300 ms and four
            // frames for the dismissal to take effect.
            DtOverlayHost::layerOf(top)->dismiss();
            co_await waitMs(300);
            co_await waitFrames(4);
            co_return DevReply::json({{QStringLiteral("popped"), true}});
        }(ctx);
    });

    ext.registerCommand("reorder", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            const auto from = args.number("from");
            const auto to = args.number("to");
            SettingsScreen *screen = shownSettingsScreen(rootOf(ctx));
            // Null when no settings are shown or another section is the body; both cases share the
            // error below with missing numbers.
            auto *journal =
                screen ? qobject_cast<JournalSettingsSection *>(screen->body()) : nullptr;
            if (!from || !to || !journal)
                throw DevCommandError(
                    QStringLiteral("reorder needs from, to and the journal section"));
            journal->reorderPromptsFromSettings(static_cast<int>(*from), static_cast<int>(*to));
            co_await waitMs(200);
            co_await waitFrames(4);
            co_return DevReply::json({{QStringLiteral("reordered"), true}});
        }(ctx, std::move(args));
    });

    // Captures nothing, so this lambda can be the coroutine itself. The count is taken from the
    // copy and stays right when the list is cleared.
    ext.registerCommand("errors", [](DevArgs args) -> QCoro::Task<DevReply> {
        const QStringList errors = takeFrameworkErrors(args.truth("clear"));
        co_return DevReply::json({{QStringLiteral("count"), static_cast<qint64>(errors.size())},
                                  {QStringLiteral("errors"), QJsonArray::fromStringList(errors)}});
    });

    ext.registerCommand("backup", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx) -> QCoro::Task<DevReply> {
            BackupService *backup = ctx.backup;
            if (!backup)
                throw DevCommandError(QStringLiteral("no backup service"));
            // Awaited first, so that lastExport below reflects this reading.
            co_await backup->readLastExport();
            co_await waitFrames(4);
            QWidget *root = rootOf(ctx);
            bool progressOpen = false;
            QJsonArray dialogs;
            for (DtDialog *d : inTreeOrder<DtDialog>(root)) {
                DtOverlayLayer *layer = DtOverlayHost::layerOf(d);
                // Dialogs without a layer, or whose layer is no longer open, are still in the tree
                // but do not count as shown.
                if (!layer || !layer->isOpen())
                    continue;
                // A progress dialog sets the flag and is also listed by title with the others.
                if (qobject_cast<DtProgressDialogBody *>(d))
                    progressOpen = true;
                dialogs.append(d->title());
            }
            const std::optional<QDateTime> last = backup->lastExport();
            // The test build's authenticator counts what it was asked; the real one does not.
            QJsonValue authCalls = QJsonValue::Null;
            if (const auto *test = dynamic_cast<const TestAuthenticator *>(ctx.authenticator))
                authCalls = test->calls();
            // Null means that no launcher is registered or that it is not the test one; an empty
            // array means a test launcher that has recorded nothing.
            QJsonValue launcher = QJsonValue::Null;
            auto &registry = ServiceRegistry::instance();
            // Asked before locating, so the lookup is made only for a service that exists.
            if (registry.isRegistered<Launcher>())
                if (auto *test =
                        dynamic_cast<TestLauncher *>(&registry.locateService<Launcher>())) {
                    QJsonArray kinds;
                    // Keeps only the text before the first tab: a record "open", tab, "path" gives
                    // "open". A record without a tab is kept whole.
                    for (const QString &record : test->records())
                        kinds.append(record.section(u'\t', 0, 0));
                    launcher = kinds;
                }
            // The export time is converted to UTC, so the text does not depend on the machine's
            // time zone; it is null when no export is known.
            co_return DevReply::json({
                {QStringLiteral("busy"), backup->busy()},
                {QStringLiteral("lastExportAt"),
                 last ? QJsonValue(last->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue::Null},
                {QStringLiteral("progressOpen"), progressOpen},
                {QStringLiteral("dialogs"), dialogs},
                {QStringLiteral("lockEnabled"),
                 ctx.lock ? QJsonValue(ctx.lock->state().enabled()) : QJsonValue::Null},
                {QStringLiteral("authCalls"), authCalls},
                {QStringLiteral("launcher"), launcher},
            });
        }(ctx);
    });
}

} // namespace qn
