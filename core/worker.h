#pragma once

#include <QCoreApplication>
#include <QtConcurrent>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <vector>

namespace qn {

// Runs fn on the background pool and resumes on the caller's thread with its result,
// or rethrows its exception as it was thrown: QtConcurrent itself passes on only
// QException, and wraps everything else.
template <class F> auto runOnWorker(F fn) -> QCoro::Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    struct Outcome {
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
        std::exception_ptr error;
    };
    QFuture<Outcome> job = QtConcurrent::run([fn = std::move(fn)]() mutable {
        Outcome out;
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                out.value = true;
            } else {
                out.value.emplace(fn());
            }
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    Outcome out = co_await job;
    if (out.error)
        std::rethrow_exception(out.error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*out.value);
}

// Lets go of the references on the background pool once the events queued so far on this
// thread have run: by then the listeners of a state published before have taken the newer
// one, and freeing a long list they no longer show costs this thread nothing. A reference
// still held elsewhere frees its object wherever that one is let go, as always.
inline void releaseOnWorker(std::vector<std::shared_ptr<const void>> held) {
    if (!QCoreApplication::instance())
        return;
    auto bag = std::make_shared<std::vector<std::shared_ptr<const void>>>(std::move(held));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [bag] {
            // The pool empties the bag; whichever copy of it goes last holds nothing.
            QThreadPool::globalInstance()->start([bag] { bag->clear(); });
        },
        Qt::QueuedConnection);
}

} // namespace qn
