#pragma once
// Handing back to the system the memory that work done once and let go left free with the
// allocator (the lists a check parsed for its pass, the lists the dashboard's figures were worked
// out from): freed records stay in the allocator's pools otherwise, and the program's memory stays
// at the height of its busiest pass.

namespace memory {

// Call it on a worker, after the big frees.
void giveBackFreed();
// The same on a worker of the program's pool, returning at once (after a load, a push or a pull
// that the window awaited).
void giveBackFreedOnWorker();

}  // namespace memory
