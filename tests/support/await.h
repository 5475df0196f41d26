#pragma once
// Runs the event loop until a QCoro task finishes or a time limit passes.

#include "wait.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>

namespace kavlo_test {

namespace detail {
template <typename T>
struct AwaitState {
    std::optional<T> value;
    bool done = false;
    QEventLoop* loop = nullptr;
};
struct Unit {};

template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state) {
    state->value.emplace(co_await std::move(task));
    state->done = true;
    if (state->loop) state->loop->quit();
}

inline QCoro::Task<> runInto(QCoro::Task<> task, std::shared_ptr<AwaitState<Unit>> state) {
    co_await std::move(task);
    state->value.emplace();
    state->done = true;
    if (state->loop) state->loop->quit();
}

template <typename S>
void spin(const std::shared_ptr<S>& state, std::chrono::milliseconds limit) {
    if (state->done) return;
    QEventLoop loop;
    state->loop = &loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    state->loop = nullptr;
}
}  // namespace detail

// The task's result, or nothing (and a test failure) when it did not finish in time.
template <typename T>
std::optional<T> await(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto state = std::make_shared<detail::AwaitState<T>>();
    detail::runInto(std::move(task), state);
    detail::spin(state, limit);
    if (!state->done) ADD_FAILURE() << "task did not finish within " << limit.count() << " ms";
    return std::move(state->value);
}

// For tasks without a result: true when it finished in time.
inline bool awaitDone(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto state = std::make_shared<detail::AwaitState<detail::Unit>>();
    detail::runInto(std::move(task), state);
    detail::spin(state, limit);
    if (!state->done) ADD_FAILURE() << "task did not finish within " << limit.count() << " ms";
    return state->done;
}

// Runs the event loop for a fixed while: for animations and other timed work that has no state
// to wait on; everything else waits with waitUntil (wait.h).
inline void processEventsFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace kavlo_test
