#pragma once
// The one symbol the runner looks up in the app library, and what it hands over.
// Plain C so the runner needs nothing of the library's own headers.

#ifdef _WIN32
#define KAVLO_APP_EXPORT __declspec(dllexport)
#else
#define KAVLO_APP_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define KAVLO_HOST_ABI_VERSION 1

struct KavloHostInfo {
    int abiVersion;           // KAVLO_HOST_ABI_VERSION
    void* window;             // the engine's view (a QWidget*), where the app puts its root view: on Linux the
                              // top-level window itself; on Windows a window embedded in the runner's Win32
                              // window, whose top-level is GetAncestor((HWND)winId(), GA_ROOT)
    int argc;                 // arguments after the program path
    const char* const* argv;  // each one UTF-8
};

// Prepares the application inside the host window and returns once its root view is started;
// the runner then runs the event loop. 0 on success, anything else when the program cannot start.
typedef int (*KavloAppMainFn)(const struct KavloHostInfo* host);
#define KAVLO_APP_MAIN_SYMBOL "kavlo_app_main"

#ifdef __cplusplus
}
#endif
