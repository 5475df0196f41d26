// The Linux program's executable. It names no Qt library: it first starts itself again with the
// allocator's huge pages (runner/huge_pages.h), which costs an exec of this small file only, then
// loads the Qt side from data/runner.so beside it and hands it the process (linux/window_program.h).

#include "huge_pages.h"
#include "linux/program_folder.h"
#include "linux/window_program.h"
#include "runner_logic.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    runner::restartWithHugePages(argv);  // before anything is allocated or started
    const std::string folder = runner::programFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "kavlo_app: cannot tell the program's folder\n");
        return runner::kExitNoWindow;
    }
    // Beside the app library, in the engine's folder.
    const std::string library =
        folder +
        runner::engineProject(runner::kEngineFolder, runner::kPathSeparator, KAVLO_RUNNER_WINDOW_LIBRARY).appLibraryPath;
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
