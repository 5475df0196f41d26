// The native program on Linux, once started (runner/main.cpp): makes Qt (the UI engine's toolkit),
// builds the engine project for "data" with the arguments after the program path, makes the main
// window (which starts the engine, loading data/app.so) and runs the event loop until the window is
// closed.

#include "close_on_signal.h"
#include "linux/host_window.h"
#include "linux/program_folder.h"
#include "linux/window_program.h"
#include "runner_logic.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::u16string> processArguments() {
    std::vector<std::u16string> out;
    for (const QString& a : QCoreApplication::arguments()) {
        out.emplace_back(reinterpret_cast<const char16_t*>(a.utf16()), static_cast<std::size_t>(a.size()));
    }
    return out;
}

// Says once, on standard output, that the window has reached the screen, with its title.
class FirstExposureWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWindow*>(watched);
        if (!seen_ && event->type() == QEvent::Expose && window->isExposed()) {
            seen_ = true;
            std::printf("kavlo_app: window shown: %s\n", qPrintable(window->title()));
            std::fflush(stdout);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int kavlo_runner_window_main(int argc, char** argv) {
    runner::EngineProject project =
        runner::engineProject(runner::kEngineFolder, runner::kPathSeparator, runner::kAppLibraryFileName);
    // The app library and the libraries only it needs (Qt Network and what it brings, SQLite, ...)
    // are loaded and initialised on a thread of their own while Qt connects to the display, which
    // mostly waits for the X server; the engine's load below then finds them loaded. Its statics
    // make no Qt object that would belong to this thread. A library that cannot be loaded is left
    // to the engine, which says why.
    std::thread preload([library = runner::programFolder() + project.appLibraryPath] {
        (void)::dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
    });
    QApplication application(argc, argv);
    preload.join();
    // Closing the main window ends the loop through the window's quit-on-close, as on Windows.
    QApplication::setQuitOnLastWindowClosed(false);

    project.entrypointArguments = runner::commandLineArgs(processArguments());

    runner::HostWindow window(project);
    if (!window.createWindow(runner::kWindowTitle, runner::kWindowX, runner::kWindowY, runner::kWindowWidth,
                             runner::kWindowHeight)) {
        return runner::kExitNoWindow;
    }
    window.setQuitWhenClosed(true);
    closeWindowOnTerminationSignals(window.window());

    FirstExposureWatcher watcher;
    window.window()->winId();  // makes the native window, so its first exposure can be watched
    window.window()->windowHandle()->installEventFilter(&watcher);

    application.exec();
    return runner::kExitLoopEnded;
}
