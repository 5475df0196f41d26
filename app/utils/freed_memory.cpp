#include "utils/freed_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace memory {

void giveBackFreed() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace memory
