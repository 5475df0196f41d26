#include "store/memory_release.h"
#include "utils/off_thread.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdint>

namespace store {

void releasePages(void* data, std::size_t size) {
#ifdef _WIN32
    // The Windows heap hands big blocks back to the system itself when they are freed.
    (void)data;
    (void)size;
#else
    if (!data || size < kReleaseInStepsFrom) return;
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Only whole pages inside the buffer: the allocator keeps its own bookkeeping just before it.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    constexpr std::uintptr_t kStep = std::uintptr_t{2} << 20;
    for (std::uintptr_t at = begin; at < end; at += kStep)
        madvise(reinterpret_cast<void*>(at), std::min(kStep, end - at), MADV_DONTNEED);
#endif
}

void releaseText(std::string& text) {
    releasePages(text.data(), text.capacity());
    std::string().swap(text);
}

std::shared_ptr<const std::string> sharedText(std::string text) {
    return std::shared_ptr<const std::string>(new std::string(std::move(text)), [](const std::string* held) {
        auto* owned = const_cast<std::string*>(held);
        const auto release = [owned] {
            releaseText(*owned);
            delete owned;
        };
        // Even in steps, handing back 150 MB takes tens of milliseconds: the UI thread, which
        // often drops the last hold (a pull's old base, a pushed text), leaves it to a worker.
        const QCoreApplication* app = QCoreApplication::instance();
        if (owned->capacity() >= kReleaseInStepsFrom && app && QThread::currentThread() == app->thread()) {
            offthread::workPool()->start(release);
        } else {
            release();
        }
    });
}

}  // namespace store
