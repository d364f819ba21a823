#pragma once

#include <QtConcurrent>
#include <exception>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>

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

} // namespace qn
