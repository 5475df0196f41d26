// The Linux program's executable. It names no Qt library: it first starts itself again with the
// allocator's huge pages (runner/huge_pages.h), which costs an exec of this small file only, then
// loads the Qt side from data/runner.so beside it and hands it the process (linux/window_program.h).

#include "huge_pages.h"
#include "linux/window_program.h"
#include "runner_logic.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// The folder this program was started from, with its final separator; empty when it cannot be told.
std::string programFolder() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

int main(int argc, char** argv) {
    runner::restartWithHugePages(argv);  // before anything is allocated or started
    const std::string folder = programFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "kavlo_app: cannot tell the program's folder\n");
        return runner::kExitNoWindow;
    }
    const std::string library =
        folder + runner::kEngineFolder + runner::kPathSeparator + KAVLO_RUNNER_WINDOW_LIBRARY;
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = handle ? reinterpret_cast<KavloRunnerWindowMainFn>(::dlsym(handle, KAVLO_RUNNER_WINDOW_MAIN_SYMBOL))
                        : nullptr;
    if (!entry) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "kavlo_app: cannot load the runner library %s: %s\n", library.c_str(),
                     why ? why : "no entry point");
        return runner::kExitNoWindow;
    }
    // The library stays loaded until the process ends: Qt's objects and statics live in it.
    return entry(argc, argv);
}
