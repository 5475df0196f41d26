#pragma once
// The Qt side of the Linux program, built as data/runner.so: the executable (runner/main.cpp) loads it
// only once the process has the environment it keeps (the allocator's huge pages), so the restart
// that sets that environment does not first load Qt and its libraries only to drop them again.
// Plain C, so the executable needs nothing of Qt's headers or libraries.

#ifdef __cplusplus
extern "C" {
#endif

// Makes the Qt application and the main window, runs the event loop and returns the program's exit
// code. argc and argv are the process's own, alive until the process ends.
typedef int (*KavloRunnerWindowMainFn)(int argc, char** argv);
#define KAVLO_RUNNER_WINDOW_MAIN_SYMBOL "kavlo_runner_window_main"
#define KAVLO_RUNNER_WINDOW_LIBRARY "runner.so"

#ifdef __cplusplus
}
#endif
