#pragma once
// The writes of the institution's books take turns: a write's lists are the repositories' own until
// its worker has written them (books::BooksChange::commitAsync), so the next write waits for its
// turn. One lane per books, kept as its child; every use case of app/institution/core that writes
// awaits `turn()` and holds the Turn until its commit has ended.
//
//     WriteLane& lane = WriteLane::of(books);
//     co_await lane.turn();
//     const WriteLane::Turn turn(lane);
//     ... one BooksChange, co_await change.commitAsync() ...

#include "books/books.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <deque>

namespace kavlo::institution {

// The writes of one books, one at a time: a write's lists are the repositories' own until its
// worker has written them, so the next write waits for its turn. Kept as a child of the books.
class WriteLane : public QObject {
public:
    explicit WriteLane(QObject* books) : QObject(books) { setObjectName(QStringLiteral("instDocumentsWriteLane")); }

    static WriteLane& of(books::Books& books) {
        // Only this class makes a child of that name.
        if (auto* lane = books.findChild<QObject*>(QStringLiteral("instDocumentsWriteLane"), Qt::FindDirectChildrenOnly))
            return *static_cast<WriteLane*>(lane);
        return *new WriteLane(&books);
    }

    // Awaited for a turn; the turn ends with the Turn it gives.
    struct Waiter {
        WriteLane& lane;
        bool await_ready() const noexcept {
            if (lane.busy_) return false;
            lane.busy_ = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiting) { lane.waiting_.push_back(waiting); }
        void await_resume() const noexcept {}
    };
    Waiter turn() { return Waiter{*this}; }

    // The turn held: handed on to the next waiting write (resumed from the event loop, not from
    // inside the write that ends) when it ends.
    class Turn {
    public:
        explicit Turn(WriteLane& lane) : lane_(&lane) {}
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() {
            if (lane_) lane_->handOn();
        }

    private:
        QPointer<WriteLane> lane_;
    };

private:
    void handOn() {
        if (waiting_.empty()) {
            busy_ = false;
            return;
        }
        const std::coroutine_handle<> next = waiting_.front();
        waiting_.pop_front();
        QTimer::singleShot(0, this, [next] { next.resume(); });
    }

    bool busy_ = false;
    std::deque<std::coroutine_handle<>> waiting_;
};

}  // namespace kavlo::institution
