#pragma once
// A screen's coroutine runs only while the screen lives. Its waits go through `guarded`:
//
//     auto asked = showKavloDialogValue(this, std::move(build));
//     const QVariant answer = co_await kavlo::guarded(this, std::move(asked));
//     // here the screen is alive: `this` and its members may be used
//
// When the guarded object dies during the wait (or was gone before it), the coroutine does not go
// on: the wait ends at once with `kavlo::ObjectGone`, which unwinds the coroutine (its locals are
// destroyed, no statement after the wait runs) and every coroutine awaiting it the same way, up to
// the one that was started and let go (a tile's tap), where QCoro keeps it in the finished task
// and drops it. `ObjectGone` is not a std::exception, so a flow's `catch (const std::exception&)`
// lets it pass. The awaited task itself runs on to its end on its own; its result is dropped.
//
// Why unwinding and not destroying the suspended frame: with QCoro 0.8 the coroutine's Task may
// still be held or awaited by another coroutine (the list of awaiting coroutines is private to the
// promise), so destroying the frame from outside would leave that awaiter hanging or destroy the
// frame twice. Unwinding goes through QCoro's own completion, so every frame ends exactly once.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace kavlo {

struct ObjectGone {};

namespace guard_detail {

// Who comes first: the awaited task's end, or the guarded object's death.
template <typename T>
struct Race {
    std::coroutine_handle<> waiter;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;

    void wake() {
        if (auto h = std::exchange(waiter, {})) h.resume();
    }
};

struct Unit {};

// Runs the task to its end on its own and wakes the waiter, if it still waits.
template <typename T>
QCoro::Task<> pump(QCoro::Task<T> task, std::shared_ptr<Race<T>> race) {
    try {
        race->value.emplace(co_await std::move(task));
    } catch (...) {
        race->error = std::current_exception();
    }
    race->done = true;
    race->wake();
}

inline QCoro::Task<> pump(QCoro::Task<> task, std::shared_ptr<Race<Unit>> race) {
    try {
        co_await std::move(task);
        race->value.emplace();
    } catch (...) {
        race->error = std::current_exception();
    }
    race->done = true;
    race->wake();
}

template <typename T>
class RaceAwaiter {
public:
    RaceAwaiter(std::shared_ptr<Race<T>> race, const QObject* object) : race_(std::move(race)), guard_(object) {}
    RaceAwaiter(const RaceAwaiter&) = delete;
    RaceAwaiter& operator=(const RaceAwaiter&) = delete;
    ~RaceAwaiter() { QObject::disconnect(death_); }

    bool await_ready() const noexcept { return race_->done || !guard_; }
    void await_suspend(std::coroutine_handle<> waiter) {
        race_->waiter = waiter;
        // Woken after the object's destructor, on a clean stack.
        death_ = QObject::connect(guard_, &QObject::destroyed, qApp, [race = race_] {
            QTimer::singleShot(0, qApp, [race] { race->wake(); });
        });
    }
    void await_resume() noexcept { QObject::disconnect(death_); }

private:
    std::shared_ptr<Race<T>> race_;
    QPointer<const QObject> guard_;
    QMetaObject::Connection death_;
};

}  // namespace guard_detail

template <typename T>
QCoro::Task<T> guarded(const QObject* object, QCoro::Task<T> task) {
    const QPointer<const QObject> guard(object);
    auto race = std::make_shared<guard_detail::Race<T>>();
    guard_detail::pump(std::move(task), race);
    guard_detail::RaceAwaiter<T> first(race, object);
    co_await first;
    if (!guard) throw ObjectGone{};
    if (race->error) std::rethrow_exception(race->error);
    T value = std::move(*race->value);
    co_return value;
}

inline QCoro::Task<> guarded(const QObject* object, QCoro::Task<> task) {
    const QPointer<const QObject> guard(object);
    auto race = std::make_shared<guard_detail::Race<guard_detail::Unit>>();
    guard_detail::pump(std::move(task), race);
    guard_detail::RaceAwaiter<guard_detail::Unit> first(race, object);
    co_await first;
    if (!guard) throw ObjectGone{};
    if (race->error) std::rethrow_exception(race->error);
}

// Starts a coroutine lambda that has captures. A lambda's captures live in the lambda object, not in
// the coroutine's frame: a button hands its callback a copy that is gone once the call returns,
// and the coroutine would read freed captures when it resumes. Here the lambda is a parameter,
// moved into this coroutine's frame, and lives until its own coroutine ends.
template <typename F>
QCoro::Task<> runOwned(F lambda) {
    co_await lambda();
}

}  // namespace kavlo
