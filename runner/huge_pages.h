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

// The allocator's pools the program keeps at most (glibc's arenas). Each thread that allocates
// gets a pool of its own while there are fewer than eight a core, and the lists read in parts on
// many short-lived threads then leave their records spread thinly over tens of pools, between the
// gaps their parsing and the copies parsed for one pass let go (glibc's trim gives back only whole
// free pages, never the top of a thread's pool): at a busy shop's size the pools held 50-130 MB
// more than the records in use, and more after each pass (a load, a check, a pull). In a few pools
// the next pass takes those gaps again. The window's thread shares its pool with some workers once
// they are all taken: with fewer than eight it waited for them long enough to lose keys after a
// sale (docs/performance.md, "The allocator's pools").
inline constexpr int kAllocatorArenas = 8;

// Whether `current` (GLIBC_TUNABLES' value, or nothing when unset) names the tunable `name`.
bool namesTunable(std::optional<std::string_view> current, std::string_view name);

// Limits the allocator's pools to kAllocatorArenas unless GLIBC_TUNABLES says how many (the user's
// word stands); call it before any thread is started. Nothing where the C library has no such pools.
void limitAllocatorArenas();

}  // namespace runner
