#include "win32/view_container.h"

namespace runner {

namespace {

constexpr const wchar_t kContainerClassName[] = L"KAVLO_RUNNER_VIEW";

HWND contentOf(HWND container) {
    return reinterpret_cast<HWND>(::GetWindowLongPtrW(container, GWLP_USERDATA));
}

void fitContent(HWND container) {
    HWND content = contentOf(container);
    if (!content) return;
    RECT rect{};
    ::GetClientRect(container, &rect);
    ::MoveWindow(content, 0, 0, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

LRESULT CALLBACK containerProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_SIZE:
            fitContent(hwnd);
            return 0;
        case WM_SETFOCUS:
            if (HWND content = contentOf(hwnd)) ::SetFocus(content);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the content covers the whole client area
        default:
            return ::DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

const wchar_t* containerClass() {
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = containerProcedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kContainerClassName;
        return ::RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
    return kContainerClassName;
}

}  // namespace

HWND createViewContainer(int width, int height) {
    HWND container = ::CreateWindowExW(0, containerClass(), L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                       ::GetModuleHandleW(nullptr), nullptr);
    // A window to be adopted with SetParent carries the child style before it gets its parent.
    if (container) ::SetWindowLongPtrW(container, GWL_STYLE, WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
    return container;
}

void setViewContainerContent(HWND container, HWND content) {
    ::SetWindowLongPtrW(container, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(content));
    fitContent(container);
}

void showViewContainerIfAdopted(HWND container) {
    if (container && ::GetParent(container) && !::IsWindowVisible(container)) {
        ::ShowWindow(container, SW_SHOW);
        fitContent(container);
    }
}

void destroyViewContainer(HWND container) {
    if (container) ::DestroyWindow(container);
}

}  // namespace runner
