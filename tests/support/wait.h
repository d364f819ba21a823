#pragma once

#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace qn::test {

// Runs a task to completion on a local event loop and passes on its exception. The
// time limit only stops a hang: a loaded machine with a slow disk takes its time.
// QCoro's own waitFor never returns when the task throws.
template <class T> T waitFor(QCoro::Task<T> task, int timeoutMs = 60000) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto runner = [&task, &result, &error, &done, &loop]() -> QCoro::Task<> {
        return [](auto *task, auto *result, auto *error, auto *done, auto *loop) -> QCoro::Task<> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(*task);
                    *result = true;
                } else {
                    result->emplace(co_await std::move(*task));
                }
            } catch (...) {
                *error = std::current_exception();
            }
            *done = true;
            loop->quit();
        }(&task, &result, &error, &done, &loop);
    };
    auto running = runner();
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, [&] { loop.quit(); });
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Spins the event loop until pred holds or the time runs out.
template <class Pred> bool waitUntil(Pred pred, int timeoutMs = 20000) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pred())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, [&] { loop.quit(); });
    if (pred())
        return true;
    poll.start(1);
    loop.exec();
    return pred();
}

} // namespace qn::test
