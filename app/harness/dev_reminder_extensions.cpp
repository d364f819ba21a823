/*
 * Registers the developer commands that inspect and drive reminder notifications, and builds their
 * JSON replies. The handlers that act on reminders first make sure the test notifier exists, then
 * act, then answer with one shared notification report, so a caller reads the effect in the reply
 * to its own command. That report joins the notifier's diagnostics with the controller's counts
 * and the probe counters. The tray command stands apart: it reads the desktop's tray and menu and
 * needs no notifier. Bad input or a missing notifier ends a command by throwing DevCommandError.
 */
#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QMenu>
#include <QSystemTrayIcon>
#include <qcoro/qcorofuture.h>

#include "app/dev/test_reminder_notifier.h"
#include "app/features/reminders/reminder_controller.h"
#include "app/harness/dev_harness.h"

namespace qn {
namespace {

// A diagnostics value as a reply value, keys in their order.
QJsonValue replyValue(const nlohmann::ordered_json &value) {
    if (value.is_object()) {
        DevObject object;
        for (const auto &[key, member] : value.items())
            object.insert(QString::fromStdString(key), replyValue(member));
        return object;
    }
    if (value.is_array()) {
        QJsonArray array;
        for (const auto &member : value)
            array.append(replyValue(member));
        return array;
    }
    if (value.is_boolean())
        return value.get<bool>();
    // Tested before is_number, which is true for integers as well: 7 would otherwise be passed on
    // as the double 7.0. Unsigned integers match here too.
    if (value.is_number_integer())
        return qint64(value.get<std::int64_t>());
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Null ends up here, as does a kind without a branch above, such as binary data.
    return QJsonValue::Null;
}

// Looks the notifier up on each call and turns its absence into a command error, so callers can
// use the reference without a null test.
TestReminderNotifier &testNotifier() {
    TestReminderNotifier *notifier = TestReminderNotifier::instance();
    if (!notifier)
        throw DevCommandError(QStringLiteral("o aviso de prova não existe"));
    return *notifier;
}

// Needs ctx.reminders to be set; the registration below guarantees it by registering nothing
// otherwise. Throws when there is no test notifier.
DevObject notificationReport(const DevHarnessContext &ctx) {
    const TestReminderNotifier &notifier = testNotifier();
    DevObject report;
    // The diagnostics keep their own order; the controller's keys follow.
    const nlohmann::ordered_json diagnostics = notifier.reminderDiagnostics();
    // items() only refers to the JSON value, so the diagnostics stay in a named local for as long
    // as the loop runs.
    for (const auto &[key, member] : diagnostics.items())
        report.insert(QString::fromStdString(key), replyValue(member));
    DevObject reschedules;
    for (const auto &[reason, count] : ctx.reminders->replanReasonCounts())
        reschedules.insert(reason, count);
    report.insert(QStringLiteral("reschedules"), reschedules);
    report.insert(QStringLiteral("tapWaitingUnlock"), ctx.reminders->tapWaitsForUnlock());
    report.insert(QStringLiteral("openRequests"), ctx.reminders->openRequests());
    const ReminderNotifierCounters &counters = reminderNotifierCounters();
    report.insert(QStringLiteral("probe"),
                  DevObject{{QStringLiteral("starts"), counters.starts},
                            {QStringLiteral("permissionRequests"), counters.permissionRequests}});
    return report;
}

// The tray's menu as the desktop would show it: a popup without a parent.
QMenu *trayMenu() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(w);
            menu && menu->objectName() == QLatin1String("reminder-tray-menu"))
            return menu;
    return nullptr;
}

// Only a missing id is refused. An id of 0 passes, because the test asks whether there is a value,
// not what it is.
int requiredId(const DevArgs &args) {
    const auto id = args.number(QStringLiteral("id"));
    if (!id)
        throw DevCommandError(QStringLiteral("falta o id"));
    return int(*id);
}

} // namespace

