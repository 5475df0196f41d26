#pragma once
// A screen's coroutine runs only while the screen lives. Its waits go through `guarded`:
//
//     QCoro::Task<QVariant> asked = showKavloDialogValue(this, std::move(build));
//     const QVariant answer = co_await kavlo::guarded(this, std::move(asked));
//     // here the screen is alive: `this` and its members may be used
//
// When the guarded object is gone by the time the wait ends, the coroutine does not go on: the
// wait throws `kavlo::ObjectGone`, which unwinds the coroutine (its locals are destroyed, no
// statement after the wait runs) and every coroutine awaiting it the same way, up to the one that
// was started and let go (a tile's tap), where QCoro keeps it in the finished task and drops it.
// `ObjectGone` is not a std::exception, so a flow's `catch (const std::exception&)` lets it pass.
//
// Why unwinding and not destroying the suspended frame: with QCoro 0.8 the coroutine's Task may
// still be held or awaited by another coroutine (the list of awaiting coroutines is private to the
// promise), so destroying the frame from outside would leave that awaiter hanging or destroy the
// frame twice. Unwinding goes through QCoro's own completion, so every frame ends exactly once.
//
// The wait itself still ends as it would: the pages a screen opened close when the screen goes
// (KavloModalHost), so a dialog's wait ends at once; a network request ends at its time limit.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace kavlo {

struct ObjectGone {};

template <typename T>
QCoro::Task<T> guarded(const QObject* object, QCoro::Task<T> task) {
    const QPointer<const QObject> guard(object);
    T value = co_await std::move(task);
    if (!guard) throw ObjectGone{};
    co_return value;
}

inline QCoro::Task<> guarded(const QObject* object, QCoro::Task<> task) {
    const QPointer<const QObject> guard(object);
    co_await std::move(task);
    if (!guard) throw ObjectGone{};
}

}  // namespace kavlo
