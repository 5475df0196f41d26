#pragma once
// Every worker of the program's pool held until `let`: work started meanwhile waits for them, so a
// coroutine that awaits it is surely still in flight. Without it a tiny read can end on a worker
// before the coroutine awaits it, which then runs on at once and is done before the test acts.

#include "utils/off_thread.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

namespace kavlo_test {

class HeldWorkers {
public:
    HeldWorkers() : count_(offthread::workPool()->maxThreadCount()) {
        QThreadPool* pool = offthread::workPool();
        // Work of an earlier step still on the workers ends first: a piece of it that waits for
        // another piece queued behind these holds would wait for ever, and so would this. The
        // event loop runs meanwhile, as that work may hand a result back through it.
        while (pool->activeThreadCount() > 0) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        for (int i = 0; i < count_; ++i) {
            pool->start([this] {
                started_.release();
                release_.acquire();
                left_.release();
            });
        }
        while (!started_.tryAcquire(count_, 5)) QCoreApplication::processEvents();
    }
    // Every hold has left before the semaphores go: a worker still waking in one would wait on
    // freed memory for ever.
    ~HeldWorkers() {
        let();
        while (!left_.tryAcquire(count_, 5)) QCoreApplication::processEvents();
    }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;
    void let() {
        if (!let_) release_.release(count_);
        let_ = true;
    }

private:
    const int count_;
    bool let_ = false;
    QSemaphore started_;
    QSemaphore release_;
    QSemaphore left_;
};

}  // namespace kavlo_test
