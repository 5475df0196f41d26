#pragma once
// Every worker of the program's pool held until `let`: work started meanwhile waits for them, so a
// coroutine that awaits it is surely still in flight. Without it a tiny read can end on a worker
// before the coroutine awaits it, which then runs on at once and is done before the test acts.

#include "utils/off_thread.h"

#include <QSemaphore>
#include <QThreadPool>

namespace kavlo_test {

class HeldWorkers {
public:
    HeldWorkers() : count_(offthread::workPool()->maxThreadCount()) {
        for (int i = 0; i < count_; ++i) {
            offthread::workPool()->start([this] {
                started_.release();
                release_.acquire();
            });
        }
        started_.acquire(count_);
    }
    ~HeldWorkers() { let(); }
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
};

}  // namespace kavlo_test
