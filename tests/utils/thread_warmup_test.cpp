// Threads made ahead of the work: after the warm-up the pool runs as many tasks at once as it may
// without making a thread; the spare stacks' threads end by themselves.

#include "utils/thread_warmup.h"

#include <QDir>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace {

int tasks() { return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

// The threads of this process as the kernel lists them, once the shared pool's threads and those
// of pools gone (which leave the list a little after they were joined) are gone.
int threadsNow() {
    QThreadPool::globalInstance()->waitForDone();
    int last = tasks();
    for (int i = 0; i < 100; ++i) {
        QThread::msleep(10);
        const int now = tasks();
        if (now == last) return now;
        last = now;
    }
    return last;
}

}  // namespace

TEST(ThreadWarmup, ThePoolsThreadsAreThereBeforeTheWork) {
    if (!QDir(QStringLiteral("/proc/self/task")).exists()) GTEST_SKIP() << "no /proc to count threads";
    for (const int size : {1, 3, 6}) {
        SCOPED_TRACE(size);
        QThreadPool pool;
        pool.setMaxThreadCount(size);
        const int before = threadsNow();
        threadwarmup::startPoolThreads(pool);
        EXPECT_EQ(threadsNow(), before + size);
        // Work for every thread at once: each task waits until all of them run.
        auto running = std::make_shared<QSemaphore>(0);
        auto gate = std::make_shared<QSemaphore>(0);
        for (int i = 0; i < size; ++i) pool.start([running, gate] {
            running->release();
            gate->acquire();
        });
        EXPECT_TRUE(running->tryAcquire(size, 5000));
        EXPECT_EQ(threadsNow(), before + size);
        gate->release(size);
        EXPECT_TRUE(pool.waitForDone(5000));
    }
}

TEST(ThreadWarmup, SpareStacksLeaveNoThreadBehind) {
    if (!QDir(QStringLiteral("/proc/self/task")).exists()) GTEST_SKIP() << "no /proc to count threads";
    const int before = threadsNow();
    threadwarmup::keepSpareStacks(4);
    // They end by themselves, however late the machine runs them.
    int now = tasks();
    for (int i = 0; i < 500 && now != before; ++i) {
        QThread::msleep(10);
        now = tasks();
    }
    EXPECT_EQ(now, before);
}
