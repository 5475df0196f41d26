#pragma once
// Threads made before the start-up's heavy reading, not during it. While workers parse a busy
// shop's lists they fault in fresh (huge) pages, each fault holding the process's memory map for
// reading; a thread started on the window meanwhile maps its stack, which needs that map for
// writing, and waited 60-130 ms behind the faults (the network clients start their own thread at
// their first request, the pool its threads at the first lists it reads). Made beforehand, the
// pool's threads are there to take the work, and threads made later take the stack of a thread
// that ended (the C library keeps a few) instead of mapping a new one.

class QThreadPool;

namespace threadwarmup {

// Starts every thread `pool` may run (they stay until the pool's idle expiry) and returns at
// once; the threads are made on the calling thread, as the pool always makes them.
void startPoolThreads(QThreadPool& pool);

// Starts `count` threads with the default stack that end at once, so the stacks of threads made
// later can come from the ones they leave. Returns without waiting for them.
void keepSpareStacks(int count);

}  // namespace threadwarmup
