#pragma once
// Big texts (a busy shop's 150 MB sales list, a pull's answer, a push's body) are allocated and
// filled again and again. On 4 KB pages each such block first costs tens of thousands of page
// faults, which take longer than filling it (many times longer on virtual machines). glibc's
// allocator backs its big blocks with transparent huge pages when its tunable says so; the tunable
// is read only when a process starts, so a program that wants it starts itself once more with it.

#include <optional>
#include <string>
#include <string_view>

namespace runner {

// The GLIBC_TUNABLES value that adds the allocator's huge pages to `current` (the variable's
// value, or nothing when unset); nothing when `current` already says either way (the user's word
// stands, and a program started again with it does not start again).
std::optional<std::string> tunablesWithHugePages(std::optional<std::string_view> current);

// Starts this program again with the tunable (same arguments) where the C library reads it and the
// variable does not say yet; returns where it cannot or need not (then nothing changes).
void restartWithHugePages(char** argv);

// When the allocator hands memory let go back to the system. glibc raises both thresholds by itself
// each time a big block is freed (up to 32 MB for a block of its own, 64 MB kept free at the top
// of each pool), and its trim never reaches the top of the pools its threads allocate from: the
// lists parsed in parts on many threads then left 50-100 MB free but held, at a busy shop's size,
// growing with each pass (a load, a check, a pull). Fixed thresholds keep the big blocks where the
// raised ones put them and give a pool's free top back once it passes a few megabytes.
inline constexpr int kMmapThreshold = 32 << 20;
inline constexpr int kTrimThreshold = 2 << 20;

// Whether `current` (GLIBC_TUNABLES' value, or nothing when unset) names the tunable `name`.
bool namesTunable(std::optional<std::string_view> current, std::string_view name);

// Sets both thresholds unless GLIBC_TUNABLES names either (the user's word stands); call it before
// any thread is started. Nothing where the C library has no such thresholds.
void fixAllocatorThresholds();

}  // namespace runner
