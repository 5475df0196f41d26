#include "win32/win32_window.h"

#include "engine.h"
#include "resource.h"
#include "runner_logic.h"

#include <dwmapi.h>

#include <cstdint>
#include <optional>

namespace runner {

namespace {

constexpr const wchar_t kWindowClassName[] = L"KAVLO_RUNNER_WINDOW";

constexpr const wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kThemeValue[] = L"AppsUseLightTheme";

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

// Registers the window class once for the process and unregisters it when asked; made on first
// use and kept for the process.
class WindowClassRegistrar {
public:
    static WindowClassRegistrar& instance() {
        static auto* registrar = new WindowClassRegistrar;
        return *registrar;
    }

    const wchar_t* windowClass() {
        if (!registered_) {
            WNDCLASSW windowClass{};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = Win32Window::windowProcedure;
            windowClass.cbClsExtra = 0;
            windowClass.cbWndExtra = 0;
            windowClass.hInstance = ::GetModuleHandleW(nullptr);
            windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
            windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
            windowClass.hbrBackground = nullptr;
            windowClass.lpszMenuName = nullptr;
            windowClass.lpszClassName = kWindowClassName;
            ::RegisterClassW(&windowClass);
            registered_ = true;
        }
        return kWindowClassName;
    }

    void unregisterWindowClass() {
        ::UnregisterClassW(kWindowClassName, nullptr);
        registered_ = false;
    }

private:
    WindowClassRegistrar() = default;
    bool registered_ = false;
};

// Lets Windows scale the title bar and borders with the monitor's DPI where it offers that.
void enableFullDpiSupportIfAvailable(HWND hwnd) {
    HMODULE user32 = ::LoadLibraryA("User32.dll");
    if (!user32) return;
    using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) enable(hwnd);
    ::FreeLibrary(user32);
}

}  // namespace

int Win32Window::liveWindowCount_ = 0;

Win32Window::Win32Window() {
    ++liveWindowCount_;
}

Win32Window::~Win32Window() {
    --liveWindowCount_;
    destroyWindow();
}

bool Win32Window::createWindow(const std::wstring& title, const Point& origin, const Size& size) {
    destroyWindow();

    const wchar_t* windowClass = WindowClassRegistrar::instance().windowClass();

    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = ::MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const WindowRect scaled = scaledWindowRect(origin.x, origin.y, size.width, size.height, engineMonitorDpi(monitor));

    HWND window = ::CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW, scaled.x, scaled.y,
                                    scaled.width, scaled.height, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!window) return false;

    applySystemTheme(window);
    return onCreated();
}

bool Win32Window::reveal() {
    return ::ShowWindow(windowHandle_, SW_SHOWNORMAL) != 0;
}

void Win32Window::setQuitWhenClosed(bool quitWhenClosed) {
    quitWhenClosed_ = quitWhenClosed;
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        enableFullDpiSupportIfAvailable(hwnd);
        if (auto* self = static_cast<Win32Window*>(create->lpCreateParams)) self->windowHandle_ = hwnd;
    } else if (auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
        return self->handleMessage(hwnd, message, wparam, lparam);
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_DESTROY:
            windowHandle_ = nullptr;
            destroyWindow();
            if (quitWhenClosed_) ::PostQuitMessage(0);
            return 0;

        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                           suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }

        case WM_SIZE: {
            const RECT rect = clientRect();
            if (childContent_) {
                ::MoveWindow(childContent_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
            }
            return 0;
        }

        case WM_ACTIVATE:
            if (childContent_) ::SetFocus(childContent_);
            return 0;

        case WM_DWMCOLORIZATIONCOLORCHANGED:
            applySystemTheme(hwnd);
            return 0;

        default:
            return ::DefWindowProcW(windowHandle_, message, wparam, lparam);
    }
}

void Win32Window::destroyWindow() {
    onDestroyed();
    if (windowHandle_) {
        ::DestroyWindow(windowHandle_);
        windowHandle_ = nullptr;
    }
    if (liveWindowCount_ == 0) WindowClassRegistrar::instance().unregisterWindowClass();
}

void Win32Window::embedChildView(HWND content) {
    childContent_ = content;
    ::SetParent(content, windowHandle_);
    const RECT rect = clientRect();
    ::MoveWindow(content, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    ::SetFocus(content);
}

RECT Win32Window::clientRect() {
    RECT rect{};
    ::GetClientRect(windowHandle_, &rect);
    return rect;
}

bool Win32Window::onCreated() {
    return true;
}

void Win32Window::onDestroyed() {}

void Win32Window::applySystemTheme(HWND hwnd) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LONG read = ::RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, RRF_RT_REG_DWORD, nullptr, &value, &size);
    const std::optional<std::uint32_t> themeValue =
        read == ERROR_SUCCESS ? std::optional<std::uint32_t>(value) : std::nullopt;
    if (const std::optional<bool> dark = darkFrameForThemeValue(themeValue)) {
        const BOOL useDarkMode = *dark ? TRUE : FALSE;
        ::DwmSetWindowAttribute(hwnd, kDwmUseImmersiveDarkMode, &useDarkMode, sizeof(useDarkMode));
    }
}

}  // namespace runner
