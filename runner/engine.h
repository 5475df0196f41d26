#pragma once
// The UI engine as the runner's windows use it: start an engine and its view for a project, embed
// the view, offer it the top-level window's messages, and the few services around that. Plain C++
// with native handles as opaque pointers, so the Windows host builds without the engine's headers;
// the program links one implementation (qt_engine.cpp, over Qt).

#include "runner_logic.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace runner {

// What a plugin gets from the engine for its registration name.
class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
    // Makes the plugin's service reachable by the application under the registration name.
    virtual void publish() = 0;
};

// A plugin's one registration function; it takes the registrar the engine gave for its name.
using PluginRegistrationFunction = void (*)(PluginRegistrar& registrar);

// A started engine.
class Engine {
public:
    virtual ~Engine() = default;
    // The registrar for a plugin's registration name; null when the engine has none to give.
    virtual PluginRegistrar* registrarForPlugin(const char* registrationName) = 0;
    // Re-reads the system's fonts (after the system said they changed).
    virtual void reloadSystemFonts() = 0;
    // Called once, when the engine has drawn its next frame.
    virtual void setNextFrameCallback(std::function<void()> callback) = 0;
};

// The engine's view.
class EngineView {
public:
    virtual ~EngineView() = default;
    // The view's native window: an HWND on Windows, made to be embedded as a child window. Where
    // Qt is the window system itself (Linux), the view's top-level QWidget.
    virtual void* nativeWindow() = 0;
};

// Owns a started engine and its view; destroying it releases the engine.
class EngineViewController {
public:
    virtual ~EngineViewController() = default;
    // Either may be null when the engine did not start.
    virtual Engine* engine() = 0;
    virtual EngineView* view() = 0;
    // Offers a message of the top-level window to the engine first; the result to return when the
    // engine handled it, nullopt when the window should handle it itself.
    virtual std::optional<std::intptr_t> handleTopLevelWindowMessage(void* window, unsigned message,
                                                                     std::uintptr_t wparam, std::intptr_t lparam) = 0;
    // Draws the view again, whether or not it changed.
    virtual void forceRedraw() = 0;
};

// Starts an engine for the project with a view of the given size in pixels. Never null; ask the
// controller whether an engine and a view came of it.
std::unique_ptr<EngineViewController> createEngineViewController(int width, int height, const EngineProject& project);

// The DPI of a monitor: an HMONITOR on Windows, a QScreen* on Linux; 96 when it cannot be told.
unsigned engineMonitorDpi(void* monitor);

// After standard output and standard error were reopened (a console made for a debugger), lets the
// engine write to them again.
void engineResyncOutputStreams();

}  // namespace runner
