#pragma once

#include <QFuture>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "core/broadcast.h"

namespace qn {

class WindowController;

enum class DtCloseAction { hide, quit };
enum class DtCloseAnswer { proceed, cancel };

// Decides what the close button, the quit command and the host's quit request do:
// closing hides the window; quitting asks the close guards, then runs every flush hook.
class WindowCloseController {
public:
    using FlushHook = std::function<QCoro::Task<bool>()>;
    using CloseGuard = std::function<QCoro::Task<DtCloseAnswer>()>;
    // Asked when a quit's flush hooks could not save everything; true quits anyway.
    using UnsavedQuitQuestion = std::function<QCoro::Task<bool>()>;
    using HookId = int;

    explicit WindowCloseController(WindowController &window,
                                   DtCloseAction action = DtCloseAction::hide);
    ~WindowCloseController();

    void attachCloseController();
    QCoro::Task<bool> onWindowCloseRequest();
    QCoro::Task<bool> requestAppExit();
    QCoro::Task<bool> canExit();
    QCoro::Task<> quitApp();
    QCoro::Task<> showMainWindow();

    // Hooks run in the order they were added; each registrant removes its own.
    HookId addFlushHook(FlushHook hook);
    void removeFlushHook(HookId id);
    HookId addCloseGuard(CloseGuard guard);
    void removeCloseGuard(HookId id);

    // Without a question, a quit whose saving fails does not happen.
    void setUnsavedQuitQuestion(UnsavedQuitQuestion question) {
        m_unsavedQuitQuestion = std::move(question);
    }

    bool exitApproved() const { return m_exitApproved; }
    // The close button's action can change while the program runs (the daily
    // reminder keeps it running in the tray).
    void setCloseAction(DtCloseAction action) { m_closeAction = action; }
    DtCloseAction closeAction() const { return m_closeAction; }

private:
    QCoro::Task<bool> runCloseGuards();
    QCoro::Task<bool> runFlushHooks();
    QCoro::Task<> runExitCheck(std::shared_ptr<QPromise<bool>> promise);
    void onError(const std::exception_ptr &error);

    WindowController *m_window;
    DtCloseAction m_closeAction;
    std::vector<std::pair<HookId, FlushHook>> m_flushHooks;
    std::vector<std::pair<HookId, CloseGuard>> m_closeGuards;
    UnsavedQuitQuestion m_unsavedQuitQuestion;
    HookId m_nextId = 1;
    bool m_exitApproved = false;
    bool m_attached = false;
    std::optional<QFuture<bool>> m_exitInFlight;
    std::optional<Subscription> m_reopenSubscription;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qn
