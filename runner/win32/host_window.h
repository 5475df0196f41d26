#pragma once
// The runner's main window: a Win32Window that hosts the UI engine. When it has been created it
// starts the engine for the project, registers the plugins, embeds the engine's view, shows itself
// once the engine has drawn its first frame, and offers every message to the engine first.

#include "engine.h"
#include "runner_logic.h"
#include "win32/win32_window.h"

#include <memory>

namespace runner {

class HostWindow : public Win32Window {
public:
    explicit HostWindow(const EngineProject& project);
    ~HostWindow() override;

protected:
    LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool onCreated() override;
    void onDestroyed() override;

private:
    EngineProject project_;
    // Declared after the project so it goes first when the window object is destroyed.
    std::unique_ptr<EngineViewController> controller_;
};

}  // namespace runner
