#include "utils/thread_warmup.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>
#include <thread>

namespace threadwarmup {

void startPoolThreads(QThreadPool& pool) {
    const int count = pool.maxThreadCount() - pool.activeThreadCount();
    if (count <= 0) return;
    // Each task holds its thread until every one was handed out, so none is reused for the next
    // and the pool makes a thread for each. Released at once: nobody waits for them to run.
    auto gate = std::make_shared<QSemaphore>(0);
    for (int i = 0; i < count; ++i) pool.start([gate] { gate->acquire(); });
    gate->release(count);
}

void keepSpareStacks(int count) {
    // Not joined: a busy machine may take a while to run them, and an ended thread's stack is
    // kept all the same.
    for (int i = 0; i < count; ++i) std::thread([] {}).detach();
}

}  // namespace threadwarmup
