#pragma once

#include <exception>
#include <optional>
#include <QTest>
#include <stdexcept>
#include <type_traits>

#include <qcoro/qcorotask.h>

// Runs the event loop until `task` ends and gives its result, or throws its exception again
// (QCoro::waitFor never returns from a task that throws).
template <typename T> T awaitTask(QCoro::Task<T> task, int timeoutMs = 60000)
{
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> result;
    std::exception_ptr error;
    bool done = false;
    auto run = [&](QCoro::Task<T>& awaited) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await awaited;
                result = true;
            } else {
                result = co_await awaited;
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    QCoro::Task<> runner = run(task);
    if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
        throw std::runtime_error("the task did not end");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}
