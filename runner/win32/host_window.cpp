#include "win32/host_window.h"

#include "plugin_registrant.h"

#include <optional>
#include <utility>

namespace runner {

HostWindow::HostWindow(const EngineProject& project) : project_(project) {}

HostWindow::~HostWindow() = default;

bool HostWindow::onCreated() {
    if (!Win32Window::onCreated()) return false;

    const RECT frame = clientRect();
    // The new controller replaces (and releases) any earlier one.
    controller_ = createEngineViewController(frame.right - frame.left, frame.bottom - frame.top, project_);
    // When the engine did not start, the controller stays owned here until the window object goes.
    if (!controller_->engine() || !controller_->view()) return false;

    registerPlugins(*controller_->engine());
    embedChildView(static_cast<HWND>(controller_->view()->nativeWindow()));
    controller_->engine()->setNextFrameCallback([this] { this->reveal(); });
    controller_->forceRedraw();
    return true;
}

void HostWindow::onDestroyed() {
    if (controller_) {
        // The field is cleared before the controller goes, so messages that arrive while the engine
        // shuts down are not offered to it.
        auto controller = std::exchange(controller_, nullptr);
        controller.reset();
    }
    Win32Window::onDestroyed();
}

LRESULT HostWindow::handleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (controller_) {
        const std::optional<std::intptr_t> result = controller_->handleTopLevelWindowMessage(
            hwnd, message, static_cast<std::uintptr_t>(wparam), static_cast<std::intptr_t>(lparam));
        if (result) return static_cast<LRESULT>(*result);
    }

    switch (message) {
        case WM_FONTCHANGE:
            if (controller_ && controller_->engine()) controller_->engine()->reloadSystemFonts();
            break;
        default:
            break;
    }

    return Win32Window::handleMessage(hwnd, message, wparam, lparam);
}

}  // namespace runner
