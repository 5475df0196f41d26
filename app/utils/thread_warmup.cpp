#include "utils/thread_warmup.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>
#include <thread>
#include <vector>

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
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i) threads.emplace_back([] {});
    for (std::thread& t : threads) t.join();
}

}  // namespace threadwarmup
