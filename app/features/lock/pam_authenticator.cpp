/*
 * Confirms the user by asking for the login password in a prompt and having PAM check it on a
 * worker thread. authenticate() hands the prompt a check and a wait rule, then awaits the prompt's
 * closing answer: it returns normally on acceptance and throws in every other case. The checks and
 * the authenticator share the count of refusals, so it carries over from one prompt to the next.
 */
#include "app/features/lock/pam_authenticator.h"

#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include "app/features/lock/lock_password_prompt.h"
#include "core/log.h"

namespace qn {
namespace {

QCoro::Task<> waitWithTimer(int ms) {
    // The timer lives in the coroutine's frame, so it lasts until the await is over.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

[[noreturn]] void fail(const QString &code, std::optional<QString> message = std::nullopt) {
    logText("bloqueio: a autenticação falhou: ", code);
    throw LockAuthError(code, std::move(message));
}

// The code reaches only the log; the exception says "cancelled" whichever code came in.
[[noreturn]] void cancel(const QString &code) {
    logText("bloqueio: a autenticação falhou: ", code);
    throw LockAuthCancelled("cancelled");
}

} // namespace

PamAuthenticator::PamAuthenticator(Parts parts)
    : m_parts(std::move(parts)) {
    if (!m_parts.wait)
        m_parts.wait = waitWithTimer;
    if (!m_parts.user)
        m_parts.user = currentUserName;
}

QCoro::Task<> PamAuthenticator::authenticate(QString reason) {
    ++localAuthCounters().authenticateCalls;
    QWidget *context = m_parts.promptContext ? m_parts.promptContext() : nullptr;
    const QString user = m_parts.user();
    if (!context)
        fail(QStringLiteral("noPrompt"));
    if (user.isEmpty())
        fail(QStringLiteral("userUnknown"));

    // The prompt closes with a bare status, so the check leaves its full result here for the
    // messages of the errors thrown below.
    auto last = std::make_shared<PamCheckResult>();
    auto failures = m_failuresInRow;
    PamRequest base{m_parts.service, user, std::nullopt, m_parts.configDir};
    LockPasswordPrompt::Options options;
    options.reason = reason;
    options.check = [base, last, failures](QByteArray password) -> QCoro::Task<PamCheckResult> {
        // The inner lambda captures nothing and takes all it needs as parameters: those are copied
        // into the coroutine's frame, while captures would die with the lambda object, perhaps
        // before the check ends.
        return [](auto base, auto last, auto failures,
                  QByteArray password) -> QCoro::Task<PamCheckResult> {
            PamRequest request = base;
            request.password = std::move(password);
            // The worker owns the request, and with it the only copy of the password.
            const PamCheckResult result =
                co_await QtConcurrent::run([request = std::move(request)]() mutable {
                    return checkPasswordWithPam(std::move(request));
                });
            *last = result;
            // Only a refusal adds to the run and only an acceptance ends it: refused, refused,
            // error, refused makes three.
            if (result.status == PamCheckStatus::rejected) {
                ++*failures;
                logText("bloqueio: a autenticação falhou: ", QStringLiteral("authFailed"));
            } else if (result.status == PamCheckStatus::accepted) {
                *failures = 0;
            }
            co_return result;
        }(base, last, failures, std::move(password));
    };
    options.waitBeforeCheckMs = [failures] {
        // A count of 0 to 2 gives no wait, 3 or more gives 5000 ms before each check.
        return *failures >= kFailuresBeforeWait ? kWaitAfterFailuresMs : 0;
    };
    options.wait = m_parts.wait;

    auto *prompt = new LockPasswordPrompt(context, std::move(options));
    DtOverlayLayer *layer = openDtDialog(context, prompt, false);
    const DtLayerAnswer answer = layer->answer();
    const std::optional<QVariant> value = co_await answer;
    // No value means that the prompt was dismissed without a status.
    if (!value)
        cancel(QStringLiteral("userCanceled"));
    switch (LockPasswordPrompt::statusOf(*value)) {
    case PamCheckStatus::accepted:
        co_return;
    case PamCheckStatus::rejected:
        // The prompt asks again itself; it closes with any other answer.
        fail(QStringLiteral("authFailed"), last->message);
    case PamCheckStatus::cancelled:
        cancel(QStringLiteral("systemCanceled"));
    case PamCheckStatus::unavailable:
        // A stack that cannot run (a module missing, a broken service) will never
        // confirm anyone: the lock would stay shut for good.
        fail(QStringLiteral("noCredentialsSet"), last->message);
    case PamCheckStatus::error:
        break;
    }
    // Reached by the error status and by any number outside the enum.
    fail(QStringLiteral("notAvailable"), last->message);
}

QCoro::Task<LockAvailability> PamAuthenticator::availability() {
    ++localAuthCounters().availabilityChecks;
    // The worker gets copies, so it never reads this object, which may be gone by then.
    const QString service = m_parts.service;
    const QString configDir = m_parts.configDir;
    const QString user = m_parts.user();
    const bool canStart = co_await QtConcurrent::run(
        [service, user, configDir] { return canStartPamConversation(service, user, configDir); });
    co_return canStart ? LockAvailability::available : LockAvailability::notConfigured;
}

} // namespace qn
