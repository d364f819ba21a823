/*
 * Answers whether the window may close and whether the program may quit. A close request either
 * flushes and hides the window or, when the action is quit, goes through requestAppExit, the check
 * that the exit handlers and quitApp share. That check asks the guards, then runs the flush hooks,
 * then puts the unsaved question if something failed. An approval is remembered and answers later
 * requests at once, while a refusal is forgotten. attachCloseController has to run before the
 * window's requests can reach this class.
 */
#include "app/shell/window_close_controller.h"

#include <QPromise>
#include <qcoro/qcorofuture.h>

#include "app/shell/window_controller.h"
#include "core/log.h"
#include "engine/engine.h"

namespace qn {

WindowCloseController::WindowCloseController(WindowController &window, DtCloseAction action)
    : m_window(&window)
    , m_closeAction(action) {}

// runExitCheck and quitApp copy this flag before they wait and stop on resuming when it has turned
// false.
WindowCloseController::~WindowCloseController() {
    *m_alive = false;
    // The engine's handler captures this object, so it is cleared here, but only if this
    // controller registered it.
    if (m_attached)
        Engine::instance().setExitRequestHandler({});
}

void WindowCloseController::onError(const std::exception_ptr &error) {
    logError("janela: falha ao gravar antes de fechar: ", error);
}

void WindowCloseController::attachCloseController() {
    if (m_attached)
        return;
    m_attached = true;
    m_window->setCloseHandler([this] { return onWindowCloseRequest(); });
    // Whatever the close action is now: it can turn to hide later.
    m_reopenSubscription =
        m_window->reopenRequests().subscribe([this](const ReopenRequest &) { showMainWindow(); });
    m_window->setExitHandler([this] { return requestAppExit(); });
    // The lifecycle's exit request (a signal, the session's logout) is answered the
    // same way as the host's.
    Engine::instance().setExitRequestHandler([this] { return requestAppExit(); });
}

QCoro::Task<bool> WindowCloseController::onWindowCloseRequest() {
    // Without this, the close that quitApp asks for would be turned into a hide whenever the close
    // action is hide.
    if (m_exitApproved)
        co_return true;
    if (m_closeAction == DtCloseAction::quit) {
        // The same shared check as the host's exit request, so the request that follows
        // this close finds the exit approved and saves nothing twice.
        const bool ok = co_await requestAppExit();
        co_return ok;
    }
    // The window hides whatever the hooks report; the false below tells it not to close.
    co_await runFlushHooks();
    co_await m_window->hideMainWindow();
    co_return false;
}

QCoro::Task<bool> WindowCloseController::canExit() {
    const bool guardsAgree = co_await runCloseGuards();
    if (!guardsAgree)
        co_return false;
    const bool flushed = co_await runFlushHooks();
    if (flushed || !m_unsavedQuitQuestion)
        co_return flushed;
    // The text stays on screen while the user decides; nothing quits behind the question.
    auto question = m_unsavedQuitQuestion;
    // The question is called through a local copy and the flag is shared, so both outlast this
    // object if it goes while the user decides.
    auto alive = m_alive;
    const bool quitAnyway = co_await question();
    if (quitAnyway && *alive)
        logText("janela: ", QStringLiteral("a sair sem gravar o que falhou"));
    co_return quitAnyway;
}

QCoro::Task<bool> WindowCloseController::runCloseGuards() {
    // A copy, because a guard can add or remove entries while it is awaited. The first cancel ends
    // the loop and later guards are not asked.
    const auto guards = m_closeGuards;
    for (const auto &[id, guard] : guards) {
        try {
            const DtCloseAnswer answer = co_await guard();
            if (answer == DtCloseAnswer::cancel)
                co_return false;
        } catch (...) {
            // A guard that throws counts as a cancel, so an error keeps the program open.
            onError(std::current_exception());
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<bool> WindowCloseController::runFlushHooks() {
    // Unlike the guards, the hooks all run even after one fails: results of true, false, true give
    // false, with the third hook still called.
    const auto hooks = m_flushHooks;
    bool allDone = true;
    for (const auto &[id, hook] : hooks) {
        try {
            const bool done = co_await hook();
            if (!done)
                allDone = false;
        } catch (...) {
            onError(std::current_exception());
            allDone = false;
        }
    }
    co_return allDone;
}

QCoro::Task<> WindowCloseController::runExitCheck(std::shared_ptr<QPromise<bool>> promise) {
    auto alive = m_alive;
    try {
        const bool ok = co_await canExit();
        if (!*alive)
            co_return;
        // State is settled before the result goes out, so a waiter that asks again finds either
        // the approval or room for a new check.
        if (ok)
            m_exitApproved = true;
        m_exitInFlight.reset();
        promise->addResult(ok);
    } catch (...) {
        if (*alive)
            m_exitInFlight.reset();
        // The requests waiting on the future get the exception rethrown at their co_await.
        promise->setException(std::current_exception());
    }
    promise->finish();
}

QCoro::Task<bool> WindowCloseController::requestAppExit() {
    if (m_exitApproved)
        co_return true;
    if (!m_exitInFlight) {
        // Every request made while a check runs shares that one check.
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        m_exitInFlight = promise->future();
        // Copied before the check starts: when no guard or hook suspends, runExitCheck finishes
        // inside the call below and has already reset m_exitInFlight.
        QFuture<bool> future = *m_exitInFlight;
        runExitCheck(promise);
        const bool ok = co_await future;
        co_return ok;
    }
    QFuture<bool> future = *m_exitInFlight;
    const bool ok = co_await future;
    co_return ok;
}

QCoro::Task<> WindowCloseController::quitApp() {
    // The shared check: a second Quit while the first one asks asks nothing again.
    auto alive = m_alive;
    const bool ok = co_await requestAppExit();
    if (!ok || !*alive)
        co_return;
    // Dropped before closing, so a reopen request can no longer bring the window back while it
    // goes away.
    m_reopenSubscription.reset();
    co_await m_window->closeMainWindow();
}

QCoro::Task<> WindowCloseController::showMainWindow() {
    co_await m_window->bringToFront();
}

WindowCloseController::HookId WindowCloseController::addFlushHook(FlushHook hook) {
    // Hooks and guards draw from one counter, so an id never appears in both lists.
    const HookId id = m_nextId++;
    m_flushHooks.emplace_back(id, std::move(hook));
    return id;
}

void WindowCloseController::removeFlushHook(HookId id) {
    std::erase_if(m_flushHooks, [id](const auto &h) { return h.first == id; });
}

WindowCloseController::HookId WindowCloseController::addCloseGuard(CloseGuard guard) {
    const HookId id = m_nextId++;
    m_closeGuards.emplace_back(id, std::move(guard));
    return id;
}

void WindowCloseController::removeCloseGuard(HookId id) {
    std::erase_if(m_closeGuards, [id](const auto &h) { return h.first == id; });
}

} // namespace qn
