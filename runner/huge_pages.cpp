#include "huge_pages.h"

#include <algorithm>
#include <cstdlib>

#if defined(__GLIBC__)
#include <unistd.h>
#endif

namespace runner {

namespace {
constexpr std::string_view kTunable = "glibc.malloc.hugetlb";
}

std::optional<std::string> tunablesWithHugePages(std::optional<std::string_view> current) {
    const std::string_view held = current.value_or(std::string_view());
    // Tunables are colon-separated name=value pairs.
    for (std::size_t from = 0; from <= held.size();) {
        const std::size_t end = std::min(held.find(':', from), held.size());
        const std::string_view pair = held.substr(from, end - from);
        if (pair.substr(0, pair.find('=')) == kTunable) return std::nullopt;
        from = end + 1;
    }
    std::string out(held);
    if (!out.empty()) out += ':';
    out += kTunable;
    out += "=1";
    return out;
}

void restartWithHugePages(char** argv) {
#if defined(__GLIBC__)
    const char* current = std::getenv("GLIBC_TUNABLES");
    const auto next = tunablesWithHugePages(current ? std::optional<std::string_view>(current) : std::nullopt);
    if (!next || !argv || !argv[0]) return;
    if (setenv("GLIBC_TUNABLES", next->c_str(), 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Not started again (no /proc, say): carry on as started, without the tunable's promise.
    if (current) {
        setenv("GLIBC_TUNABLES", current, 1);
    } else {
        unsetenv("GLIBC_TUNABLES");
    }
#else
    (void)argv;
#endif
}

}  // namespace runner
