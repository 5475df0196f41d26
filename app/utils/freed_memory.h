#pragma once
// Handing back to the system the memory that work done once and let go left free with the
// allocator (the lists a check parsed for its pass, the lists the dashboard's figures were worked
// out from): freed records stay in the allocator's pools otherwise, and the program's memory stays
// at the height of its busiest pass.

#include "utils/off_thread.h"

#include <QThreadPool>

#include <type_traits>
#include <utility>

namespace memory {

// Frees `held` (a list of 100,000 records, an index of 50,000 lots) on a worker of the program's
// pool: freed on the window it held the window tens to hundreds of milliseconds. The worker owns
// it alone, so the last reference is never dropped on the calling thread.
template <class T>
void releaseOnWorker(T&& held) {
    auto* box = new std::decay_t<T>(std::forward<T>(held));
    offthread::workPool()->start([box] { delete box; });
}

// Call it on a worker, after the big frees.
void giveBackFreed();
// The same on a worker of the program's pool, returning at once (after a load, a push or a pull
// that the window awaited).
void giveBackFreedOnWorker();

}  // namespace memory
