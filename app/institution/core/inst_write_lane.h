#pragma once
// The writes of one books' institution data, one at a time: a write's lists are the repositories'
// own until its worker has written them, so the next write waits for its turn. The documents, the
// products with their lots and side entries, the official serials of contract instalments and the
// contract expenses take the same turns, so two of them never edit the same list or the
// organisation profile's counters at once. Kept as a child of the books.
//
//     WriteLane& lane = WriteLane::of(books);
//     co_await lane.turn();
//     const WriteLane::Turn turn(lane);   // the turn ends with this object
//     BooksChange change(books); ...; co_await change.commitAsync();

#include "books/books.h"
#include "institution/core/inst_documents.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <deque>

namespace kavlo::institution {

class WriteLane : public QObject {
public:
    explicit WriteLane(QObject* books, const QString& name) : QObject(books) { setObjectName(name); }

    // The books' lane of that name (the writes' unless told): one per name, made at its first use.
    static WriteLane& of(books::Books& books, const QString& name = QStringLiteral("instDocumentsWriteLane")) {
        // Only this class makes children of these names.
        if (auto* lane = books.findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return *static_cast<WriteLane*>(lane);
        return *new WriteLane(&books, name);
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

// Commits a change of the institution's lists, its transaction and its wait for the disk on a
// worker; a failure is answered (changedElsewhere when another writer stored what it read), with
// nothing written. The change and its books outlive the wait.
QCoro::Task<Result<void, DocRefusal>> commitChange(books::BooksChange& change);

}  // namespace kavlo::institution