void registerReminderDevExtensions(DevExtensions &ext, const DevHarnessContext &context) {
    // Without a controller none of these commands exist, the tray one included. The handlers rely
    // on this and use ctx.reminders untested.
    if (!context.reminders)
        return;
    const DevHarnessContext ctx = context;
    // The outer lambda is no coroutine: it hands its capture as an argument to an inner one that
    // captures nothing. Parameters are copied into the coroutine frame, while captures stay in the
    // lambda object and would dangle if that object went away during a suspension.
    ext.registerCommand("notifications", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx) -> QCoro::Task<DevReply> {
            co_return DevReply::json(notificationReport(ctx));
        }(ctx);
    });
    ext.registerCommand("notify", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            TestReminderNotifier &notifier = testNotifier();
            const int id = requiredId(args);
            // The result is awaited, so the report below is built only after the firing has
            // finished. False means that nothing was scheduled under this id.
            if (!co_await notifier.fireScheduledNow(id))
                throw DevCommandError(QStringLiteral("o aviso %1 não está agendado").arg(id));
            co_return DevReply::json(notificationReport(ctx));
        }(ctx, std::move(args));
    });
    ext.registerCommand("tap", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            TestReminderNotifier &notifier = testNotifier();
            const int id = requiredId(args);
            if (!notifier.tapShownNotification(id))
                throw DevCommandError(QStringLiteral("o aviso %1 não está na gaveta").arg(id));
            // The tap call returns at once, so its consequences get 300 ms and then three frames
            // to settle before the report is taken.
            co_await waitMs(300);
            co_await waitFrames(3);
            DevObject report = notificationReport(ctx);
            // The key is present in either case, with null when the context has no lock.
            if (ctx.lock)
                report.insert(QStringLiteral("lock"), lockReport(ctx));
            else
                report.insert(QStringLiteral("lock"), QJsonValue::Null);
            co_return DevReply::json(report);
        }(ctx, std::move(args));
    });
    ext.registerCommand("replan", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx) -> QCoro::Task<DevReply> {
            // Fetched before the replan, so a missing notifier fails the command before anything
            // is replanned.
            TestReminderNotifier &notifier = testNotifier();
            co_await ctx.reminders->replanManual();
            // Marked only once the awaited replan is over, and before the report reads the
            // notifier.
            notifier.markRescheduled();
            co_return DevReply::json(notificationReport(ctx));
        }(ctx);
    });
    ext.registerCommand("tick", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx) -> QCoro::Task<DevReply> {
            // Called only for its exception: without a test notifier the tick must not run.
            testNotifier();
            co_await ctx.reminders->reminderTick();
            co_return DevReply::json(notificationReport(ctx));
        }(ctx);
    });
    // "tray": whether the desktop has a tray, and the labels of the tray icon's menu
    // (none before the icon is first shown).
    ext.registerCommand("tray", [](DevArgs) -> QCoro::Task<DevReply> {
        DevObject report;
        report.insert(QStringLiteral("available"), QSystemTrayIcon::isSystemTrayAvailable());
        // Stays null when there is no menu, which a reader can tell apart from the empty array of
        // a menu without actions.
        QJsonValue items = QJsonValue::Null;
        if (QMenu *menu = trayMenu()) {
            QJsonArray rows;
            for (QAction *action : menu->actions())
                rows.append(DevObject{{QStringLiteral("key"), action->objectName()},
                                      {QStringLiteral("label"), action->text()}}
                                .object());
            items = rows;
        }
        report.insert(QStringLiteral("items"), items);
        co_return DevReply::json(report);
    });
    ext.registerCommand("permission", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            TestReminderNotifier &notifier = testNotifier();
            const auto value = args.text(QStringLiteral("value"));
            // A missing value and an unknown name both end as an empty status and share the error
            // below.
            const auto status = value ? notificationPermissionFromName(*value) : std::nullopt;
            if (!status)
                throw DevCommandError(QStringLiteral("permissão desconhecida"));
            // The status is set before the state is written, so the write already runs with the
            // new permission.
            notifier.setPermission(*status);
            notifier.writeTestNotifierState();
            co_return DevReply::json(notificationReport(ctx));
        }(ctx, std::move(args));
    });
}

} // namespace qn
