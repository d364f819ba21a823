/*
 * Registers the harness commands that read and drive the app lock, and builds the JSON they answer
 * with. The commands that change something act on the lock controller or on the AppLifecycle
 * singleton, wait a few frames so the interface can follow, and only then read the state back.
 * lockReport joins lock state, password prompt and authentication counters in one object, so a
 * single reply shows the effect of a step. Reading works without a window or a lock: the fields
 * then fall back to fixed defaults such as false, zero or null.
 */
#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>

#include "app/dev/test_authenticator.h"
#include "app/features/lock/app_lifecycle.h"
#include "app/features/lock/app_lock_controller.h"
#include "app/features/lock/lock_password_prompt.h"
#include "app/harness/dev_harness.h"
#include "desktop_qn/dt_button.h"
#include "desktop_qn/dt_text_block.h"
#include "desktop_qn/dt_text_field.h"

namespace qn {

// Looks the screen up by object name at any depth below the root. QWidget::isVisible also needs
// the ancestors to be shown, so a lock screen inside a hidden window counts as not shown. The
// paste command uses this answer to refuse a paste on the window.
bool isLockScreenShown(const DevHarnessContext &context) {
    QWidget *root = context.rootWindow ? context.rootWindow() : nullptr;
    if (!root)
        return false;
    auto *screen = root->findChild<QWidget *>(QStringLiteral("app-lock-screen"));
    return screen && screen->isVisible();
}

namespace {

// The lock's password prompt as it stands: every text a user or a screen reader meets.
QJsonValue promptReport(const DevHarnessContext &context) {
    QWidget *root = context.rootWindow ? context.rootWindow() : nullptr;
    auto *prompt = root ? root->findChild<LockPasswordPrompt *>() : nullptr;
    // A prompt that exists but is hidden gives null, the same as no prompt, so stale text is not
    // reported as being on screen.
    if (!prompt || !prompt->isVisible())
        return QJsonValue::Null;
    QJsonArray buttons;
    for (const DtButton *button : prompt->actionButtons())
        buttons.append(button->label());
    const DtTextField *field = prompt->field();
    DevObject report;
    report.insert("title", prompt->title());
    // A hidden message block reports an empty string, even if it still holds text.
    report.insert("message",
                  prompt->messageBlock()->isVisible() ? prompt->messageBlock()->text() : QString());
    report.insert("hint", field->lineEdit()->placeholderText());
    report.insert("name", field->lineEdit()->accessibleName());
    report.insert("buttons", buttons);
    report.insert("error", field->errorText() ? QJsonValue(*field->errorText()) : QJsonValue::Null);
    // Only the length goes into the report, not the typed password itself.
    report.insert("typed", static_cast<int>(field->text().size()));
    report.insert("focused", field->lineEdit()->hasFocus());
    report.insert("busy", prompt->isBusy());
    report.insert("waiting", prompt->isWaiting());
    return report;
}

} // namespace

// Inserts the same top-level keys whatever the context lacks, so a reader can tell "off" from
// "absent" by value and need not test for keys.
QJsonObject lockReport(const DevHarnessContext &context) {
    DevObject report;
    const AppLockController *lock = context.lock;
    const AppLockState *state = lock ? &lock->state() : nullptr;
    report.insert("enabled", state && state->enabled());
    report.insert("locked", state && state->locked());
    report.insert("timeout",
                  lock ? lockTimeoutName(lock->timeout()) : QStringLiteral("immediately"));
    report.insert("lockScreenShown", isLockScreenShown(context));
    report.insert("openingPromptPending", lock && lock->openingPromptPending());
    report.insert("idleArmed", lock && lock->idleTimer().armed());
    // Whole seconds, rounded down: 61999 ms gives 61.
    report.insert("idleSeconds",
                  lock ? static_cast<qint64>(lock->idleTimer().idleElapsedMs() / 1000) : 0);
    DevObject counts;
    // Every reason in the list gets a key, with 0 when there is no lock.
    for (LockReason reason :
         {LockReason::opening, LockReason::away, LockReason::idle, LockReason::now})
        counts.insert(lockReasonName(reason), lock ? lock->lockCount(reason) : 0);
    report.insert("lockCounts", counts);
    const auto lifecycle = AppLifecycle::instance().current();
    report.insert("lifecycle",
                  lifecycle ? QJsonValue(appLifecycleStateName(*lifecycle)) : QJsonValue::Null);
    // The cast gives null both for a missing authenticator and for one of another type; devAuth is
    // null in either case.
    if (const auto *test = dynamic_cast<const TestAuthenticator *>(context.authenticator))
        report.insert("devAuth", DevObject{{"calls", test->calls()},
                                           {"availabilityChecks", test->availabilityChecks()},
                                           {"outcome", devLockOutcomeName(test->outcome())}});
    else
        report.insert("devAuth", QJsonValue::Null);
    report.insert("prompt", promptReport(context));
    // These counters come from localAuthCounters() and not from the context, so they are present
    // even when devAuth is null.
    report.insert("localAuth",
                  DevObject{{"authenticateCalls", localAuthCounters().authenticateCalls},
                            {"availabilityChecks", localAuthCounters().availabilityChecks}});
    return report;
}

// Each handler below keeps its own copy of ctx, but the objects its pointers lead to must outlive
// the registration.
void registerLockAndReminderDevExtensions(DevExtensions &ext, const DevHarnessContext &ctx) {
    registerReminderDevExtensions(ext, ctx);
    ext.registerCommand("lockState", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        // The inner lambda captures nothing and takes ctx as a parameter, because parameters are
        // copied into the coroutine frame while captures stay in the closure. Using the outer
        // capture after a suspension would depend on that closure still being alive. The other
        // handlers follow the same pattern.
        return [](auto ctx) -> QCoro::Task<DevReply> {
            co_return DevReply::json(lockReport(ctx));
        }(ctx);
    });
    ext.registerCommand("lifecycle", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            const auto state = appLifecycleStateFromName(args.text("state", QString()));
            if (!state)
                co_return DevReply::error(QStringLiteral("unknown lifecycle state"));
            AppLifecycle::instance().deliver(*state);
            co_await waitFrames(3);
            co_return DevReply::json(lockReport(ctx));
        }(ctx, std::move(args));
    });
    // The settings group's switch of the lock: on, or off with "off" "true".
    ext.registerCommand("lockEnable", [ctx](DevArgs args) -> QCoro::Task<DevReply> {
        return [](auto ctx, DevArgs args) -> QCoro::Task<DevReply> {
            if (!ctx.lock)
                co_return DevReply::error(QStringLiteral("no app lock"));
            // A reference into the controller that is used again after the waits, so the
            // controller must live until the reply is built.
            AppLockState &state = ctx.lock->state();
            const QString reason = QStringLiteral("prova");
            if (args.truth("off") && state.enabled())
                co_await state.disableLock(reason);
            else if (!state.enabled())
                co_await state.enableLock(reason);
            co_await waitFrames(4);
            co_return DevReply::json({{"enabled", state.enabled()}, {"locked", state.locked()}});
        }(ctx, std::move(args));
    });
    ext.registerCommand("idleCheck", [ctx](DevArgs) -> QCoro::Task<DevReply> {
        return [](auto ctx) -> QCoro::Task<DevReply> {
            // With no lock the command still succeeds and answers with the defaults of lockReport.
            if (ctx.lock)
                ctx.lock->checkIdle();
            co_await waitFrames(3);
            co_return DevReply::json(lockReport(ctx));
        }(ctx);
    });
}

} // namespace qn
