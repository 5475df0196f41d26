// Big buffers handed back in steps: only the whole pages inside the buffer go (the bytes around
// them, where an allocator keeps its bookkeeping, stay), small buffers are left alone, and a
// shared text keeps its bytes until its last holder lets go.
#include "store/memory_release.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(MemoryRelease, OnlyWholePagesInsideTheBufferAreHandedBack) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<char> buffer(8 << 20, 'x');
    struct Case {
        std::size_t offset, size;
    };
    // Starting and ending inside a page, on page boundaries, and a span below the threshold.
    for (const Case c : {Case{100, (3 << 20) + 77}, Case{0, 2 << 20}, Case{page - 1, (4 << 20) + 1}, Case{5, 4096 * 10}}) {
        std::fill(buffer.begin(), buffer.end(), 'x');
        char* start = buffer.data() + c.offset;
        store::releasePages(start, c.size);
        const auto from = reinterpret_cast<std::uintptr_t>(start);
        const auto firstWhole = (from + page - 1) / page * page;
        const auto endWhole = (from + c.size) / page * page;
        const bool released = c.size >= store::kReleaseInStepsFrom;
        std::size_t zeros = 0, wrong = 0;
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            const auto at = reinterpret_cast<std::uintptr_t>(buffer.data() + i);
            const bool inside = released && at >= firstWhole && at < endWhole;
            if (buffer[i] == 0) ++zeros;
            if (buffer[i] != (inside ? 0 : 'x')) ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << "offset " << c.offset << " size " << c.size;
        EXPECT_EQ(zeros, released ? endWhole - firstWhole : 0u) << "offset " << c.offset;
    }
}

TEST(MemoryRelease, TextsAreFreedAndSharedTextsKeepTheirBytesUntilTheLastHolder) {
    std::string big(3 << 20, 'b');
    store::releaseText(big);
    EXPECT_TRUE(big.empty());
    EXPECT_EQ(big.capacity(), std::string().capacity());

    auto shared = store::sharedText(std::string(5 << 20, 's') + "end");
    auto other = shared;
    shared.reset();
    ASSERT_EQ(other->size(), (5u << 20) + 3);
    EXPECT_EQ(other->substr(other->size() - 4), "send");
    EXPECT_EQ(other->find_first_not_of('s'), 5u << 20);
    other.reset();  // the last holder: freed in steps, without a fault
}

}  // namespace
