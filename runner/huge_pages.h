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

}  // namespace runner
