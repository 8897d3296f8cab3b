#pragma once

#include <exception>
#include <QFuture>
#include <QtConcurrent>
#include <QThreadPool>
#include <type_traits>
#include <utility>
#include <variant>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace editor {

// The pool for work the user waits for (preview builds, exports); thumbnails and posters use the
// global pool.
QThreadPool& userInitiated();

// Runs `work` on `pool` and resumes on the GUI thread with its result; its exception is thrown
// again there.
template <typename Work>
auto background(QThreadPool& pool, Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    using Value = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
    using Outcome = std::variant<Value, std::exception_ptr>;
    // Made outside the co_await: GCC 12 destroys the temporaries of an awaited expression twice.
    QFuture<Outcome> future = QtConcurrent::run(&pool, [work = std::move(work)]() mutable -> Outcome {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                return std::monostate {};
            } else {
                return work();
            }
        } catch (...) {
            return std::current_exception();
        }
    });
    Outcome outcome = co_await future;
    if (auto* error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(std::get<Value>(outcome));
}

} // namespace editor
