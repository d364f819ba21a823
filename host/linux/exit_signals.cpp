/*
 * Turns exit signals into events on the event loop through a pipe, and puts a time limit on asking
 * the application whether it is ready to end. exitWithin quits whatever the answer, while
 * answerLogout blocks its caller and reports a refusal.
 */
#include "host/linux/exit_signals.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qn::host {
namespace {

// Shared by the process, since a signal handler has no object to reach; a later ExitSignals reuses
// the same pipe.
int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe calls may be made here. errno is restored because the interrupted code
// may be about to read it.
extern "C" void onExitSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

ExitSignals::ExitSignals(QObject *parent)
    : QObject(parent) {
    // Without a pipe no handler is installed, and the signals keep their previous effect.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    for (int number : kSignals) {
        struct sigaction action{};
        action.sa_handler = onExitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readPipe(); });
}

ExitSignals::~ExitSignals() {
    for (int number : kSignals)
        ::signal(number, SIG_DFL);
}

void ExitSignals::readPipe() {
    unsigned char bytes[16];
    ssize_t n = 0;
    // The pipe does not block, so read fails once it is empty and ends the loop.
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            emit exitRequested(bytes[i]);
    }
}

QCoro::Task<> exitWithin(int limitMs, std::function<QCoro::Task<bool>()> askApp,
                         std::function<void()> quit) {
    // Shared because the timer may fire after this coroutine has ended; the flag makes quit run
    // once.
    auto done = std::make_shared<bool>(false);
    auto finish = [done, quit] {
        if (*done)
            return;
        *done = true;
        quit();
    };
    QTimer::singleShot(limitMs, finish);
    try {
        const bool agreed = co_await askApp();
        Q_UNUSED(agreed);
    } catch (const std::exception &) {
    }
    finish();
}

bool answerLogout(int limitMs, std::function<QCoro::Task<bool>()> askApp) {
    struct Answer {
        bool given = false;
        bool agreed = true;
    };
    // Starts as agreement, so a time-out or an exception does not hold up the logout.
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    QPointer<QEventLoop> waiting(&loop);
    // The answer may come after the limit, when this frame is gone: it only
    // touches what it shares.
    [](std::shared_ptr<Answer> answer, QPointer<QEventLoop> waiting,
       std::function<QCoro::Task<bool>()> ask) -> QCoro::Task<> {
        try {
            const bool agreed = co_await ask();
            answer->agreed = agreed;
        } catch (const std::exception &) {
        }
        answer->given = true;
        if (waiting)
            waiting->quit();
    }(answer, waiting, std::move(askApp));
    // If the answer came without suspending, quit ran before the loop began and had no effect;
    // exec would then wait for the full limit.
    if (!answer->given)
        loop.exec();
    return !(answer->given && !answer->agreed);
}

} // namespace qn::host
