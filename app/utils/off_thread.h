#pragma once
// Work run on a thread pool and awaited without copying its result. QCoro hands a QFuture's result
// over by copy; for a whole list's text (a big shop's sales are 150 MB) that copy would cost the
// awaiting thread, the UI thread, about what the work itself saved it. The result travels boxed.
//
// The work runs on a pool of its own, not Qt's shared one: Qt's raster engine splits a big fill of
// the window's paint into pieces on QThreadPool::globalInstance() and waits for them, and behind a
// busy shop's lists being parsed there a paint waited up to 70 ms for a thread.

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <type_traits>
#include <utility>

namespace offthread {

// The pool of the program's own work (as many threads as the machine runs at once).
QThreadPool* workPool();

// Starts `work` on `pool` and hands its boxed result back; the box is copied, never the value.
template <typename F>
auto start(QThreadPool* pool, F work) {
    using T = std::invoke_result_t<F&>;
    return QtConcurrent::run(pool, [work = std::move(work)]() mutable { return std::make_shared<T>(work()); });
}

// Awaits a future made by `start`, moving its value out of the box.
template <typename T>
QCoro::Task<T> take(QFuture<std::shared_ptr<T>> future) {
    std::shared_ptr<T> boxed = co_await future;
    co_return std::move(*boxed);
}

template <typename F>
QCoro::Task<std::invoke_result_t<F&>> run(QThreadPool* pool, F work) {
    auto future = start(pool, std::move(work));
    co_return co_await take(std::move(future));
}

template <typename F>
QCoro::Task<std::invoke_result_t<F&>> run(F work) {
    auto future = start(workPool(), std::move(work));
    co_return co_await take(std::move(future));
}

}  // namespace offthread
