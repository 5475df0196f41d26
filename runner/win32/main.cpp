// The Windows GUI program: prepares the process (a console under a debugger, COM), builds the
// engine project for "data" with the arguments after the program path, makes the main window
// (which starts the engine) and runs the message loop until the window is destroyed.

#include "runner_logic.h"
#include "win32/host_window.h"
#include "win32/utils.h"

#include <objbase.h>
#include <windows.h>

#include <string>

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE previousInstance, wchar_t* commandLine, int showCommand) {
    // The arguments come from the process's command line, and the window shows itself on the
    // engine's first frame, so none of these is used.
    (void)instance;
    (void)previousInstance;
    (void)commandLine;
    (void)showCommand;

    // Started from a console: write to it. Started under a debugger without one: make one.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) runner::createConsoleForDebugger();

    // Plugins and the engine expect the UI thread to be a single-threaded COM apartment.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    runner::EngineProject project =
        runner::engineProject(runner::kEngineFolder, runner::kPathSeparator, runner::kAppLibraryFileName);
    project.entrypointArguments = runner::commandLineArgs();

    const std::string title = runner::kWindowTitle;
    runner::HostWindow window(project);
    if (!window.createWindow(std::wstring(title.begin(), title.end()), {runner::kWindowX, runner::kWindowY},
                             {runner::kWindowWidth, runner::kWindowHeight})) {
        return runner::kExitNoWindow;
    }
    window.setQuitWhenClosed(true);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    ::CoUninitialize();
    return runner::kExitLoopEnded;
}
