#include "utils/freed_memory.h"

#include "utils/off_thread.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace memory {

void giveBackFreed() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void giveBackFreedOnWorker() { offthread::workPool()->start([] { giveBackFreed(); }); }

}  // namespace memory
